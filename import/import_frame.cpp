#include "import/import_frame.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "import/import_text_file.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"
#include "records/text_utils.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symbol_interpreter.h"
#include "project/project.h"

namespace torval {

bool OpenImportFile(int n, std::string_view path, std::string_view open_error, ImportTextFile& file) {
  if (n < 1 || n > kMaxPhases) {
    WriteConsoleLine(open_error);
    return false;
  }
  const std::string native = NativePath(path);
  std::string why;
  if (!file.Open(path)) {
    why = WholeFileFailure(native, ImportTextFile::kMaxBytes, "a structure file");
  } else if (file.Empty()) {
    why = "it is empty";
  }
  if (why.empty()) return true;
  file.Close();
  WriteConsoleLine(std::string(open_error) + " " + NameInFolderText(native) + ": " + why);
  return false;
}

namespace {

// Atoms ImportAtomRoom refused since the program started.
int g_refused_atoms = 0;

// Files ImportCellFitsGroup refused since the program started: read, but their cell does not fit
// their space group.
int g_cell_misfits = 0;

}  // namespace

std::string ImportPhaseFailure(const std::function<int()>& import, int n, std::string_view file, std::string_view kind) {
  std::vector<std::string> lines;
  int status = 0;
  const int refused_before = g_refused_atoms;
  const int misfits_before = g_cell_misfits;
  {
    ConsoleRecorder recorder;
    status = import();
    lines = recorder.Lines();
  }
  const bool cut = g_refused_atoms != refused_before;
  const int atoms = n >= 1 && n <= kMaxPhases ? g_phase_table.atom_count[static_cast<std::size_t>(n)] : 0;
  if (status == 0 && atoms > 0 && !cut) return {};
  std::string text(file);
  if (status != 0 && g_cell_misfits != misfits_before) {
    // The file was read: what it gives does not hold together.
    text += " gives a cell that does not fit its space group.";
  } else if (status != 0) {
    text += " cannot be read as " + std::string(kind) + ".";
  } else if (cut) {
    text += " holds more atoms than the atom list has room for.";
  } else {
    text += " holds no atoms that can be read as " + std::string(kind) + ".";
  }
  for (const std::string& line : lines) {
    // A status line ("* " and its time) repeats in the notes what the box says.
    if (line.rfind("* ", 0) != 0) text += "\n" + line;
  }
  return text;
}

int ImportAtomOffset(int n) {
  if (n <= 1) return 0;
  const int phases = std::clamp(g_job_control.phase_count, 0, kMaxPhases);
  int total = 0;
  for (int p = 1; p <= phases; ++p) {
    const int count = g_phase_table.atom_count[static_cast<std::size_t>(p)];
    if (count > 0 && count <= kMaxAtoms) total += count;
  }
  return std::min(total, kMaxAtoms);
}

bool ImportAtomRoom(int index) {
  if (index >= 1 && index <= kMaxAtoms) return true;
  static const Layout refused("(' Too many atoms: the atom list holds',I4,', further atoms are not read')");
  ++g_refused_atoms;
  WriteConsoleLine(FormatFields(refused, {kMaxAtoms}));
  return false;
}

std::array<float, 3> ImportReciprocalLengths(const std::array<float, 7>& cell) {
  std::array<float, 6> direct{};
  std::array<float, 6> reciprocal{};
  for (std::size_t i = 0; i < 6; ++i) direct[i] = cell[i + 1];
  int cell_status = 0;
  ComputeReciprocalCell(direct, reciprocal, &cell_status);
  if (cell_status != 0) {
    WriteConsoleLine(" Invalid unit cell: anisotropic displacement parameters set to 0");
  }
  return {reciprocal[0], reciprocal[1], reciprocal[2]};
}

std::string ImportNumberText(double value, int digits) {
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, digits);
  return std::string(text.data(), end.ptr);
}

std::string ImportCellFault(const std::array<float, 7>& cell) {
  bool usable = true;
  for (std::size_t i = 1; i <= 6; ++i) usable = usable && std::isfinite(cell[i]);
  for (std::size_t i = 1; i <= 3; ++i) usable = usable && cell[i] > 0.0f;
  for (std::size_t i = 4; i <= 6; ++i) usable = usable && cell[i] > 0.0f && cell[i] < 180.0f;
  if (usable) {
    std::array<float, 6> direct{};
    std::array<float, 6> reciprocal{};
    for (std::size_t i = 0; i < 6; ++i) direct[i] = cell[i + 1];
    int status = 0;
    ComputeReciprocalCell(direct, reciprocal, &status);
    // Squares of the lengths and of the reciprocal lengths make the metrics.
    const auto square_held = [](float v) {
      const float s = v * v;
      return std::isfinite(s) && s >= std::numeric_limits<float>::min();
    };
    usable = status == 0;
    for (std::size_t i = 0; i < 3; ++i) usable = usable && square_held(direct[i]) && square_held(reciprocal[i]);
  }
  if (usable) return {};
  return "The cell " + ImportCellText(cell) + " has no metric";
}

