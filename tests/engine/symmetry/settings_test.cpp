// The engine's path for every one of the 530 Hall settings of the International Tables: the
// phase's symbol interpreted, its reflection symmetry prepared and its operator table built,
// against the operators of an independent reference (tests/data/spacegroup/settings_530.txt,
// written by tools/make_spacegroup_settings.py). The space-group library gives the same
// operators for the same symbols (tests/spacegroup/settings_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "engine/symmetry/phase_operators.h"
#include "engine/symmetry/reflection_symmetry.h"
#include "engine/symmetry/space_group_setup.h"
#include "spacegroup/symbol_interpreter.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using test::OperatorKey;
using test::ReferenceSetting;

struct EngineResult {
  bool refused = true;
  int laue = 0;
  int unique_axis = 0;
  int centric_factor = 0;
  std::vector<OperatorKey> operators;  // sorted
};

EngineResult EngineOperatorsOf(const std::string& text) {
  ClearEngineCommons();
  ConsoleCapture console;
  ListingCapture listing;
  SymbolText symbol;
  symbol.AssignCut(text);
  InterpretSpaceGroupSymbol(symbol);
  EngineResult r;
  const CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  r.laue = ps.laue_code;
  r.unique_axis = ps.unique_axis;
  if (ps.unique_axis > 3 || PrepareReflectionSymmetry() != 0) return r;
  int status = -1;
  BuildPhaseOperators(1, status);
  if (status != 0) return r;
  r.refused = false;
  r.centric_factor = g_phase_operators.centric_factor[1];
  for (int n = 1; n <= g_phase_operators.operator_count[1]; ++n) {
    r.operators.push_back(test::OperatorKeyOf(g_phase_operators.operator_[1][n]));
  }
  std::sort(r.operators.begin(), r.operators.end());
  return r;
}

TEST(EngineSettings, EverySymbolGivesItsSettingOrIsRefused) {
  const std::vector<ReferenceSetting> settings = test::LoadSpaceGroupSettings();
  ASSERT_EQ(settings.size(), 530u);
  std::vector<std::string> wrong;
  int checked = 0;
  for (const ReferenceSetting& s : settings) {
    for (const std::string& text : s.symbols) {
      const EngineResult r = EngineOperatorsOf(text);
      ++checked;
      if (r.refused || r.operators != s.operators || r.laue != s.laue || r.unique_axis != s.unique_axis ||
          r.centric_factor != (s.centro == 1 ? 2 : 1)) {
        wrong.push_back(std::to_string(s.hall) + " '" + text + "' " + std::to_string(r.operators.size()) + "/" +
                        std::to_string(s.order) + " laue " + std::to_string(r.laue) + " axis " + std::to_string(r.unique_axis));
      }
    }
    for (const std::string& text : s.refused) {
      if (!EngineOperatorsOf(text).refused) wrong.push_back(std::to_string(s.hall) + " '" + text + "' not refused");
    }
    for (const std::string& text : s.origin1_symbols) {
      if (!EngineOperatorsOf(text + " :1").refused) wrong.push_back(std::to_string(s.hall) + " '" + text + " :1' not refused");
    }
  }
  EXPECT_GT(checked, 600);
  std::string all;
  for (const std::string& w : wrong) all += w + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong:\n" << all;
}

// Runs of blanks between the fields are one separator, in the engine as in the library.
TEST(EngineSettings, RunsOfBlanks) {
  const std::pair<const char*, std::size_t> cases[] = {{"F  M  -3  M", 192}, {"P  21/C", 4}, {"  P 21  21  21", 4}};
  for (const auto& [text, order] : cases) {
    SCOPED_TRACE(text);
    const EngineResult r = EngineOperatorsOf(text);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.operators.size(), order);
  }
}

// The refusals name their reason in the listing; the console shows the rejection.
TEST(EngineSettings, RefusalsAreListed) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"P N N N :1", kReasonOriginChoice}, {"P M -3 1", kReasonLaueClass}, {"C 3", kReasonNotAGroup}};
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    ClearEngineCommons();
    ConsoleCapture console;
    ListingCapture listing;
    SymbolText symbol;
    symbol.AssignCut(text);
    InterpretSpaceGroupSymbol(symbol);
    EXPECT_EQ(g_current_phase_symmetry.unique_axis, 4);
    const std::vector<std::string> lines = listing.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " " + std::string(reason)), lines.end());
  }
}

}  // namespace
}  // namespace torval
