// The derivatives that a refinement cycle puts into the normal equations agree with the
// calculated pattern itself: for every refined parameter of the example project, the
// derivative of the calculated counts at every point matches a central finite difference of
// the whole calculated pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/model/background.h"
#include "engine/model/peak_assignment.h"
#include "engine/model/point_model.h"
#include "engine/model/reflection_model.h"
#include "engine/run/engine_files.h"
#include "engine/run/input_reader.h"
#include "engine/run/run_engine.h"
#include "engine/state.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

constexpr int kExcludedPoint = 8000;
// Observed counts put at every point while the derivatives are read back from the
// right-hand side of the normal equations, so that no residual is 0.
constexpr float kLargeObserved = 1.0e6f;

class ModelDerivativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    ResetRecordTable();
  }
  void TearDown() override {
    CloseEngineFiles();
    fs::current_path(previous_);
  }

  // Reads the project and assigns the reflections to the points, as a run does before its
  // first cycle.
  void Prepare(const std::string& name) {
    ClearEngineCommons();
    PathText path;
    ASSERT_TRUE(path.Assign(name));
    int status = 0;
    OpenEngineFiles(path, status, {});
    ASSERT_EQ(status, 0) << console_.Text();
    int refine_flag = 0;
    ReadEngineInput(refine_flag, status);
    ASSERT_EQ(status, 0) << console_.Text();
    AssignPeaksToPoints(status);
    ASSERT_EQ(status, 0) << console_.Text();
  }

  // One pass of the model over the pattern, in the order of a cycle. Returns background plus
  // calculated counts per point (0 at excluded points); with `slopes` also the derivative of
  // the calculated counts by every least-squares parameter, recovered from the point's
  // right-hand-side terms (residual × weight × derivative).
  std::vector<double> ModelPass(std::vector<std::vector<double>>* slopes) {
    PatternArrays& pa = g_pattern_arrays;
    CycleContext& cc = g_cycle_context;
    const int n = g_engine_controls.ls_param_count;
    std::vector<double> total(static_cast<std::size_t>(pa.point_count) + 1, 0.0);
    if (slopes) slopes->assign(static_cast<std::size_t>(n) + 1, total);
    BackgroundBasis basis{};
    int next_reflection = 1;
    for (int i = 1; i <= pa.point_count; ++i) {
      const int range = pa.reflection_range[i];
      if (range == kExcludedPoint) continue;
      cc.point_two_theta = pa.two_theta[i];
      ComputeBackgroundBasis(basis, cc.point_two_theta);
      float background = 0.0f;
      for (int k = 1; k <= kBackgroundTerms; ++k) background += g_refinable_parameters.global_value[k + 2] * basis[k];
      pa.y_background[i] = background;
      cc.first_reflection = range % kExcludedPoint;
      cc.last_reflection = (range / kExcludedPoint) % kExcludedPoint;
      for (int r = next_reflection; r <= cc.last_reflection; ++r) CalcReflection(r);
      next_reflection = std::max(next_reflection, cc.last_reflection + 1);

      const float observed = pa.y_obs[i];
      if (slopes) pa.y_obs[i] = kLargeObserved;
      for (int q = 1; q <= n; ++q) g_normal_equations.rhs[q] = 0.0f;
      int status = 0;
      CalcPointModel(i, status);
      EXPECT_EQ(status, 0);
      float calculated = 0.0f;
      for (int p = 1; p <= g_engine_controls.phase_count; ++p) calculated += pa.y_calc[i][p];
      total[i] = static_cast<double>(background) + calculated;
      if (slopes) {
        const float residual = kLargeObserved - background - calculated;
        const double scale = static_cast<double>(residual) * pa.weight[i];
        for (int q = 1; q <= n; ++q) (*slopes)[q][i] = g_normal_equations.rhs[q] / scale;
        pa.y_obs[i] = observed;
      }
    }
    return total;
  }

  // Moves every value refined by least-squares parameter q by its coefficient times `step`,
  // as the shift of a cycle does.
  static void ShiftParameter(int q, float step) {
    RefinableParameters& rp = g_refinable_parameters;
    for (int p = 1; p <= kMaxPhases; ++p) {
      for (int k = 1; k <= kPhaseSlots; ++k) {
        if (rp.phase_param[p][k] == q) rp.phase_value[p][k] += rp.phase_coef[p][k] * step;
      }
    }
    for (int a = 1; a <= kMaxAtoms; ++a) {
      for (int k = 1; k <= kAtomSlots; ++k) {
        if (rp.atom_param[a][k] == q) rp.atom_value[a][k] += rp.atom_coef[a][k] * step;
      }
    }
    for (int k = 1; k <= kGlobalSlots; ++k) {
      if (rp.global_param[k] == q) rp.global_value[k] += rp.global_coef[k] * step;
    }
  }

  // A step that moves the pattern well above single-precision rounding and still inside the
  // linear range: relative for scale, metric and the other non-zero values, absolute where
  // the value is 0 (background coefficients, zero point near 0).
  static float StepFor(int q) {
    const RefinableParameters& rp = g_refinable_parameters;
    for (int k = 6; k <= 11; ++k) {
      if (rp.phase_param[1][k] == q) return 1.0e-4f * std::fabs(rp.phase_value[1][k]);
    }
    for (int k = 3; k <= 27; ++k) {
      if (rp.global_param[k] == q) return 1.0f;
    }
    if (rp.global_param[kGlobalZero] == q) return 1.0e-3f;
    // S/L and H/L: a step that keeps most reflections at their quadrature order.
    for (int k = 28; k <= 29; ++k) {
      if (rp.global_param[k] == q) return 1.0e-2f * std::fabs(rp.global_value[k]);
    }
    for (int k = 1; k <= kPhaseSlots; ++k) {
      if (rp.phase_param[1][k] == q) return 1.0e-3f * std::fabs(rp.phase_value[1][k]);
    }
    for (int a = 1; a <= kMaxAtoms; ++a) {
      for (int k = 1; k <= kAtomSlots; ++k) {
        if (rp.atom_param[a][k] == q) return 1.0e-3f * std::max(std::fabs(rp.atom_value[a][k]), 0.1f);
      }
    }
    return 1.0e-3f;
  }

  void CheckAgainstFiniteDifferences() {
    std::vector<std::vector<double>> slopes;
    ModelPass(&slopes);
    const int n = g_engine_controls.ls_param_count;
    ASSERT_GT(n, 0);
    for (int q = 1; q <= n; ++q) {
      SCOPED_TRACE("parameter " + std::to_string(q));
      const float step = StepFor(q);
      ASSERT_GT(step, 0.0f);
      const RefinableParameters kept = g_refinable_parameters;
      ShiftParameter(q, step);
      const std::vector<double> up = ModelPass(nullptr);
      g_refinable_parameters = kept;
      ShiftParameter(q, -step);
      const std::vector<double> down = ModelPass(nullptr);
      g_refinable_parameters = kept;

      double misfit = 0.0, norm = 0.0;
      for (std::size_t i = 1; i < up.size(); ++i) {
        const double difference = (up[i] - down[i]) / (2.0 * static_cast<double>(step));
        misfit += (slopes[q][i] - difference) * (slopes[q][i] - difference);
        norm += difference * difference;
      }
      ASSERT_GT(norm, 0.0);
      EXPECT_LT(std::sqrt(misfit / norm), 0.01);
    }
  }

  ScratchDir dir_;
  fs::path previous_;
  ConsoleCapture console_;
};

