// The state of one Fourier synthesis run, shared by its four stages (input, reflections,
// summation, peak search), and the names of its output files.
//
// Arrays are indexed from 1 (element 0 unused). Integers are 32-bit, reals single precision.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <iosfwd>

#include "records/file_ops.h"
#include "records/fixed_text.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// Capacities

constexpr int kFourierMaxMarks = 50;
constexpr int kFourierMaxOperators = 192;
constexpr int kFourierMaxExpanded = 20000;
constexpr int kFourierMaxGrid = 28;           // grid points per axis
constexpr int kFourierFirstStore = 10000;     // reals of the (h, k) store
constexpr int kFourierSecondStore = 10000;    // reals of the (h, y point) store
constexpr int kFourierCosineEntries = 1001;

using FourierTitle = FixedText<12>;
using FourierRowLayout = FixedText<28>;

// Synthesis types (FORD field 1).
constexpr int kPattersonObserved = 2;
constexpr int kPattersonCalculated = 3;
constexpr int kFourierObserved = 4;
constexpr int kFourierCalculated = 5;
constexpr int kFourierDifference = 6;

struct FourierWork {
  // Input stage.
  std::array<float, 6 + 1> cell{};  // a, b, c (Å), then cos α, cos β, cos γ
  float cell_volume = 0.0f;         // Å³
  int mark_count = 0;               // PXYZ marks written to the map file (0-50)
  int operator_count = 0;           // 1-192 after a successful input stage
  // Per operator, the matrix that turns (h, k, l) into the indices of the equivalent.
  std::array<std::array<std::array<int, 3 + 1>, 3 + 1>, kFourierMaxOperators + 1> index_matrices{};
  // Per operator, its translation along x, y, z in twelfths of the cell edge.
  std::array<std::array<int, 3 + 1>, kFourierMaxOperators + 1> shifts{};
  int synthesis_type = kFourierDifference;
  std::array<int, 2 + 1> scan_levels{};  // positive, negative; 0 searches nothing
  float f000 = 0.0f;
  float stol_max = 0.0f;
  float stol_min = 0.0f;
  float sigma_cut = 0.0f;
  std::array<float, 6 + 1> limits{};  // x min, x max, y min, y max, z min, z max
  FourierTitle map_title;

  // Reflection stage.
  int expanded_count = 0;
  std::array<std::array<int, 3 + 1>, kFourierMaxExpanded + 1> expanded_hkl{};
  std::array<float, kFourierMaxExpanded + 1> coef_a{};  // times 2/V
  std::array<float, kFourierMaxExpanded + 1> coef_b{};
  // Largest h, smallest h, largest k, smallest k, largest l, smallest l.
  std::array<int, 6 + 1> index_range{};

  // Summation stage.
  std::array<float, 3 + 1> steps{};
  std::array<int, 3 + 1> points{};  // nx, ny, nz
  FourierRowLayout row_layout;
  float rmax = 0.0f;
  float rmin = 0.0f;
};

extern FourierWork g_fourier_work;

// The summation's working storage: the cosine table, the two partial-sum stores and the map
// itself (x fastest, then y, then z; map(ix, iy, iz) at MapIndex). Kept after the summation,
// unscaled, until the next run.
struct FourierSumWork {
  std::array<float, kFourierCosineEntries + 1> cosine{};
  std::array<float, kFourierFirstStore + 1> first_store{};
  std::array<float, kFourierSecondStore + 1> second_store{};
  std::array<float, kFourierMaxGrid * kFourierMaxGrid * kFourierMaxGrid> map{};
};

extern FourierSumWork g_fourier_sum_work;

// 0-based index of grid point (ix, iy, iz), each from 1, in FourierSumWork.map.
inline int MapIndex(int ix, int iy, int iz) {
  return (ix - 1) + kFourierMaxGrid * ((iy - 1) + kFourierMaxGrid * (iz - 1));
}

// Sets both instances to their initial values.
void ResetFourierWork();

// The files of a run. The map and the peak file are written through SafeFileWriter (a
// temporary file renamed over the old one when complete); the reflection file is read during
// the reflection stage only. The pointers are set by ComputeFourierSynthesis (or by a test)
// for the time the file is open, and null otherwise.
struct FourierRunFiles {
  std::string map_path;   // native path of the map file
  std::string peak_path;  // native path of the peak file
  SafeFileWriter* map_file = nullptr;
  SafeFileWriter* peak_file = nullptr;
  std::istream* reflection_file = nullptr;
  int reflection_line = 0;  // lines read from the reflection file
};

extern FourierRunFiles g_fourier_files;

// Appends one line (LF added) to the open map file. False when no map file is open or the
// write failed.
bool AppendMapLine(std::string_view line);

// The start of the console line of a map file that could not be written.
inline constexpr std::string_view kMapWriteError = " Error writing Fourier plot file";
// The console line of a failed write of the open map file, naming it and the reason:
// " Error writing Fourier plot file /home/u/%quartz.plo: No space left on device".
std::string MapFileFailureLine();

}  // namespace torval