std::string ImportCellText(const std::array<float, 7>& cell) {
  static constexpr std::array<const char*, 6> kNames{"a", "b", "c", "alpha", "beta", "gamma"};
  std::string text;
  for (std::size_t i = 0; i < 6; ++i) {
    text += std::string(i == 0 ? "" : ", ") + kNames[i] + " = " + ImportNumberText(cell[i + 1]);
  }
  return text;
}

namespace {

using Matrix = std::array<std::array<int, 3>, 3>;

int Determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The axis of a proper rotation of order n: the sum of its powers applied to a vector in no
// special direction.
std::array<int, 3> Axis(const Matrix& m, int n) {
  const std::array<int, 3> start{1, 3, 7};
  std::array<int, 3> sum{};
  std::array<int, 3> v = start;
  for (int k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < 3; ++i) sum[i] += v[i];
    std::array<int, 3> next{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) next[i] += m[i][j] * v[j];
    }
    v = next;
  }
  return sum;
}

// The basis vector (0 a, 1 b, 2 c) an axis runs along; -1 for any other direction.
int AlongBasis(const std::array<int, 3>& axis) {
  int along = -1;
  for (int i = 0; i < 3; ++i) {
    if (axis[static_cast<std::size_t>(i)] == 0) continue;
    if (along >= 0) return -1;
    along = i;
  }
  return along;
}

}  // namespace

std::string ImportCellMisfit(const std::array<float, 7>& cell, const OperatorTable& ops, int count) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  const double a = cell[1], b = cell[2], c = cell[3];
  const double ca = std::cos(cell[4] * kDegree), cb = std::cos(cell[5] * kDegree), cg = std::cos(cell[6] * kDegree);
  const std::array<std::array<double, 3>, 3> g{{{a * a, a * b * cg, a * c * cb},
                                                {a * b * cg, b * b, b * c * ca},
                                                {a * c * cb, b * c * ca, c * c}}};
  bool fits = true;
  int twofold = 0, threefold = 0, fourfold = 0, sixfold = 0;
  int two_axis = -1, high_axis = -1;
  bool high_along_basis = true;
  // Each proper rotation counts once: the copies a centring adds, and a rotation and its
  // product with the inversion, are one.
  std::vector<Matrix> counted;
  for (int n = 1; n <= count; ++n) {
    const auto& row = ops[static_cast<std::size_t>(n)];
    Matrix r{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) r[i][j] = static_cast<int>(std::lround(row[4 * i + j + 1]));
    }
    // The metric a rotation keeps: R^T G R = G, to within 2e-3 of the lengths' product (a
    // length to 1 part in 1000, an angle near 90 degrees to about 0.1 degree), what the
    // rounding of the values in real files leaves.
    for (std::size_t i = 0; i < 3 && fits; ++i) {
      for (std::size_t j = 0; j < 3 && fits; ++j) {
        double m = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
          for (std::size_t l = 0; l < 3; ++l) m += r[k][i] * g[k][l] * r[l][j];
        }
        fits = std::fabs(m - g[i][j]) <= 2e-3 * std::sqrt(g[i][i] * g[j][j]);
      }
    }
    // The crystal system, from the proper rotations: order from the trace.
    if (Determinant(r) < 0) {
      for (auto& line : r) {
        for (int& v : line) v = -v;
      }
    }
    if (std::find(counted.begin(), counted.end(), r) != counted.end()) continue;
    counted.push_back(r);
    const int trace = r[0][0] + r[1][1] + r[2][2];
    const int order = trace == -1 ? 2 : trace == 0 ? 3 : trace == 1 ? 4 : trace == 2 ? 6 : 1;
    if (order == 1) continue;
    const int along = AlongBasis(Axis(r, order));
    if (order == 2) {
      ++twofold;
      two_axis = along;
    } else {
      threefold += order == 3 ? 1 : 0;
      fourfold += order == 4 ? 1 : 0;
      sixfold += order == 6 ? 1 : 0;
      high_axis = along;
      high_along_basis = high_along_basis && along >= 0;
    }
  }
  if (fits || !std::isfinite(g[0][0] + g[1][1] + g[2][2])) return {};
  static constexpr std::array<const char*, 3> kLength{"a", "b", "c"};
  static constexpr std::array<const char*, 3> kAngle{"alpha", "beta", "gamma"};
  const auto others = [](int u) {
    const std::size_t p = u == 0 ? 1 : 0;
    const std::size_t q = u == 2 ? 1 : 2;
    return std::array<std::size_t, 2>{p, q};
  };
  std::string need;
  if (threefold >= 8) {
    need = "a cubic cell needs a = b = c and alpha = beta = gamma = 90";
  } else if (fourfold > 0 && high_axis >= 0) {
    const auto [p, q] = others(high_axis);
    need = std::string("a tetragonal cell needs ") + kLength[p] + " = " + kLength[q] + " and alpha = beta = gamma = 90";
  } else if ((threefold > 0 || sixfold > 0) && high_along_basis && high_axis >= 0) {
    const auto [p, q] = others(high_axis);
    need = std::string("a trigonal or hexagonal cell needs ") + kLength[p] + " = " + kLength[q] + ", " +
           kAngle[p] + " = " + kAngle[q] + " = 90 and " + kAngle[static_cast<std::size_t>(high_axis)] + " = 120";
  } else if (threefold > 0) {
    need = "a trigonal cell on rhombohedral axes needs a = b = c and alpha = beta = gamma";
  } else if (twofold >= 3) {
    need = "an orthorhombic cell needs alpha = beta = gamma = 90";
  } else if (twofold > 0 && two_axis >= 0) {
    // The angles at the unique axis are those not named after it.
    const auto [p, q] = others(two_axis);
    need = std::string("a monoclinic cell with unique axis ") + kLength[static_cast<std::size_t>(two_axis)] +
           " needs " + kAngle[p] + " = " + kAngle[q] + " = 90";
  } else {
    need = "the cell does not keep the group's symmetry";
  }
  return need;
}

