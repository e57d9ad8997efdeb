// The reflection list of every one of the 530 Hall settings of the International Tables against
// brute force from the phase's operator table: every reflection that the operators leave present
// is listed, none that they extinguish is, and the multiplicities of the rows of each
// equivalence set add up to the size of that set. A short range keeps the indices small.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/reflection_generation.h"
#include "engine/state.h"
#include "engine/symmetry/cell_constraints.h"
#include "engine/symmetry/phase_operators.h"
#include "engine/symmetry/space_group_setup.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;
using test::OperatorKey;

constexpr float kWavelength = 1.0f;
constexpr float kStart = 4.0f;
constexpr float kEnd = 38.0f;
constexpr float kEdge = 0.05f;  // sets this close to an end of the range are not compared

// Sets up phase 1 from `symbol` as the input reader does and generates its reflections and
// operators; false when any step fails.
bool GeneratePhase(const std::string& symbol_text) {
  ClearEngineCommons();
  EngineControls& ec = g_engine_controls;
  ec.two_theta_start = kStart;
  ec.two_theta_step = 0.02f;
  ec.two_theta_end = kEnd;
  ec.wavelength[1] = kWavelength;
  ec.peak_range = 4.0f;
  ec.profile_code = 1;
  ec.JOBTYP = 1;
  ec.uvw = {0.0f, 0.0f, 0.0f, 0.01f};
  SymbolText symbol;
  symbol.AssignCut(symbol_text);
  InterpretSpaceGroupSymbol(symbol);
  const std::array<float, 6> cell{5.3f, 6.1f, 7.4f, 84.0f, 97.0f, 103.0f};
  for (int i = 0; i < 6; ++i) g_current_phase_symmetry.cell[i + 1] = cell[static_cast<std::size_t>(i)];
  int status = -1;
  ConstrainCellToLaueClass(status);
  if (status == 0) GenerateReflections(1, 0.0f, 0.0f, status);
  if (status == 0) BuildPhaseOperators(1, status);
  return status == 0;
}

// h·R for the operator's rotation (the indices transform as a row vector).
Hkl Apply(const Hkl& h, const OperatorKey& op) {
  Hkl out{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(j)] += h[static_cast<std::size_t>(i)] * op[static_cast<std::size_t>(3 * i + j)];
  }
  return out;
}

struct Brute {
  std::vector<OperatorKey> ops;

  bool Absent(const Hkl& h) const {
    for (const OperatorKey& op : ops) {
      if (Apply(h, op) != h) continue;
      const int phase = h[0] * op[9] + h[1] * op[10] + h[2] * op[11];
      if (((phase % 12) + 12) % 12 != 0) return true;
    }
    return false;
  }
  // The equivalence set of h under the Laue group: every h·R and its opposite.
  std::set<Hkl> Set(const Hkl& h) const {
    std::set<Hkl> set;
    for (const OperatorKey& op : ops) {
      const Hkl e = Apply(h, op);
      set.insert(e);
      set.insert(Hkl{-e[0], -e[1], -e[2]});
    }
    return set;
  }
};

float TwoTheta(const Hkl& h) {
  const auto& g = g_current_phase_symmetry.gstar;
  const float fh = static_cast<float>(h[0]), fk = static_cast<float>(h[1]), fl = static_cast<float>(h[2]);
  const float s2 = (fh * fh * g[1][1] + fk * fk * g[2][2] + fl * fl * g[3][3] + fh * fk * g[1][2] + fh * fl * g[1][3] + fk * fl * g[2][3]) * 0.25f;
  const float x = kWavelength * std::sqrt(s2);
  return x >= 1.0f ? 180.0f : 2.0f * std::asin(x) * 57.29578f;
}

// What is wrong with the list of the phase just generated; empty when it is right.
std::string CheckList() {
  Brute brute;
  for (int n = 1; n <= g_phase_operators.operator_count[1]; ++n) brute.ops.push_back(test::OperatorKeyOf(g_phase_operators.operator_[1][n]));
  const float end = g_engine_controls.two_theta_end;
  auto inside = [&](float t) { return t > kStart + kEdge && t < end - kEdge; };
  std::map<Hkl, int> listed;  // row indices -> multiplicity
  std::map<Hkl, int> set_sums;  // smallest member of a set -> sum of multiplicities
  for (int r = 1; r <= g_reflection_list.reflections_in_phase[1]; ++r) {
    const int code = g_reflection_list.reflection_code[r];
    const Hkl h{((code / 65536) % 256) - 128, ((code / 256) % 256) - 128, (code % 256) - 128};
    const std::string text = std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
    if (listed.count(h) != 0) return "row " + text + " twice";
    listed[h] = g_reflection_list.multiplicity[r];
    if (brute.Absent(h)) return "absent " + text + " listed";
    set_sums[*brute.Set(h).begin()] += g_reflection_list.multiplicity[r];
  }
  for (const auto& [first, sum] : set_sums) {
    const std::set<Hkl> set = brute.Set(first);
    if (inside(TwoTheta(first)) && sum != static_cast<int>(set.size())) {
      return "set of " + std::to_string(first[0]) + " " + std::to_string(first[1]) + " " + std::to_string(first[2]) +
             ": multiplicities " + std::to_string(sum) + ", members " + std::to_string(set.size());
    }
  }
  const int m = 8;
  for (int h = -m; h <= m; ++h) {
    for (int k = -m; k <= m; ++k) {
      for (int l = -m; l <= m; ++l) {
        const Hkl hkl{h, k, l};
        if (!inside(TwoTheta(hkl)) || brute.Absent(hkl)) continue;
        const std::set<Hkl> set = brute.Set(hkl);
        if (set_sums.count(*set.begin()) == 0) {
          return "present " + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " not listed";
        }
      }
    }
  }
  return "";
}

