#include "engine/lsq/cycle_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/console.h"
#include "engine/interrupt.h"
#include "engine/listing.h"
#include "engine/model/background.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

// Chebyshev T0, T1, T2 over 10°–30°: the true background 200 T0 + 30 T1 − 12 T2.
constexpr float kTrue[3] = {200.0f, 30.0f, -12.0f};
constexpr int kPoints = 41;

// A pattern with a refined Chebyshev background and no reflections: the model is linear in
// the three refined coefficients (global slots 3–5, least-squares parameters 1–3).
void SetUpLinearBackground(int cycles, bool noisy = false) {
  ClearEngineCommons();
  g_interrupt_flag.interrupt_flag = 0;
  EngineControls& ec = g_engine_controls;
  ec.JOBTYP = 1;
  ec.profile_code = 1;
  ec.phase_count = 1;
  ec.ls_param_count = 3;
  ec.cycle_count = cycles;
  ec.convergence_limit = 0.01f;
  ec.background_range[1] = 10.0f;
  ec.background_range[2] = 30.0f;
  ec.wavelength[1] = 1.54056f;
  ec.wavelength[2] = 1.54056f;
  g_pattern_setup.background_type = -1;
  RefinableParameters& rp = g_refinable_parameters;
  rp.damping = 1.0f;
  rp.phase_value[1][kPhaseScale] = 1.0f;
  for (int s = kPhaseG11; s <= kPhaseG33; ++s) rp.phase_value[1][s] = 0.04f;  // cubic, a = 5 Å
  for (int s = 1; s <= 3; ++s) g_phase_cells.cell_direct[1][s] = 5.0f;
  for (int s = 4; s <= 6; ++s) g_phase_cells.cell_direct[1][s] = 90.0f;
  for (int m = 1; m <= 3; ++m) {
    rp.global_param[m + 2] = m;
    rp.global_coef[m + 2] = 1.0f;
    rp.param_map[m] = m;
    g_normal_equations.relaxation[m] = 1.0f;
  }
  PatternArrays& pa = g_pattern_arrays;
  pa.point_count = kPoints;
  BackgroundBasis basis{};
  for (int i = 1; i <= kPoints; ++i) {
    pa.two_theta[i] = 10.0f + 0.5f * static_cast<float>(i - 1);
    ComputeBackgroundBasis(basis, pa.two_theta[i]);
    pa.y_obs[i] = kTrue[0] * basis[1] + kTrue[1] * basis[2] + kTrue[2] * basis[3];
    // Counting noise of about one standard deviation, of alternating sign.
    if (noisy) pa.y_obs[i] += std::sqrt(pa.y_obs[i]) * (i % 2 == 0 ? 1.0f : -1.0f) * (0.5f + 0.1f * static_cast<float>(i % 5));
    pa.weight[i] = 1.0f / pa.y_obs[i];
    pa.reflection_range[i] = 0;
  }
}

// Runs the cycles with the console and the listing captured.
struct RunOutput {
  int status = -1;
  std::string console;
  std::string listing;
};
RunOutput RunCycles() {
  ConsoleCapture console;
  ListingCapture listing;
  RunOutput out;
  RunLeastSquaresCycles(out.status);
  out.console = console.Text();
  out.listing = listing.Text();
  return out;
}

int CountOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunLeastSquaresCycles, OneCycleSolvesALinearModel) {
  SetUpLinearBackground(1);
  const RunOutput out = RunCycles();
  ASSERT_EQ(out.status, 0);
  for (int m = 1; m <= 3; ++m) {
    EXPECT_NEAR(g_refinable_parameters.global_value[m + 2], kTrue[m - 1], 2e-3f * std::fabs(kTrue[m - 1])) << m;
  }
  EXPECT_EQ(g_cycle_context.observation_count, kPoints);
  EXPECT_EQ(CountOccurrences(out.console, " Max. shift/e.s.d.:"), 1);
  // The background of the cycle was formed from the starting coefficients (all 0).
  EXPECT_EQ(g_pattern_arrays.y_background[1], 0.0f);
}

TEST(RunLeastSquaresCycles, SecondCycleConverges) {
  SetUpLinearBackground(5, true);
  const RunOutput out = RunCycles();
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(CountOccurrences(out.console, " Max. shift/e.s.d.:"), 2);
  EXPECT_LT(std::fabs(g_fit_statistics.max_shift_esd), 0.01f);
  // No reflection, no window to renew: converged, and nothing more is said.
  EXPECT_EQ(CountOccurrences(out.console, " Not converged"), 0) << out.console;
  EXPECT_EQ(CountOccurrences(out.console, " renewed "), 0) << out.console;
  // Rp and Rwp of a fit within the counting noise.
  EXPECT_GT(g_fit_statistics.rwp, 0.0f);
  EXPECT_LT(g_fit_statistics.rwp, 10.0f);
}