namespace {

// Whether the symbol interpreter refuses `symbol` (a character it does not take, or a symbol it
// rejects), which it tells without the library's console lines.
bool InterpreterRefuses(const SymbolText& symbol) {
  SymbolText probe = symbol;
  int status = 0;
  ParseSpaceGroupSymbol(probe, status);
  return status == kSymbolBadCharacter || status == kSymbolRejected;
}

// The cell that keeps the symmetry of the group whose operators are 1..count of `ops` nearest
// to `cell`: lengths that a rotation of the group takes onto each other (a and b of a
// tetragonal or hexagonal cell, all three of a cubic one) take their mean, and the angles are
// those of the metric averaged over the group's rotations, (1/N) sum R^T G R, which every
// rotation keeps (90 and 120 degrees where the group fixes them). True when each value of
// `cell` lies within 3 of its e.s.d.s (`esd`) of that cell's, 3 e.s.d.s included, a value
// without an e.s.d. within the rounding ImportCellMisfit allows (a length to 1 part in 1000, an
// angle to 0.06 degree), and at least one e.s.d. is given. The values are those the file
// writes, in double precision: a difference of exactly 3 e.s.d.s in the digits is within, so
// the rounding of the digits to binary is allowed for.
bool CellWithinEsdsOfGroup(const std::array<double, 7>& cell, const std::array<double, 7>& esd,
                           const OperatorTable& ops, int count, std::array<float, 7>& constrained) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  bool any_esd = false;
  for (std::size_t i = 1; i <= 6; ++i) any_esd = any_esd || (std::isfinite(esd[i]) && esd[i] > 0.0);
  if (!any_esd || count <= 0) return false;
  const double a = cell[1], b = cell[2], c = cell[3];
  const double ca = std::cos(cell[4] * kDegree), cb = std::cos(cell[5] * kDegree), cg = std::cos(cell[6] * kDegree);
  const std::array<std::array<double, 3>, 3> g{{{a * a, a * b * cg, a * c * cb},
                                                {a * b * cg, b * b, b * c * ca},
                                                {a * c * cb, b * c * ca, c * c}}};
  std::array<std::array<double, 3>, 3> mean{};
  for (int n = 1; n <= count; ++n) {
    const auto& row = ops[static_cast<std::size_t>(n)];
    Matrix r{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) r[i][j] = static_cast<int>(std::lround(row[4 * i + j + 1]));
    }
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        double m = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
          for (std::size_t l = 0; l < 3; ++l) m += r[k][i] * g[k][l] * r[l][j];
        }
        mean[i][j] += m / count;
      }
    }
  }
  const double la = std::sqrt(mean[0][0]), lb = std::sqrt(mean[1][1]), lc = std::sqrt(mean[2][2]);
  // The lengths a rotation ties: its column i is plus or minus basis vector j.
  std::array<int, 3> tie{0, 1, 2};
  const auto root = [&tie](int i) {
    while (tie[static_cast<std::size_t>(i)] != i) i = tie[static_cast<std::size_t>(i)];
    return i;
  };
  for (int n = 1; n <= count; ++n) {
    const auto& row = ops[static_cast<std::size_t>(n)];
    for (std::size_t i = 0; i < 3; ++i) {
      int along = -1;
      int nonzero = 0;
      for (std::size_t j = 0; j < 3; ++j) {
        if (std::lround(row[4 * j + i + 1]) == 0) continue;
        ++nonzero;
        along = static_cast<int>(j);
      }
      if (nonzero == 1) tie[static_cast<std::size_t>(root(along))] = root(static_cast<int>(i));
    }
  }
  std::array<double, 3> lengths{};
  for (int i = 0; i < 3; ++i) {
    double sum = 0.0;
    int members = 0;
    for (int j = 0; j < 3; ++j) {
      if (root(j) != root(i)) continue;
      sum += cell[static_cast<std::size_t>(j) + 1];
      ++members;
    }
    lengths[static_cast<std::size_t>(i)] = sum / members;
  }
  const std::array<double, 6> values{lengths[0], lengths[1], lengths[2], std::acos(mean[1][2] / (lb * lc)) / kDegree,
                                     std::acos(mean[0][2] / (la * lc)) / kDegree,
                                     std::acos(mean[0][1] / (la * lb)) / kDegree};
  constrained = {};
  for (std::size_t i = 1; i <= 6; ++i) {
    // Angles of the lattices come out to rounding of 90, 120 or 60 degrees: they are given whole.
    double v = values[i - 1];
    if (i >= 4 && std::fabs(v - std::round(v)) < 1e-6) v = std::round(v);
    if (!std::isfinite(v)) return false;
    constrained[i] = static_cast<float>(v);
    const double off = std::fabs(cell[i] - v);
    const bool with_esd = std::isfinite(esd[i]) && esd[i] > 0.0;
    const double allowed = with_esd ? 3.0 * esd[i] : (i <= 3 ? 1e-3 * v : 0.06);
    // The digits of the file, read into binary, are off by a few units of a double's last
    // place; differences that small do not count against the e.s.d.s.
    const double rounding = 16.0 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(cell[i]), std::fabs(v));
    if (off > allowed + rounding) return false;
  }
  return true;
}

}  // namespace