// The example as it is and the example started from a cell 0.003 Å off: scale, coordinates,
// W, the reciprocal metric a*² (with b*²) and c*², η, zero point and background.
TEST_F(ModelDerivativeTest, CycleDerivativesMatchFiniteDifferencesOfThePattern) {
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  std::string records = ReadFileBytes(example / "quartz.rec");
  const std::string cell = "CELL      4.9120  4.9120  5.4040";
  const auto at = records.find(cell);
  ASSERT_NE(at, std::string::npos);
  for (const char* start : {"CELL      4.9120  4.9120  5.4040", "CELL      4.9100  4.9100  5.4010"}) {
    SCOPED_TRACE(start);
    records.replace(at, cell.size(), start);
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", records));
    ResetRecordTable();
    Prepare("quartz.rec");
    CheckAgainstFiniteDifferences();
    CloseEngineFiles();
  }
}

// The example turned into a profile-7 project over the low-angle peaks, where axial divergence
// skews the peaks most: S/L and H/L (user parameters 14 and 15) and the scale refined.
std::string AxialProject(const std::string& axid) {
  std::string records = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const auto replace_line = [&records](const std::string& keyword, const std::string& line) {
    const auto at = records.find(keyword);
    ASSERT_NE(at, std::string::npos) << keyword;
    records.replace(at, records.find('\n', at) - at, line);
  };
  replace_line("JOBT", "JOBT          0    7    1   -1    0    0    0    1");
  replace_line("RELX", "RELX         12 0.01    1    1    1    1      15.0      0.02      45.0");
  replace_line("CZET", "CZET      0  0\r\nAXID      " + axid + "\r\nCAXI      141       151");
  replace_line("CBKG", "CBKG      0");
  replace_line("CXYZ      81", "CXYZ      0");
  replace_line("CXYZ      91", "CXYZ      0");
  replace_line("CCEL", "CCEL      0");
  replace_line("CHWT", "CHWT      0");
  replace_line("CPKS", "CPKS      0");
  return records;
}

// The last value of a record in a record file.
double LastRecordValue(const fs::path& path, const std::string& keyword, int field) {
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  double value = 0.0;
  while (std::getline(in, line)) {
    if (line.compare(0, keyword.size(), keyword) != 0) continue;
    std::istringstream fields(line.substr(10));
    for (int i = 1; i <= field; ++i) fields >> value;
  }
  return value;
}

// S/L and H/L of the axial-divergence profile: their derivatives agree with differences of the
// whole pattern, and a refinement of a noise-free pattern made with known ratios finds them
// again from a start well off.
TEST_F(ModelDerivativeTest, AxialDivergenceRatiosRefineFromAPerturbedStart) {
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", AxialProject("0.030     0.020")));
  Prepare("quartz.rec");
  ASSERT_EQ(g_engine_controls.ls_param_count, 3);
  CheckAgainstFiniteDifferences();
  const std::vector<double> pattern = ModelPass(nullptr);
  CloseEngineFiles();

  // The synthetic pattern: the calculated counts of the true ratios at the measured angles.
  std::string xy;
  char line[64];
  for (int i = 1; i <= g_pattern_arrays.point_count; ++i) {
    std::snprintf(line, sizeof line, "%10.3f %12.3f\r\n", g_pattern_arrays.two_theta[i], pattern[i]);
    xy += line;
  }
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.xy", xy));

  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", AxialProject("0.040     0.012")));
  ResetRecordTable();
  PathText path;
  ASSERT_TRUE(path.Assign("quartz.rec"));
  ASSERT_EQ(RunEngine(0, path), 0) << console_.Text();
  EXPECT_NEAR(LastRecordValue(dir_ / "%quartz.par", "AXID", 1), 0.030, 0.0005);
  EXPECT_NEAR(LastRecordValue(dir_ / "%quartz.par", "AXID", 2), 0.020, 0.0005);
}

}  // namespace
}  // namespace torval::test