TEST(RunLeastSquaresCycles, InterruptEndsAfterACompleteCycle) {
  SetUpLinearBackground(5);
  g_engine_controls.convergence_limit = 0.0f;  // never converges
  g_interrupt_flag.interrupt_flag = 1;
  const RunOutput out = RunCycles();
  g_interrupt_flag.interrupt_flag = 0;
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(CountOccurrences(out.console, " Max. shift/e.s.d.:"), 1);
  EXPECT_NEAR(g_refinable_parameters.global_value[kGlobalBackgroundFirst], kTrue[0], 0.5f);
}

// Cycles that run out, or the user's stop, with the last cycle's shifts above the limit: the run
// says which on the console and in the listing, with the largest shift/e.s.d. of that cycle. A
// stop in the last cycle is the cycles running out.
TEST(RunLeastSquaresCycles, CyclesThatRunOutOrAStopByTheUserSayWhichEndedTheRun) {
  struct Case {
    int cycles;
    bool interrupted;
    const char* said;  // the end of the line
  };
  const Case cases[] = {
      {2, false, "cycle 2, "},
      {1, true, "cycle 1, "},
      {3, true, "the user stopped the run at cycle 1 of 3 (RELX field 1); the largest shift/e.s.d. of cycle 1, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    SetUpLinearBackground(c.cycles);
    g_engine_controls.convergence_limit = 0.0f;  // never converges
    g_interrupt_flag.interrupt_flag = c.interrupted ? 1 : 0;
    const RunOutput out = RunCycles();
    g_interrupt_flag.interrupt_flag = 0;
    ASSERT_EQ(out.status, 0);
    const bool by_user = std::string_view(c.said).starts_with("the user");
    const std::string head = std::string(" Not converged: ") + (by_user ? "" : "the largest shift/e.s.d. of ") + c.said;
    const std::string tail = by_user ? "is not below the convergence limit 0 (RELX field 2); run again from the "
                                       "working copy to go on\n"
                                     : "is not below the convergence limit 0 (RELX field 2); run again from the "
                                       "working copy, or give more cycles (RELX field 1)\n";
    // The run's last word, in the listing and on the console alike.
    EXPECT_EQ(CountOccurrences(out.console, head), 1) << out.console;
    EXPECT_EQ(CountOccurrences(out.listing, head), 1) << out.listing;
    EXPECT_EQ(CountOccurrences(out.console, " Not converged"), 1) << out.console;
    // The largest shift of the cycle, with its parameter, then the limit; the listing's last line.
    const std::size_t at = out.listing.rfind(head);
    ASSERT_NE(at, std::string::npos);
    std::string ratio = FormatFields(Layout("E12.4"), {g_fit_statistics.max_shift_esd});
    ratio.erase(0, ratio.find_first_not_of(' '));
    EXPECT_EQ(out.listing.substr(at + head.size()), ratio + " (BKGR 1), " + tail);
  }
}

TEST(RunLeastSquaresCycles, DebugMilestones) {
  SetUpLinearBackground(2);
  g_engine_controls.convergence_limit = 0.0f;
  g_engine_debug_flag.debug_mode = 1;
  const RunOutput out = RunCycles();
  g_engine_debug_flag.debug_mode = 0;
  EXPECT_EQ(out.status, 0);
  const std::string& text = out.listing;
  EXPECT_EQ(CountOccurrences(text, " L.S. cycles started\n"), 2);
  EXPECT_EQ(CountOccurrences(text, " Matrix calculations done\n"), 2);
  EXPECT_EQ(CountOccurrences(text, " Matrix inversion done\n"), 2);
  // Also in the last cycle: the cycle count is tested after the line.
  EXPECT_EQ(CountOccurrences(text, " Shifts applied\n"), 2);
}

TEST(RunLeastSquaresCycles, ZeroDerivativesFailBeforeTheInversion) {
  SetUpLinearBackground(3);
  // Parameters 4 and 5 exist but no value depends on them.
  g_engine_controls.ls_param_count = 5;
  const RunOutput out = RunCycles();
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(CountOccurrences(out.console, " Zero derivative for  "), 2);
  EXPECT_EQ(CountOccurrences(out.console, " Max. shift/e.s.d.:"), 0);
  EXPECT_EQ(g_refinable_parameters.global_value[kGlobalBackgroundFirst], 0.0f);  // nothing applied
}

// A parameter whose derivatives are no finite numbers spoils every row of the normal matrix
// through its column; the stop names that parameter alone, not the ones whose own derivatives
// are finite.
TEST(RunLeastSquaresCycles, NoFiniteDerivativeNamesOnlyTheParameterItself) {
  SetUpLinearBackground(1);
  g_refinable_parameters.global_coef[kGlobalBackgroundFirst + 2] = INFINITY;  // the T2 coefficient
  const RunOutput out = RunCycles();
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(CountOccurrences(out.console, " No finite derivative for  "), 1) << out.console;
  EXPECT_EQ(CountOccurrences(out.console, " Max. shift/e.s.d.:"), 0);
}

TEST(RunLeastSquaresCycles, NoCyclesComputeNothing) {
  SetUpLinearBackground(0);
  g_pattern_arrays.y_background[5] = 7.0f;
  const RunOutput out = RunCycles();
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(g_pattern_arrays.y_background[5], 7.0f);
  EXPECT_EQ(g_cycle_context.observation_count, 0);
  EXPECT_EQ(out.console, "");
}

TEST(RunLeastSquaresCycles, CalculationMakesOnePass) {
  SetUpLinearBackground(1);
  g_engine_controls.JOBTYP = 3;
  g_engine_controls.ls_param_count = 0;
  for (int m = 1; m <= 3; ++m) g_refinable_parameters.global_value[m + 2] = kTrue[m - 1];
  g_pattern_arrays.reflection_range[4] = 8000;  // excluded
  g_pattern_arrays.weight[6] = 0.0f;
  const RunOutput out = RunCycles();
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.console, "");
  EXPECT_EQ(g_cycle_context.observation_count, kPoints - 1);
  EXPECT_EQ(g_pattern_arrays.y_background[4], 0.0f);
  EXPECT_NEAR(g_pattern_arrays.y_background[5], g_pattern_arrays.y_obs[5], 1e-3f);
}