bool ImportCellFitsGroup(int n, const ImportTypedCell* typed) {
  const auto s = static_cast<std::size_t>(n);
  SymbolText symbol = g_phase_table.space_group[s];
  // A symbol the library does not read gives no group to hold the cell against (and the
  // library would say so on the console, as the phase editor will).
  if (InterpreterRefuses(symbol)) return true;
  int count = 0;
  OperatorTable ops{};
  BuildSpaceGroupOperators(symbol, count, ops);
  const std::string need = ImportCellMisfit(g_phase_table.cell[s], ops, count);
  if (need.empty()) return true;
  // The symbol as the slot holds it, without the blanks before it.
  std::string written(g_phase_table.space_group[s].Trimmed());
  written.erase(0, written.find_first_not_of(' '));
  ImportTypedCell values;
  if (typed != nullptr) {
    values = *typed;
  } else {
    for (std::size_t i = 1; i <= 6; ++i) {
      values.cell[i] = g_phase_table.cell[s][i];
      values.esd[i] = g_phase_table.cell_esd[s][i];
    }
  }
  std::array<float, 7> constrained{};
  if (CellWithinEsdsOfGroup(values.cell, values.esd, ops, count, constrained)) {
    WriteConsoleLine(" The cell " + ImportCellText(g_phase_table.cell[s]) + " does not keep the symmetry of space group " +
                     written + " (" + need + "), but each value lies within 3 e.s.d.s of it: the cell " +
                     ImportCellText(constrained) + " is taken");
    for (std::size_t i = 1; i <= 6; ++i) g_phase_table.cell[s][i] = constrained[i];
    return true;
  }
  WriteConsoleLine(" The cell " + ImportCellText(g_phase_table.cell[s]) + " does not fit space group " + written +
                   " (" + need + "): the file is not imported");
  ++g_cell_misfits;
  return false;
}

