// The measured powder pattern of an engine run: ReadRawData fills the engine's pattern arrays
// from the run's data file in one of eight formats, with its weights and background files.
#pragma once

namespace torval {

// Raw-data format codes (FRMT field 1).
constexpr int kFormatStd = 1;
constexpr int kFormatUdf = 2;
constexpr int kFormatXrdml = 3;
constexpr int kFormatGdf = 4;
constexpr int kFormatXy = 5;
constexpr int kFormatXyw = 6;
constexpr int kFormatEpf = 7;
constexpr int kFormatTxt = 8;

// Reads the run's measured pattern into g_pattern_arrays: counts, their variances (left in
// `weight`), the background counts and the data range. The files are the run's
// g_engine_file_names; g_engine_units.unit_background 0 means that no background file is named.
// `weighting` is the run's weighting scheme: it comes back 2, or 1 when it was 1.
// Success leaves point_count >= 1; every failure writes its console line (where the format has
// one) and leaves point_count 0, with the other outputs undefined.
void ReadRawData(int& weighting, int format_code, float background_factor, float autodivergence_footprint,
                 float& start_2theta, float& step_2theta);

// Automatic-divergence-slit factor at 2θ `two_theta` (degrees), as stored (single precision).
float DivergenceSlitFactor(float two_theta);

}  // namespace torval
