#include "editors/phase/site_symmetry.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "editors/phase/phase_atoms.h"
#include "records/fixed_layout.h"
#include "spacegroup/laue_class.h"
#include "spacegroup/spacegroup_library.h"
#include "project/status_line.h"

namespace torval {

namespace {

constexpr float kTrialStep = 0.03f;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Trial directions of the combined trials and the group each belongs to.
struct TrialDirection {
  int dx, dy, dz;
  char group;
};
constexpr std::array<TrialDirection, 20> kTrialDirections = {{
    {1, 1, 1, 'B'},  {-1, 1, 1, 'B'}, {1, -1, 1, 'B'}, {1, 1, -1, 'B'},
    {0, 1, 1, 'C'},  {1, 0, 1, 'C'},  {1, 1, 0, 'C'},  {0, 1, -1, 'C'}, {1, 0, -1, 'C'}, {1, -1, 0, 'C'},
    {1, 2, 0, 'C'},  {2, 1, 0, 'C'},
    {1, 1, 0, 'D'},  {1, -1, 0, 'D'}, {1, 2, 0, 'D'},  {2, 1, 0, 'D'},
    {1, 0, 1, 'E'},  {1, 0, -1, 'E'},
    {0, 1, 1, 'F'},  {0, 1, -1, 'F'},
}};

bool Reduce(Reals1<3>& s) { return ReduceToUnitCell(s[1], s[2], s[3]); }

// The Laue code of the phase's symbol for the first trace line; a symbol too short to classify
// counts as triclinic.
int LaueCodeOf(const SymbolText& symbol) {
  const int code = GetLaueClassFromSymbol(symbol);
  return code == kLaueClassNone ? 1 : code;
}

void LogTrace(const char* tag, const Ints1<4>& flags, std::initializer_list<int> numbers) {
  if (g_project_files.debug_mode == 0) return;
  static const Layout layout("(A5,5I5)");
  std::vector<FieldArg> values{FieldArg(std::string_view(tag)), flags[1], flags[2], flags[3]};
  for (const int n : numbers) values.emplace_back(n);
  LogStatus(FormatFields(layout, std::span<const FieldArg>(values)));
}

}  // namespace

void FindSpecialPositionCodewords(Reals1<3>& site, Ints1<4>& result) {
  Ints1<4> flags{};
  result = {0, 0, 0, 0, 1};

  const int phase = g_editor_requests.current_phase;
  if (phase < 1 || phase > kMaxPhases) {
    Reduce(site);
    return;
  }
  const SymbolText& symbol = g_phase_table.space_group[U(phase)];
  const int laue = LaueCodeOf(symbol);
  static OperatorTable operators;  // rebuilt at every call
  int count = 0;
  SymbolText copy = symbol;
  BuildSpaceGroupOperators(copy, count, operators);
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[U(phase)]);

  // A coordinate that is no number has no site symmetry: a general position.
  if (!Reduce(site)) return;
  const int n0 = CountSiteInvariantOperators(site, operators, count, metric, kSpecialPositionTolerance);
  result[4] = n0;
  LogTrace("0flag", flags, {n0, laue});
  if (n0 == 1) return;

  // Single trials: one coordinate at a time.
  int last = n0;
  for (int i = 1; i <= 3; ++i) {
    site[U(i)] += kTrialStep;
    Reduce(site);
    last = CountSiteInvariantOperators(site, operators, count, metric, kSpecialPositionTolerance);
    if (last < n0) flags[U(i)] = kCoordinateFixed;
    site[U(i)] -= kTrialStep;
    Reduce(site);
  }
  LogTrace("Aflag", flags, {last});

  // Combined trials along the directions that the fixed coordinates allow, in every class: a
  // direction is taken only when the shifted site keeps its count, so it finds ties wherever
  // the site's operators make them (x = y = z on the threefold axis of rhombohedral axes, too)
  // and none where they do not.
  const bool fx = flags[1] == kCoordinateFixed;
  const bool fy = flags[2] == kCoordinateFixed;
  const bool fz = flags[3] == kCoordinateFixed;
  const char* groups = "";
  if (fx && fy && fz) groups = "BC";
  else if (fx && fy && flags[3] == kCoordinateFree) groups = "D";
  else if (fx && fz && flags[2] == kCoordinateFree) groups = "E";
  else if (fy && fz && flags[1] == kCoordinateFree) groups = "F";
  for (const char* g = groups; *g != '\0'; ++g) {
    for (const TrialDirection& d : kTrialDirections) {
      if (d.group != *g) continue;
      const std::array<int, 3> step{d.dx, d.dy, d.dz};
      for (int i = 1; i <= 3; ++i) site[U(i)] += kTrialStep * static_cast<float>(step[U(i - 1)]);
      Reduce(site);
      last = CountSiteInvariantOperators(site, operators, count, metric, kSpecialPositionTolerance);
      for (int i = 1; i <= 3; ++i) site[U(i)] += -kTrialStep * static_cast<float>(step[U(i - 1)]);
      Reduce(site);
      if (d.group == 'B') LogTrace("B0lag", flags, {last});
      if (last >= n0) {
        for (int i = 1; i <= 3; ++i) {
          const int component = step[U(i - 1)];
          flags[U(i)] = (d.group == 'C' && component == 0) ? kCoordinateFixed : 11 * component;
        }
        const char tag[6] = {d.group, 'f', 'l', 'a', 'g', '\0'};
        LogTrace(tag, flags, {last});
      }
    }
  }

  LogTrace("Gflag", flags, {last});
  for (int i = 1; i <= 3; ++i) {
    int& f = flags[U(i)];
    if (f == 11) f = kCoordinateTiedPlusOne;
    else if (f == 22) f = kCoordinateTiedPlusTwo;
    else if (f == -11) f = kCoordinateTiedMinusOne;
    else if (f == -22) f = kCoordinateTiedMinusTwo;
  }
  LogTrace("Hflag", flags, {last});
  for (int i = 1; i <= 3; ++i) result[U(i)] = flags[U(i)];
}

void CountSiteSymmetry() {
  const int phase = g_editor_requests.current_phase;
  int first = 0;
  int n = 0;
  if (!PhaseAtomRange(phase, first, n) || n == 0) return;
  static OperatorTable operators;
  int count = 0;
  SymbolText copy = g_phase_table.space_group[U(phase)];
  BuildSpaceGroupOperators(copy, count, operators);
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[U(phase)]);
  for (int j = first; j < first + n; ++j) {
    const auto& p = g_atom_list.params[U(j)];
    g_atom_list.site[U(j)][1] = SiteSymmetryCount(p[1], p[2], p[3], operators, count, metric);
  }
}

}  // namespace torval