bool ImportGroupAngles(std::array<float, 7>& cell, const std::array<bool, 7>& given, const OperatorTable& ops,
                       int count) {
  // Angle k (alpha 0, beta 1, gamma 2) lies between the two axes other than axis k. A rotation
  // whose columns are each plus or minus a basis vector takes the angle between axes p and q
  // to the angle between their images: the two are tied.
  std::array<int, 3> tie{0, 1, 2};
  const auto root = [&tie](int k) {
    while (tie[static_cast<std::size_t>(k)] != k) k = tie[static_cast<std::size_t>(k)];
    return k;
  };
  int hexagonal_axis = -1;
  for (int n = 1; n <= count; ++n) {
    const auto& row = ops[static_cast<std::size_t>(n)];
    Matrix r{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) r[i][j] = static_cast<int>(std::lround(row[4 * i + j + 1]));
    }
    if (Determinant(r) < 0) {
      for (auto& line : r) {
        for (int& v : line) v = -v;
      }
    }
    const int trace = r[0][0] + r[1][1] + r[2][2];
    const int order = trace == 0 ? 3 : trace == 2 ? 6 : 0;
    if (order > 0 && hexagonal_axis < 0) hexagonal_axis = AlongBasis(Axis(r, order));
    // Column i of the rotation is plus or minus basis vector image[i], or the rotation ties none.
    std::array<int, 3> image{};
    bool permutes = true;
    for (std::size_t i = 0; i < 3; ++i) {
      int nonzero = 0;
      for (std::size_t j = 0; j < 3; ++j) {
        if (r[j][i] == 0) continue;
        ++nonzero;
        image[i] = static_cast<int>(j);
      }
      permutes = permutes && nonzero == 1;
    }
    if (!permutes) continue;
    for (int k = 0; k < 3; ++k) {
      // Axis k's image is the axis of the angle the angle at axis k goes to.
      tie[static_cast<std::size_t>(root(k))] = root(image[static_cast<std::size_t>(k)]);
    }
  }
  bool other_than_90 = false;
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) + 4;
    if (given[at]) continue;
    float value = k == hexagonal_axis ? 120.0f : 90.0f;
    for (int j = 0; j < 3 && k != hexagonal_axis; ++j) {
      if (given[static_cast<std::size_t>(j) + 4] && root(j) == root(k)) {
        value = cell[static_cast<std::size_t>(j) + 4];
        break;
      }
    }
    cell[at] = value;
    other_than_90 = other_than_90 || value != 90.0f;
  }
  return other_than_90;
}

namespace {

// The rank of `rows` (each of six numbers), by elimination with the largest pivot; a value
// within 1e-9 of the largest in magnitude counts as 0 (the rows are sums of integers).
int RankOfRows(std::vector<std::array<double, 6>> rows) {
  double largest = 0.0;
  for (const auto& row : rows) {
    for (const double v : row) largest = std::max(largest, std::fabs(v));
  }
  const double zero = 1e-9 * std::max(largest, 1.0);
  int rank = 0;
  for (std::size_t column = 0; column < 6 && rank < static_cast<int>(rows.size()); ++column) {
    const auto r = static_cast<std::size_t>(rank);
    std::size_t pivot = r;
    for (std::size_t i = r + 1; i < rows.size(); ++i) {
      if (std::fabs(rows[i][column]) > std::fabs(rows[pivot][column])) pivot = i;
    }
    if (std::fabs(rows[pivot][column]) <= zero) continue;
    std::swap(rows[r], rows[pivot]);
    for (std::size_t i = r + 1; i < rows.size(); ++i) {
      const double factor = rows[i][column] / rows[r][column];
      for (std::size_t j = column; j < 6; ++j) rows[i][j] -= factor * rows[r][j];
    }
    ++rank;
  }
  return rank;
}

}  // namespace

