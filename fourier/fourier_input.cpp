// The input stage of a Fourier run: cell, marks, symmetry, options, limits and title from the
// working copy, and the head of the map file.

#include <array>
#include <cmath>
#include <string>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "fourier/map_file.h"
#include "records/cell_records.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "spacegroup/library_state.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"

namespace torval {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
// Limits and cell edges must fit the fixed fields of the map file (F10.4, F10.5).
constexpr float kLargestMapCoordinate = 9999.0f;

struct MapMark {
  LabelText label;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// A whole number from a real of the operator table, fraction cut off; 0 for a value that is
// not a small finite number.
int CutToInteger(float value) {
  if (!std::isfinite(value) || std::fabs(value) > 1.0e6f) return 0;
  return static_cast<int>(value);
}

// Fills operator n from its rotation (row i, column j) and translations.
void StoreOperator(int n, const float rotation[3][3], const float translation[3]) {
  FourierWork& w = g_fourier_work;
  auto& r = w.index_matrices[static_cast<std::size_t>(n)];
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) r[i][j] = CutToInteger(rotation[i - 1][j - 1]);
    w.shifts[static_cast<std::size_t>(n)][i] = CutToInteger(12.0f * translation[i - 1] + 0.1f);
  }
  // The upper-left block becomes the transpose of its inverse (changes only the hexagonal
  // operators; signed permutations are their own inverse transpose).
  int v = 0;
  if (r[1][1] + r[1][2] == 0) {
    v = r[1][1];
  } else if (r[2][1] + r[2][2] == 0) {
    v = r[2][1];
  } else {
    return;
  }
  if (v != 0) {
    if (r[1][1] + r[2][2] == 0) {
      std::swap(r[1][2], r[2][1]);
    } else {
      std::swap(r[1][1], r[2][2]);
    }
  }
}

bool ReadSymmetry() {
  FourierWork& w = g_fourier_work;
  RecordLine data;
  w.operator_count = 0;
  if (FindRecord("SPGR", data) == 1) {
    SymbolText symbol;
    symbol.AssignCut(data.View().substr(0, kSymbolWidth));
    NormalizeSpaceGroupSymbol(symbol);
    static OperatorTable table;
    int count = 0;
    BuildSpaceGroupOperators(symbol, count, table);
    if (count < 1 || count > kFourierMaxOperators) return false;
    for (int n = 1; n <= count; ++n) {
      const auto& op = table[static_cast<std::size_t>(n)];
      const float rotation[3][3] = {{op[1], op[2], op[3]}, {op[5], op[6], op[7]}, {op[9], op[10], op[11]}};
      const float translation[3] = {op[4], op[8], op[12]};
      StoreOperator(n, rotation, translation);
    }
    w.operator_count = count;
    return true;
  }
  FoundRecord found;
  while (FindRecord("SYMM", data, found) == 1) {
    if (w.operator_count == kFourierMaxOperators) {
      WriteConsoleLine(" More than 192 SYMM records. Program terminated");
      return false;
    }
    SymmetryRowValues numerator{}, denominator{}, xcoef{}, ycoef{}, zcoef{};
    // An operator with a piece that does not read or a number that is not finite is named there
    // and stops the map: a map of the other operators, or of what reads of this one, is another.
    if (ParseSymmetryOperator(data.View().substr(0, 70), numerator, denominator, xcoef, ycoef, zcoef) != 0) {
      WriteConsoleLine(" " + found.Text() + ": not a symmetry operator");
      WriteConsoleLine(" Invalid SYMM record. Program terminated");
      return false;
    }
    float rotation[3][3];
    float translation[3];
    for (int i = 0; i < 3; ++i) {
      rotation[i][0] = xcoef[static_cast<std::size_t>(i)];
      rotation[i][1] = ycoef[static_cast<std::size_t>(i)];
      rotation[i][2] = zcoef[static_cast<std::size_t>(i)];
      const float num = numerator[static_cast<std::size_t>(i)];
      const float den = denominator[static_cast<std::size_t>(i)];
      float t = num;
      if (den != 0.0f) {
        t = num / den;
        if (!std::isfinite(t)) t = 0.0f;
        if (t < 0.0f) t += std::ceil(-t);
      }
      translation[i] = t;
    }
    ++w.operator_count;
    StoreOperator(w.operator_count, rotation, translation);
  }
  if (w.operator_count == 0) {
    WriteConsoleLine(" Symmetry information missing. Program terminated");
    return false;
  }
  return true;
}

