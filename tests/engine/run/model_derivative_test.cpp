// The derivatives that a refinement cycle puts into the normal equations agree with the
// calculated pattern itself: for every refined parameter of the example project, the
// derivative of the calculated counts at every point matches a central finite difference of
// the whole calculated pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/lsq/parameter_description.h"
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
  // `only`, when given, names the points modelled (every reflection up to their last is still
  // computed, in order); the others stay 0.
  std::vector<double> ModelPass(std::vector<std::vector<double>>* slopes, const std::vector<int>* only = nullptr) {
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
      if (only && std::find(only->begin(), only->end(), i) == only->end()) continue;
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

// ---------------------------------------------------------------------------------------
// The derivative table: every kind of refinable value under every profile

// A quartz project over 19-28 degrees (the reflections 100 and 101 and their second
// wavelength) that refines every kind of value the profile uses: scale and overall B, the cell,
// coordinates, occupancy, B and betas, U V W (and those of the right half under profile 6), the
// shape values, strain and size, both preferred-orientation parameters, the asymmetry (profiles
// 1-5), zero point and displacement, S/L and H/L (profile 7) and three background terms.
struct DerivativeRow {
  const char* name;
  int profile;
  const char* hwth;  // HWTH values
  const char* pksh;  // PKSH values
  const char* stsz;  // STSZ values
  float asymmetry;   // ASYM field 2 (profiles 1-5)
};

std::string DerivativeProject(const DerivativeRow& row) {
  const int p = row.profile;
  std::string text;
  const auto line = [&text](const std::string& record) { text += record + "\r\n"; };
  line("TITL      derivative table");
  line("PWDT      quartz.xy");
  line("FRMT          5       1.0");
  line("JOBT          0    " + std::to_string(p) + "    1   -1    0    0    0    1");
  line("ELAM      1.5406    1.5444    0.5");
  line("RLIM      12.0 0.8 0 40.0 0 0 0 0");
  line("RELX          1 0.05    1    1    1    1      19.0      0.02      28.0");
  line("ZETT      0.02  0.01");
  line("CZET      11  21");
  if (p == 7) {
    line("AXID      0.02  0.015");
    line("CAXI      31  41");
  }
  line("BKGR      120.0  -5.0  2.0  0.0  0.0");
  line("CBKG      51  61  71  0  0");
  line("PHTI      Quartz");
  line("PHNA          2    0 0 1    0 0 1    1 0 0");
  line("SPGR      P 32 2 1");
  line("XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0");
  line("XYZ       O      8  0.4200   0.2600   0.2900   0.9  1.00   1  0  0  0");
  line("BETA      Si        0.0      0.0      0.0      0.0      0.0      0.0");
  line("BETA      O         0.004    0.005    0.003    0.002    0.001   -0.001");
  line("SCAL      0.0045  0.3");
  line(std::string("HWTH      ") + row.hwth);
  line("CELL      4.9120  4.9120  5.4040  90  90  120");
  line(std::string("PKSH      ") + row.pksh);
  line(std::string("STSZ      ") + row.stsz);
  char asym[80];
  std::snprintf(asym, sizeof asym, "ASYM      0.9  %.4f  1.1", p <= 5 ? row.asymmetry : 0.0f);
  line(asym);
  line("CXYZ      81  0  0  0  91");
  line("CXYZ      101  111  121  131  0");
  line("CBET      0  0  0  0  0  0");
  line("CBET      141  151  161  171  391  401");
  line("CSCA      181  191");
  line("CCEL      201  0  211");
  line(p == 6 ? "CHWT      221  231  241  251  261  271" : "CHWT      221  231  241");
  line(p == 6   ? "CPKS      281  291  301  311  321  331"
       : p == 3 || p == 5 ? "CPKS      281  291"
                          : "CPKS      281  291  301");
  line("CSTS      341  351");
  line(p <= 5 ? "CASY      361  371  381" : "CASY      361  0  381");
  line("END");
  return text;
}

// Whether the profile is a Voigt; whether least-squares parameter q refines its Lorentzian width
// X or Y where X + Y·|cos φ| is 0 at every reflection (both at 0).
bool Voigt() { return g_engine_controls.profile_code == 3 || g_engine_controls.profile_code == 5; }

bool VoigtWidthAtZero(int q) {
  const auto& param = g_refinable_parameters.phase_param[1];
  const auto& value = g_refinable_parameters.phase_value[1];
  return Voigt() && (param[kPhaseEta0] == q || param[kPhaseEta1] == q) && value[kPhaseEta0] == 0.0f &&
         value[kPhaseEta1] == 0.0f;
}

// Whether least-squares parameter q refines a term of the reciprocal metric (the cell).
bool IsMetric(int q) {
  for (int k = kPhaseG11; k <= kPhaseG12; ++k) {
    if (g_refinable_parameters.phase_param[1][k] == q) return true;
  }
  return false;
}

// The step of the central difference for each kind of value: large enough to move the counts
// well above their single-precision rounding, small enough to stay in the linear range (and,
// for the Voigt's Lorentzian width at 0, to lift no point of a Gaussian tail off the floor of
// the profile).
float TableStep(int q) {
  const RefinableParameters& rp = g_refinable_parameters;
  for (int k = 1; k <= kGlobalSlots; ++k) {
    if (rp.global_param[k] != q) continue;
    if (k >= kGlobalBackgroundFirst && k <= kGlobalBackgroundLast) return 1.0f;
    if (k == kGlobalSOverL || k == kGlobalHOverL) return 2.0e-4f;
    return 2.0e-4f;  // zero point, displacement: a fiftieth of the least half-width, 0.01
  }
  for (int k = 1; k <= kPhaseSlots; ++k) {
    if (rp.phase_param[1][k] != q) continue;
    const float v = rp.phase_value[1][k];
    switch (k) {
      case kPhaseScale: return 1.0e-3f * v;
      case kPhaseOverallB: return 0.01f;
      case kPhaseU: case kPhaseURight: return 5.0e-4f;
      case kPhaseV: case kPhaseW: case kPhaseVRight: case kPhaseWRight: return 1.0e-4f;
      case kPhasePreferred1: case kPhasePreferred2: return 1.0e-3f;
      case kPhaseAsymmetry: return g_engine_controls.profile_code <= 3 ? 0.01f : 1.0e-3f;
      case kPhaseEta0: case kPhaseEta0Right:
        return VoigtWidthAtZero(q) ? 2.0e-6f : Voigt() ? 2.0e-4f : 2.0e-3f;
      case kPhaseEta1: case kPhaseEta1Right:
        return VoigtWidthAtZero(q) ? 2.0e-6f : Voigt() ? 2.0e-4f : 1.0e-4f;
      case kPhaseEta2: case kPhaseEta2Right: return 2.0e-6f;
      case kPhaseStrain: case kPhaseSize: return 1.0e-5f;
      default: return 1.0e-4f * std::fabs(v);  // the metric
    }
  }
  for (int a = 1; a <= kMaxAtoms; ++a) {
    for (int k = 1; k <= kAtomSlots; ++k) {
      if (rp.atom_param[a][k] != q) continue;
      if (k == kAtomB) return 0.01f;
      if (k >= kAtomBeta11) return 1.0e-3f;
      return 5.0e-4f;  // coordinates, occupancy
    }
  }
  return 1.0e-3f;
}

// Points on and beside the peaks: for every reflection of the range, the points nearest its
// position and 0.3, 0.8, 1.5 and 3 of its widths to either side.
std::vector<int> PointsOnAndBesidePeaks() {
  const PatternArrays& pa = g_pattern_arrays;
  std::vector<int> points;
  for (int k = 1; k <= g_reflection_list.reflections_in_phase[1]; ++k) {
    const auto& row = g_reflection_list.reflection_profile[k];
    for (float m : {-3.0f, -1.5f, -0.8f, -0.3f, 0.0f, 0.3f, 0.8f, 1.5f, 3.0f}) {
      const float at = row[2] + m * row[1];
      int best = 0;
      for (int i = 1; i <= pa.point_count; ++i) {
        if (best == 0 || std::fabs(pa.two_theta[i] - at) < std::fabs(pa.two_theta[best] - at)) best = i;
      }
      if (best != 0 && pa.reflection_range[best] != kExcludedPoint &&
          std::find(points.begin(), points.end(), best) == points.end()) {
        points.push_back(best);
      }
    }
  }
  std::sort(points.begin(), points.end());
  return points;
}

// Each row is one profile at one start; every least-squares parameter of it is checked at every
// chosen point: the derivative the cycle uses against a central difference of the counts, within
// 1 % of the difference and 0.3 % of the largest difference of that parameter over the points.
// The cell moves each peak's position; how its width and Lorentz-polarisation factor follow the
// angle is left out of its derivative (1 % of the largest for a narrow peak, 2.5 % for a broad
// one), which the cell's rows allow (3 %).
TEST_F(ModelDerivativeTest, EveryRefinableKindUnderEveryProfile) {
  const char* const kUvw = "0.03  -0.01  0.012";
  const DerivativeRow rows[] = {
      {"pseudo-Voigt", 1, kUvw, "0.4  0.002  0.00001", "0.0005  0.0008", 1.0f},
      {"Pearson VII", 2, kUvw, "1.5  0.01  0.0001", "0.0005  0.0008", 1.0f},
      {"Voigt", 3, kUvw, "0.02  0.01", "0.0005  0.0008", 1.0f},
      {"five-peak pseudo-Voigt", 4, kUvw, "0.4  0.002  0.00001", "0.0005  0.0008", 0.02f},
      {"five-peak Voigt", 5, kUvw, "0.02  0.01", "0.0005  0.0008", 0.02f},
      {"split pseudo-Voigt", 6, "0.03  -0.01  0.012  0.02  -0.005  0.015",
       "0.3  0.002  0.00001  0.5  0.001  0.0", "0.0005  0.0008", 0.0f},
      {"axial divergence", 7, kUvw, "0.4  0.002  0.00001", "0.0005  0.0008", 0.0f},
      // Starts at 0: the Lorentzian widths, strain and size of the Voigt profiles, and eta.
      {"Voigt from 0", 3, kUvw, "0.0  0.0", "0.0  0.0", 0.0f},
      {"five-peak Voigt from 0", 5, kUvw, "0.0  0.0", "0.0  0.0", 0.0f},
      {"pseudo-Voigt from eta 0", 1, kUvw, "0.0  0.0  0.0", "0.0  0.0", 0.0f},
      {"split pseudo-Voigt from eta 0", 6, "0.03  -0.01  0.012  0.02  -0.005  0.015",
       "0.0  0.0  0.0  0.0  0.0  0.0", "0.0  0.0", 0.0f},
      // A Lorentzian width far above the Gaussian one.
      {"Voigt from a Lorentzian width of 0.5", 3, kUvw, "0.5  0.0", "0.0005  0.0008", 1.0f},
      {"five-peak Voigt from a Lorentzian width of 0.5", 5, kUvw, "0.5  0.0", "0.0005  0.0008", 0.02f},
      // U tan^2 + V tan + W below 0 at both reflections: the model takes its least width there.
      {"Voigt at its least Gaussian width", 3, "0.03  -0.01  -0.005", "0.02  0.01", "0.0005  0.0008", 1.0f},
      {"pseudo-Voigt at its least width", 1, "0.03  -0.01  -0.005", "0.4  0.002  0.00001", "0.0005  0.0008", 1.0f},
      // A strain below 0 takes the whole width with strain and size to 0 or below at the higher
      // angles, where the model takes a half-width of 0.01 and none of them moves the peak.
      {"pseudo-Voigt with its whole width at its floor", 1, kUvw, "0.4  0.002  0.00001", "-0.005  0.0008", 1.0f},
      // The right half's U tan^2 + V tan + W below 0: its least width, the left half as it is.
      {"split pseudo-Voigt with its right half at its least width", 6, "0.03  -0.01  0.012  0.02  -0.005  -0.005",
       "0.3  0.002  0.00001  0.5  0.001  0.0", "0.0005  0.0008", 0.0f},
  };
  fs::copy_file(DataPath("../../examples/quartz") / "quartz.xy", dir_ / "quartz.xy");
  for (const DerivativeRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", DerivativeProject(row)));
    ResetRecordTable();
    Prepare("quartz.rec");
    const int n = g_engine_controls.ls_param_count;
    ASSERT_GE(n, 20) << console_.Text();
    const std::vector<int> points = PointsOnAndBesidePeaks();
    // Peaks at their least width of 0.01 lie on fewer points than wider ones.
    ASSERT_GE(points.size(), 15u);
    std::vector<std::vector<double>> slopes;
    ModelPass(&slopes, &points);
    for (int q = 1; q <= n; ++q) {
      ParameterText name;
      DescribeParameter(q, name);
      SCOPED_TRACE(std::string(name.View()));
      const float step = TableStep(q);
      const RefinableParameters kept = g_refinable_parameters;
      // The Voigt's Lorentzian width at 0: below 0 the peak is the Gaussian, and the derivative
      // is the one toward a positive width, against a forward difference.
      const bool one_sided = VoigtWidthAtZero(q);
      ShiftParameter(q, step);
      const std::vector<double> up = ModelPass(nullptr, &points);
      g_refinable_parameters = kept;
      if (!one_sided) ShiftParameter(q, -step);
      const std::vector<double> down = ModelPass(nullptr, &points);
      g_refinable_parameters = kept;
      const double span = (one_sided ? 1.0 : 2.0) * static_cast<double>(step);
      double largest = 0.0;
      std::vector<double> difference(up.size(), 0.0), rounding(up.size(), 0.0);
      for (int i : points) {
        difference[i] = (up[i] - down[i]) / span;
        largest = std::max(largest, std::fabs(difference[i]));
        // The counts are single precision: their difference is known to a few units of their
        // last place.
        const float count = static_cast<float>(std::max(std::fabs(up[i]), std::fabs(down[i])));
        rounding[i] = 4.0 * (std::nextafter(count, INFINITY) - count) / span;
      }
      const double of_largest = IsMetric(q) ? 0.03 : 0.003;
      for (int i : points) {
        EXPECT_NEAR(slopes[q][i], difference[i],
                    0.01 * std::fabs(difference[i]) + of_largest * largest + rounding[i])
            << "at 2theta " << g_pattern_arrays.two_theta[i];
      }
    }
    CloseEngineFiles();
  }
}

}  // namespace
}  // namespace torval::test