std::array<bool, 7> ImportAnglesLeftFree(const std::array<bool, 7>& given, const OperatorTable& ops, int count) {
  // A metric as six entries: g11, g22, g33, then g23, g13 and g12, which hold the cosines of
  // alpha, beta and gamma.
  static constexpr std::array<std::array<std::size_t, 2>, 6> kEntry{{{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}};
  // The metrics the rotations keep are spanned by kept[m], the sum over the rotations R of
  // R^T E R for E the metric of entry m alone; without operators every metric is kept.
  std::array<std::array<double, 6>, 6> kept{};
  for (std::size_t m = 0; m < 6; ++m) {
    if (count <= 0) kept[m][m] = 1.0;
    std::array<std::array<double, 3>, 3> unit{};
    unit[kEntry[m][0]][kEntry[m][1]] = 1.0;
    unit[kEntry[m][1]][kEntry[m][0]] = 1.0;
    for (int n = 1; n <= count; ++n) {
      const auto& row = ops[static_cast<std::size_t>(n)];
      const auto r = [&row](std::size_t i, std::size_t j) { return static_cast<double>(std::lround(row[4 * i + j + 1])); };
      for (std::size_t e = 0; e < 6; ++e) {
        const auto [i, j] = kEntry[e];
        double sum = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
          for (std::size_t l = 0; l < 3; ++l) sum += r(k, i) * unit[k][l] * r(l, j);
        }
        kept[m][e] += sum;
      }
    }
  }
  // Entry e over the metrics kept: a combination of the entries known (the lengths and the
  // angles given) exactly when it adds nothing to their rank.
  const auto entry_row = [&kept](std::size_t e) {
    std::array<double, 6> row{};
    for (std::size_t m = 0; m < 6; ++m) row[m] = kept[m][e];
    return row;
  };
  std::vector<std::array<double, 6>> known;
  for (std::size_t e = 0; e < 6; ++e) {
    if (e < 3 || given[e + 1]) known.push_back(entry_row(e));
  }
  const int known_rank = RankOfRows(known);
  std::array<bool, 7> free{};
  for (std::size_t e = 3; e < 6; ++e) {
    if (given[e + 1]) continue;
    std::vector<std::array<double, 6>> with = known;
    with.push_back(entry_row(e));
    free[e + 1] = RankOfRows(with) > known_rank;
  }
  return free;
}

bool ImportSymbolBuilds(const SymbolText& symbol) {
  // A symbol the interpreter refuses is told without the library's console lines.
  if (InterpreterRefuses(symbol)) return false;
  SymbolText probe = symbol;
  int count = 0;
  OperatorTable ops;
  BuildSpaceGroupOperators(probe, count, ops);
  return count >= 1;
}

void ImportSharesToSites(int n, int offset, int last, const std::vector<bool>& full_site, std::string_view name) {
  if (last <= offset || n < 1 || n > kMaxPhases) return;
  const auto take_at_most_full_site = [name](int i, float share, int order) {
    auto& p = g_atom_list.params[static_cast<std::size_t>(i)];
    // Above 1 by more than the rounding of a share written to four places.
    if (!(p[4] > 1.001f)) return;
    WriteConsoleLine(" Atom " + g_atom_list.label[static_cast<std::size_t>(i)].Str() + ": " + std::string(name) + " " +
                     ImportNumberText(share) + " on a site of symmetry order " + std::to_string(order) +
                     " is occupancy " + ImportNumberText(p[4]) + ", more than the full site: occupancy 1 taken");
    p[4] = 1.0f;
  };
  const auto s = static_cast<std::size_t>(n);
  OperatorTable operators;
  int count = 0;
  SymbolText symbol = g_phase_table.space_group[s];
  BuildSpaceGroupOperators(symbol, count, operators);
  if (count < 1) {
    WriteConsoleLine(" Occupancies kept as the " + std::string(name) + " of the file: no symmetry for " +
                     std::string(g_phase_table.space_group[s].Trimmed()));
    for (int i = offset + 1; i <= last; ++i) {
      take_at_most_full_site(i, g_atom_list.params[static_cast<std::size_t>(i)][4], 1);
    }
    return;
  }
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[s]);
  for (int i = offset + 1; i <= last; ++i) {
    auto& p = g_atom_list.params[static_cast<std::size_t>(i)];
    const float share = p[4];
    const auto k = static_cast<std::size_t>(i - offset - 1);
    int order = 1;
    if (!(k < full_site.size() && full_site[k])) {
      order = std::max(1, SiteSymmetryCount(p[1], p[2], p[3], operators, count, metric));
      p[4] *= static_cast<float>(order);
    }
    take_at_most_full_site(i, share, order);
  }
}

struct ImportRollback::Saved {
  PhaseTable phases = g_phase_table;
  AtomList atoms = g_atom_list;
  TitleText title = g_project_files.title;
  float alpha1 = g_project_controls.alpha1;
  float alpha2 = g_project_controls.alpha2;
  float alpha_ratio = g_project_controls.alpha_ratio;
  int phase_count = g_job_control.phase_count;
};