void ReadOptions() {
  FourierWork& w = g_fourier_work;
  static const Layout layout("(3I5,4F10.0)");
  int type = 6, positive = 500, negative = 0;
  float f000 = 2000.0f, stol_max = 2.0f, stol_min = 0.0f, sigma = -2.0f;
  RecordLine data;
  if (FindRecord("FORD", data) == 1) {
    int t = 0, p = 0, n = 0;
    float f = 0.0f, smax = 0.0f, smin = 0.0f, cut = 0.0f;
    if (ReadFields(data.View(), layout, {&t, &p, &n, &f, &smax, &smin, &cut}) && std::isfinite(f) &&
        std::isfinite(smax) && std::isfinite(smin) && std::isfinite(cut)) {
      type = t, positive = p, negative = n, f000 = f, stol_max = smax, stol_min = smin, sigma = cut;
    }
  }
  w.synthesis_type = type;
  w.scan_levels[1] = (positive < 0 || positive > 999) ? 0 : positive;
  w.scan_levels[2] = (negative < 0 || negative > 999) ? 0 : negative;
  w.f000 = f000;
  w.stol_max = stol_max;
  w.stol_min = stol_min;
  w.sigma_cut = sigma;
}

void ReadLimits() {
  FourierWork& w = g_fourier_work;
  static const Layout layout("(6F10.0)");
  w.limits = {0.0f, -0.04f, 1.04f, -0.04f, 1.04f, -0.04f, 1.04f};
  RecordLine data;
  if (FindRecord("FLIM", data) != 1) return;
  std::array<float, 6 + 1> read{};
  if (!ReadFields(data.View(), layout, {&read[1], &read[2], &read[3], &read[4], &read[5], &read[6]})) return;
  for (int i = 1; i <= 6; ++i) {
    if (!std::isfinite(read[i]) || std::fabs(read[i]) > kLargestMapCoordinate) {
      WriteConsoleLine(" FLIM limits out of range; default limits used");
      return;
    }
  }
  w.limits = read;
}

}  // namespace

void ReadFourierInput(int& status) {
  FourierWork& w = g_fourier_work;
  status = 1;
  RecordLine data;

  // Cell of phase 1, the angles kept as cosines.
  if (FindRecord("CELL", data) != 1) {
    WriteConsoleLine(" CELL record missing. Program terminated");
    return;
  }
  std::array<float, 6> cell{};
  const int cell_status = ReadCellRecord(data.View(), cell);
  for (int i = 1; i <= 3; ++i) w.cell[i] = cell[static_cast<std::size_t>(i - 1)];
  for (int i = 4; i <= 6; ++i) w.cell[i] = std::cos(cell[static_cast<std::size_t>(i - 1)] / kDegreesPerRadian);
  const float ca = w.cell[4], cb = w.cell[5], cg = w.cell[6];
  const float root = 1.0f + 2.0f * ca * cb * cg - ca * ca - cb * cb - cg * cg;
  w.cell_volume = root > 0.0f ? w.cell[1] * w.cell[2] * w.cell[3] * std::sqrt(root) : 0.0f;
  bool cell_ok = cell_status == 0 && std::isfinite(w.cell_volume) && w.cell_volume > 0.0f;
  for (int i = 1; i <= 3; ++i) cell_ok = cell_ok && w.cell[i] > 0.0f && w.cell[i] < kLargestMapCoordinate;
  if (!cell_ok) {
    WriteConsoleLine(" Invalid CELL record. Program terminated");
    return;
  }

  // Marks: PXYZ records until one does not read, at most 50.
  static std::array<MapMark, kFourierMaxMarks + 1> marks;
  static const Layout mark_layout("(A4,6X,3F10.0)");
  w.mark_count = 0;
  while (w.mark_count < kFourierMaxMarks && FindRecord("PXYZ", data) == 1) {
    MapMark& m = marks[static_cast<std::size_t>(w.mark_count + 1)];
    if (!ReadFields(data.View(), mark_layout, {&m.label, &m.x, &m.y, &m.z})) break;
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) break;
    ++w.mark_count;
  }

  if (!ReadSymmetry()) return;
  ReadOptions();
  ReadLimits();

  w.map_title.Clear();
  if (FindRecord("PTIT", data) == 1) w.map_title.AssignCut(data.View().substr(0, 12));

  bool written = AppendMapLine(FormatMapHeadLine(w.mark_count, w.cell));
  for (int i = 1; i <= w.mark_count; ++i) {
    const MapMark& m = marks[static_cast<std::size_t>(i)];
    written = AppendMapLine(FormatMapMarkLine(m.label, m.x, m.y, m.z)) && written;
  }
  written = AppendMapLine(FormatMapTitleLine(w.map_title.View())) && written;
  if (!written) {
    WriteConsoleLine(MapFileFailureLine());
    return;
  }
  status = 0;
}

}  // namespace torval