TEST(ReflectionSettings, EveryPresentReflectionOnceWithItsMultiplicity) {
  ConsoleCapture console;
  ListingCapture listing;
  const std::vector<test::ReferenceSetting> settings = test::LoadSpaceGroupSettings();
  ASSERT_EQ(settings.size(), 530u);
  std::vector<std::string> wrong;
  int checked = 0;
  for (const test::ReferenceSetting& s : settings) {
    if (s.symbols.empty()) continue;  // origin choice 1: its symbol names choice 2
    const std::string& symbol = s.symbols.front();
    if (!GeneratePhase(symbol)) {
      wrong.push_back(std::to_string(s.hall) + " '" + symbol + "' refused");
      continue;
    }
    ++checked;
    const std::string problem = CheckList();
    if (!problem.empty()) wrong.push_back(std::to_string(s.hall) + " '" + symbol + "': " + problem);
  }
  // Centrings the Tables do not use with these unique axes.
  for (const char* symbol : {"C 1 1 2", "C 1 1 2/M", "C 1 1 M", "A 2/M 1 1", "A 2 1 1", "B 1 2/M 1", "F 1 1 2/M"}) {
    if (!GeneratePhase(symbol)) {
      wrong.push_back(std::string("'") + symbol + "' refused");
      continue;
    }
    const std::string problem = CheckList();
    if (!problem.empty()) wrong.push_back(std::string("'") + symbol + "': " + problem);
  }
  EXPECT_GT(checked, 450);
  std::string all;
  for (const std::string& w : wrong) all += w + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong:\n" << all;
}

// B 1 1 2/M with a 6, b 7, c 8, gamma 100, to 40 degrees at wavelength 1: the B lattice keeps h + l
// even, so 1 0 1, 0 1 0 and rows with h + k odd are listed.
TEST(ReflectionSettings, CentredLatticeWithUniqueAxisC) {
  ConsoleCapture console;
  ListingCapture listing;
  ClearEngineCommons();
  EngineControls& ec = g_engine_controls;
  ec.two_theta_start = 2.0f;
  ec.two_theta_step = 0.02f;
  ec.two_theta_end = 40.0f;
  ec.wavelength[1] = 1.0f;
  ec.peak_range = 4.0f;
  ec.profile_code = 1;
  ec.JOBTYP = 1;
  ec.uvw = {0.0f, 0.0f, 0.0f, 0.01f};
  SymbolText symbol;
  symbol.AssignCut("B 1 1 2/M");
  InterpretSpaceGroupSymbol(symbol);
  const std::array<float, 6> cell{6.0f, 7.0f, 8.0f, 90.0f, 90.0f, 100.0f};
  for (int i = 0; i < 6; ++i) g_current_phase_symmetry.cell[i + 1] = cell[static_cast<std::size_t>(i)];
  int status = -1;
  ConstrainCellToLaueClass(status);
  ASSERT_EQ(status, 0);
  GenerateReflections(1, 0.0f, 0.0f, status);
  ASSERT_EQ(status, 0);
  std::set<Hkl> rows;
  bool h_plus_k_odd = false;
  for (int r = 1; r <= g_reflection_list.reflections_in_phase[1]; ++r) {
    const int code = g_reflection_list.reflection_code[r];
    const Hkl h{((code / 65536) % 256) - 128, ((code / 256) % 256) - 128, (code % 256) - 128};
    EXPECT_EQ((h[0] + h[2]) % 2, 0);
    h_plus_k_odd = h_plus_k_odd || (h[0] + h[1]) % 2 != 0;
    rows.insert(h);
  }
  EXPECT_TRUE(h_plus_k_odd);
  EXPECT_EQ(rows.count(Hkl{1, 0, 1}), 1u);
  EXPECT_EQ(rows.count(Hkl{0, 1, 0}), 1u);
}

}  // namespace
}  // namespace torval