ImportRollback::ImportRollback() : saved_(std::make_unique<Saved>()) {}

ImportRollback::~ImportRollback() {
  if (keep_) return;
  const Saved* saved = saved_.get();
  g_phase_table = saved->phases;
  g_atom_list = saved->atoms;
  g_project_files.title = saved->title;
  g_project_controls.alpha1 = saved->alpha1;
  g_project_controls.alpha2 = saved->alpha2;
  g_project_controls.alpha_ratio = saved->alpha_ratio;
  g_job_control.phase_count = saved->phase_count;
}

void ShowImportProgress(std::string_view caption, std::string_view text) {
  if (g_project_files.debug_mode != 1) return;
  static const Layout layout("(1X,A,': ',A)");
  WriteConsoleLine(FormatFields(layout, {TrimRight(caption), TrimRight(text)}));
}

namespace {

constexpr int kMaxCompactLength = 20;

// The symbol's characters upper-cased, 1-based, blank beyond its length; and the result built
// field by field.
class CompactSymbol {
 public:
  explicit CompactSymbol(std::string_view text) {
    w_.fill(' ');
    n_ = static_cast<int>(text.size());
    for (int i = 1; i <= n_; ++i) {
      char c = text[static_cast<std::size_t>(i - 1)];
      UpperCaseChar(c);
      w_[static_cast<std::size_t>(i)] = c;
      if (c == '/') slash_ = true;
    }
    result_.assign(1, w_[1]);
  }

  char At(int i) const { return i >= 1 && i < static_cast<int>(w_.size()) ? w_[static_cast<std::size_t>(i)] : ' '; }
  int Length() const { return n_; }
  bool HasSlash() const { return slash_; }
  bool HasMinus() const { return minus_; }
  void SetMinus() { minus_ = true; }
  void NewField(char c) {
    result_ += ' ';
    result_ += c;
  }
  void Join(char c) { result_ += c; }
  void SetWhole(std::string_view text) { result_.assign(text); }
  const std::string& Result() const { return result_; }

 private:
  std::array<char, kMaxCompactLength + 8> w_{};
  int n_ = 0;
  bool slash_ = false;
  bool minus_ = false;
  std::string result_;
};

bool IsLatticeLetter(char c) { return std::string_view("PABCFIR").find(c) != std::string_view::npos; }

// Two fields of one character each from position q on; a "1" directly after a field's
// character joins that field when `screw` is set.
void TwoFields(CompactSymbol& s, int q, bool screw) {
  for (int k = 0; k < 2; ++k) {
    s.NewField(s.At(q));
    if (screw && s.At(q + 1) == '1') {
      s.Join('1');
      ++q;
    }
    ++q;
  }
}

void ConvertTwo(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  if (s.At(p + 1) == '1') {
    s.Join('1');
    ++p;
    if (p >= n) return;
  }
  const int q = p + 1;
  if (s.At(q) == '3') {
    s.NewField('3');
  } else if (s.At(q) == '/') {
    s.Join('/');
    s.Join(s.At(q + 1));
  } else {
    TwoFields(s, q, true);
  }
}

void ConvertLetter(CompactSymbol& s, int p) {
  if (p >= s.Length()) return;
  TwoFields(s, p + 1, true);
}

void ConvertMirrorLetter(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  int q = p + 1;
  if (s.At(q) == '-') ++q;
  if (s.At(q) == '3') {
    s.NewField('3');
    if (q < n) s.NewField(s.At(q + 1));
    return;
  }
  TwoFields(s, q, true);
}

void ConvertThree(CompactSymbol& s, int p, char lattice) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  if (lattice == 'R') {
    s.NewField(d);
    return;
  }
  if ((d == '1' || d == '2') && n == 3) {
    s.Join(d);
    return;
  }
  if ((d == '1' || d == '2') && n == 5 && !s.HasMinus()) {
    s.Join(d);
    ++p;
  }
  TwoFields(s, p + 1, false);
}