TEST(RunLeastSquaresCycles, FixedBackgroundSkipsPointsWithoutReflections) {
  SetUpLinearBackground(1);
  g_pattern_setup.background_type = 1;
  g_pattern_arrays.y_background[3] = 5.0f;
  g_engine_controls.JOBTYP = 3;
  g_engine_controls.ls_param_count = 0;
  const RunOutput out = RunCycles();
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(g_cycle_context.observation_count, 0);
  EXPECT_EQ(g_pattern_arrays.y_background[3], 5.0f);  // the fixed background stands
}

}  // namespace
}  // namespace torval

namespace torval {
namespace {

TEST(RunLeastSquaresCycles, ParameterHeldAtALimitIsSolvedAlone) {
  // User parameter 250 (above P) refines the T1 coefficient, least-squares parameter 2; the
  // input stopped it at its lower bound, so this cycle solves it on its own diagonal.
  SetUpLinearBackground(1);
  RefinableParameters& rp = g_refinable_parameters;
  rp.param_map[2] = 0;
  rp.param_map[250] = 2;
  rp.limit_param[0] = 1;
  rp.limit_param[1] = -250 + 1000;
  rp.limit_value[1] = -1e6f;
  // Weights that favour the low angles, so that T1 correlates with T0 and T2.
  for (int i = 1; i <= kPoints; ++i) g_pattern_arrays.weight[i] = 1.0f / static_cast<float>(i);
  double num = 0.0, den = 0.0;
  BackgroundBasis basis{};
  const PatternArrays& pa = g_pattern_arrays;
  for (int i = 1; i <= kPoints; ++i) {
    ComputeBackgroundBasis(basis, pa.two_theta[i]);
    num += static_cast<double>(pa.weight[i]) * basis[2] * pa.y_obs[i];
    den += static_cast<double>(pa.weight[i]) * basis[2] * basis[2];
  }
  const RunOutput out = RunCycles();
  ASSERT_EQ(out.status, 0);
  EXPECT_NEAR(rp.global_value[kGlobalBackgroundFirst + 1], num / den, 1e-3 * std::fabs(num / den));
  EXPECT_GT(std::fabs(rp.global_value[kGlobalBackgroundFirst + 1] - kTrue[1]), 1.0f);
  // The mark was removed before the inversion; the bound was tested and kept when the shifts
  // were applied.
  EXPECT_EQ(rp.limit_param[1], -250 + 2000);
}

}  // namespace
}  // namespace torval