void ConvertFour(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  const auto next_are = [&s](int from, std::string_view chars) {
    for (std::size_t k = 0; k < chars.size(); ++k) {
      if (s.At(from + static_cast<int>(k)) != chars[k]) return false;
    }
    return true;
  };
  if (s.HasSlash()) {
    if (d == '1' || d == '2') {
      s.Join(d);
      ++p;
    }
    s.Join(s.At(p + 1));
    s.Join(s.At(p + 2));
    p += 2;
    if (p < n) TwoFields(s, p + 1, false);
    return;
  }
  if (s.HasMinus()) {
    if (d == '3') {
      s.NewField('3');
      s.NewField(s.At(p + 2));
    } else {
      TwoFields(s, p + 1, true);
    }
    return;
  }
  if (d == '1' || d == '2' || d == '3') {
    if (next_are(p + 2, "32")) {
      s.Join(d);
      s.NewField('3');
      s.NewField('2');
    } else if (n == 3) {
      s.Join(d);
    } else if (d == '3') {
      if (next_are(p + 2, "212")) {
        s.Join('3');
        s.NewField('2');
        s.Join('1');
        s.NewField('2');
      } else if (next_are(p + 2, "22")) {
        s.Join('3');
        s.NewField('2');
        s.NewField('2');
      } else {
        s.NewField('3');
        s.NewField(s.At(p + 2));
      }
    } else if (d == '1') {
      s.Join('1');
      TwoFields(s, p + 2, true);
    } else if (n == 4) {
      s.NewField('2');
      s.NewField('2');
    } else if (n == 6) {
      s.Join('2');
      s.NewField('2');
      s.Join('1');
      s.NewField('2');
    } else if (n == 5 && s.At(p + 2) == '1') {
      s.NewField('2');
      s.Join('1');
      s.NewField('2');
    } else {
      s.Join('2');
      TwoFields(s, p + 2, false);
    }
    return;
  }
  s.NewField(d);
  s.NewField(s.At(p + 2));
}

void ConvertSix(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  if (d == '1' || d == '3' || d == '4' || d == '5') {
    s.Join(d);
    ++p;
    if (p >= n) return;
  } else if (d == '2') {
    if (n == 5 && !s.HasMinus()) {
      s.SetWhole("P 62 2 2");
      return;
    }
    if (n == 3) {
      s.SetWhole("P 62");
      return;
    }
    s.NewField('2');
    ++p;
  }
  const int q = p + 1;
  if (s.At(q) == '/') {
    s.Join('/');
    s.Join(s.At(q + 1));
    if (q + 2 <= n) {
      s.NewField(s.At(q + 2));
      if (q + 3 <= n) s.NewField(s.At(q + 3));
    }
  } else {
    s.NewField(s.At(q));
    if (q + 1 <= n) s.NewField(s.At(q + 1));
  }
}

}  // namespace

void ConvertCompactSpaceGroupSymbol(std::span<char> symbol) {
  // 1. Brackets out, left-adjusted.
  std::size_t kept = 0;
  for (const char c : symbol) {
    if (c != '(' && c != ')') symbol[kept++] = c;
  }
  std::fill(symbol.begin() + static_cast<std::ptrdiff_t>(kept), symbol.end(), ' ');
  LeftAdjust(symbol);
  const std::string_view text(symbol.data(), symbol.size());
  const int n = TrimmedLength(text);
  if (n == 0 || n > kMaxCompactLength) return;

  // 2. Only symbols that begin with a lattice letter.
  CompactSymbol s(text.substr(0, static_cast<std::size_t>(n)));
  const char lattice = s.At(1);
  if (!IsLatticeLetter(lattice)) return;

  // 3.-12. The fields, from w2 on.
  int p = 2;
  if (s.At(2) == '1') {
    s.NewField('1');
  } else {
    bool go_on = true;
    if (s.At(2) == '-') {
      s.SetMinus();
      s.NewField('-');
      p = 3;
      if (s.At(3) == '1') {
        s.Join('1');
        go_on = false;
      }
    }
    const char c = s.At(p);
    if (go_on && std::string_view("2346BCMAND").find(c) != std::string_view::npos) {
      if (s.HasMinus()) {
        s.Join(c);
      } else {
        s.NewField(c);
      }
      switch (c) {
        case '2': ConvertTwo(s, p); break;
        case 'B':
        case 'C': ConvertLetter(s, p); break;
        case '3': ConvertThree(s, p, lattice); break;
        case '4': ConvertFour(s, p); break;
        case '6': ConvertSix(s, p); break;
        default: ConvertMirrorLetter(s, p); break;
      }
    }
  }
  std::fill(symbol.begin(), symbol.end(), ' ');
  const std::string& result = s.Result();
  std::copy_n(result.begin(), std::min(result.size(), symbol.size()), symbol.begin());
}

}  // namespace torval
