#include "import/shelx_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/text_utils.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"
#include "project/project.h"

namespace torval {

namespace {

constexpr int kShelxLineWidth = 80;
constexpr int kShelxNameWidth = 4;
using ShelxLine = FixedText<kShelxLineWidth>;

constexpr float kEightPiSquared = 78.956835f;
constexpr float kTwoPiSquared = 19.739209f;

// Instruction names that are no atoms, as the first four characters of a line in lower case.
constexpr std::array<std::string_view, 67> kInstructionNames{
    "acta", "afix", "anis", "basf", "bind", "bloc", "bond", "bump", "cell", "cgls", "chiv", "conf", "conn", "damp",
    "defs", "delu", "dfix", "disp", "eadp", "end ", "eqiv", "exti", "exyz", "fend", "flat", "fmap", "frag", "free",
    "fvar", "grid", "hfix", "hklf", "isor", "l.s.", "latt", "laue", "list", "merg", "mole", "more", "move", "mpla",
    "omit", "part", "plan", "rem ", "resi", "rtab", "sadi", "same", "sfac", "shel", "simu", "size", "slim", "spec",
    "sump", "swat", "symm", "temp", "time", "titl", "twin", "unit", "wght", "wpdb", "zerr"};

// Reads lines from the current position to one whose first four characters, upper-cased,
// are `keyword`.
bool FindInstruction(ImportTextFile& file, std::string_view keyword, ShelxLine& line) {
  while (file.ReadLine(line.Span())) {
    char head[4] = {line[0], line[1], line[2], line[3]};
    UpperCaseKeyword(head);
    if (std::string_view(head, 4) == keyword) return true;
  }
  return false;
}

// Rewrites the line as a comma list of its numbers; false when no number remains.
bool NumbersOf(ShelxLine& line) { return NormalizeNumberList(line.Span()) == 0 && !line.IsBlank(); }

// How many numbers a line that NumbersOf rewrote holds.
int NumberCount(const ShelxLine& line) {
  const std::string_view list = TrimRight(line.View());
  return list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The 0-based column of the first word "in" of the line (a blank or the line's start or end on
// each side), or -1.
int FindWordIn(const ShelxLine& line) {
  for (int i = 0; i + 1 < kShelxLineWidth; ++i) {
    if (line[i] == 'i' && line[i + 1] == 'n' && (i == 0 || IsBlank(line[i - 1])) &&
        (i + 2 == kShelxLineWidth || IsBlank(line[i + 2]))) {
      return i;
    }
  }
  return -1;
}

// The console line after "why" when the file names no space group.
void SayPhaseIsP1(std::string_view why) {
  WriteConsoleLine(" " + std::string(why) +
                   ": the phase is P 1 with the SOF of the file as occupancies; set the space group in the phase editor");
}

// The title (slot 1 only) from the TITL line, and the space group of slot n from the symbol
// that follows the word "in" on that line; "P 1" without it.
void ReadTitleAndSpaceGroup(ImportTextFile& file, int n, ShelxLine& line) {
  const auto s = static_cast<std::size_t>(n);
  if (n == 1) g_project_files.title.Assign("SHELX data");
  g_phase_table.space_group[s].Assign("P 1");
  // The symmetry of LATT and SYMM is not read: without a symbol the phase stays P 1.
  if (!FindInstruction(file, "TITL", line)) {
    LogStatus("Title line not found");
    SayPhaseIsP1("The file has no TITL line to name a space group");
  } else {
    if (n == 1) g_project_files.title.AssignCut(line.View().substr(4, kTitleWidth));
    // The symbol is the rest of the line after the first word "in", its blanks dropped; the
    // letters "in" inside a word (mineral, olivine) are no such word.
    const int at = FindWordIn(line);
    bool named = false;
    if (at >= 0) {
      ShelxLine symbol;
      symbol.AssignCut(line.View().substr(static_cast<std::size_t>(at + 2)));
      std::replace(symbol.Span().begin(), symbol.Span().end(), '\t', ' ');
      RemoveBlanks(symbol.Span());
      ConvertCompactSpaceGroupSymbol(symbol.Span());
      if (!symbol.IsBlank()) {
        g_phase_table.space_group[s].AssignCut(symbol.View());
        named = true;
      }
    }
    if (!named) SayPhaseIsP1("The TITL line names no space group");
  }
  file.Rewind();
}

// The cell of slot n from the CELL line (a 10 Å cube without it) and, for slot 1, the
// wavelength in front of it (the copper doublet without it).
void ReadWavelengthAndCell(ImportTextFile& file, int n, ShelxLine& line) {
  auto& cell = g_phase_table.cell[static_cast<std::size_t>(n)];
  cell = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  if (n == 1) {
    g_project_controls.alpha1 = 1.54051f;
    g_project_controls.alpha2 = 1.54433f;
    g_project_controls.alpha_ratio = 0.5f;
  }
  if (!FindInstruction(file, "CELL", line)) {
    LogStatus("Unit cell not found");
  } else {
    for (int i = 0; i < 4; ++i) line[i] = ' ';
    LeftAdjust(line.Span());
    std::array<float, 7> v{};
    static const Layout kCellLayout("(7F15.0)");
    if (!NumbersOf(line) ||
        !ReadFields(line.View(), kCellLayout, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]})) {
      LogStatus("Unit cell not read");
    } else {
      for (std::size_t i = 1; i <= 6; ++i) cell[i] = v[i];
      if (n == 1) {
        g_project_controls.alpha1 = v[0];
        g_project_controls.alpha2 = v[0];
        g_project_controls.alpha_ratio = 1.0f;
      }
    }
  }
  file.Rewind();
}

// The elements of the SFAC types, 1-based, and how many are listed.
struct ShelxTypes {
  std::array<int, kMaxAtomTypes + 1> element{};
  int count = 0;
};

ShelxTypes ReadScatteringTypes(ImportTextFile& file, ShelxLine& line) {
  ShelxTypes types;
  if (!FindInstruction(file, "SFAC", line)) {
    LogStatus("Form factor types not found");
  } else {
    for (int i = 1; i <= kMaxAtomTypes; ++i) {
      ShelxLine word;
      word.AssignCut(line.View().substr(4));
      ExtractWord(i, word.Span());
      if (word.IsBlank()) break;
      if (word[1] != ' ') LowerCaseChar(word[1]);
      types.element[static_cast<std::size_t>(i)] = GetElementNumber(word.View().substr(0, 2));
      types.count = i;
    }
  }
  file.Rewind();
  return types;
}

// The free variables of the FVAR lines before END, in the order written (with the lines that
// continue one ending in "="): entry 0 is fv(1), the overall scale.
std::vector<float> ReadFreeVariables(ImportTextFile& file, ShelxLine& line) {
  std::vector<float> fv;
  bool continued = false;
  bool readable = true;
  while (readable && file.ReadLine(line.Span())) {
    if (!continued) {
      char head[4] = {line[0], line[1], line[2], line[3]};
      UpperCaseKeyword(head);
      const std::string_view name(head, 4);
      if (name.substr(0, 3) == "END") break;
      if (name != "FVAR") continue;
      for (int i = 0; i < 4; ++i) line[i] = ' ';
    }
    continued = FindSubstring(line.View(), "=") > 0;
    if (!NumbersOf(line)) continue;
    const std::string_view list = TrimRight(line.View());
    std::size_t from = 0;
    while (from <= list.size()) {
      const std::size_t comma = std::min(list.find(',', from), list.size());
      const std::string_view item = list.substr(from, comma - from);
      from = comma + 1;
      if (item.find_first_not_of(' ') == std::string_view::npos) continue;
      float value = 0.0f;
      if (!ParseRealField(item, 0, &value)) {
        // The values after it would take the wrong numbers.
        WriteConsoleLine(" Free variables not read from " + std::string(item) + " on");
        readable = false;
        break;
      }
      fv.push_back(value);
    }
  }
  file.Rewind();
  return fv;
}

// A value of an atom line or its continuation line as SHELX codes it, 10·m + p or −(10·m + p)
// with |p| ≤ 5, decoded: below 5 in size a plain value; m = 1 a fixed p (−p for a negative
// value); m ≥ 2 p·fv(m), or p·(1 − fv(m)) for a negative value. A free variable that the FVAR
// lines do not hold leaves p, and `missing` becomes its number (0 otherwise; at most INT_MAX).
float DecodeShelxValue(float value, const std::vector<float>& fv, int& missing) {
  missing = 0;
  const double size = std::fabs(static_cast<double>(value));
  if (!(size >= 5.0)) return value;
  const double m = std::floor(size / 10.0 + 0.5);
  const auto p = static_cast<float>(size - 10.0 * m);
  if (m == 1.0) return value > 0.0f ? p : -p;
  if (m > static_cast<double>(fv.size())) {
    constexpr double kLargest = std::numeric_limits<int>::max();
    missing = m < kLargest ? static_cast<int>(m) : std::numeric_limits<int>::max();
    return p;
  }
  const float f = fv[static_cast<std::size_t>(m) - 1];
  return value > 0.0f ? p * f : p * (1.0f - f);
}

// A parameter of an atom whose free variable is missing: atom-list entry, parameter number
// and the free variable, named on the console once the value is stored.
struct MissingFreeVariable {
  int atom = 0;
  int parameter = 0;
  int variable = 0;
};

// The direct metric of `cell` (g11, g22, g33, then g12, g13, g23 twice over), for the
// equivalent isotropic B.
std::array<float, 6> DoubledDirectMetric(const Reals1<6>& cell) {
  constexpr float kRadian = 57.29578f;
  return {cell[1] * cell[1],
          cell[2] * cell[2],
          cell[3] * cell[3],
          2.0f * cell[1] * cell[2] * std::cos(cell[6] / kRadian),
          2.0f * cell[1] * cell[3] * std::cos(cell[5] / kRadian),
          2.0f * cell[2] * cell[3] * std::cos(cell[4] / kRadian)};
}

// The equivalent isotropic B of an atom from its betas: (4/3) sum beta_ij g_ij.
float EquivalentB(const Reals1<kAtomParams>& p, const std::array<float, 6>& metric) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < 6; ++k) sum += p[k + 6] * metric[k];
  return 4.0f / 3.0f * sum;
}

// True for a line that holds no atom: a remark, a line that begins with a blank, or an
// instruction (`name` the first four characters in lower case).
bool IsNoAtomLine(std::string_view name) {
  return name.substr(0, 3) == "rem" || IsBlank(name[0]) ||
         std::find(kInstructionNames.begin(), kInstructionNames.end(), name) != kInstructionNames.end();
}

// The length of the line's first word, up to the first blank or tab.
int FirstWordLength(const ShelxLine& line) {
  int n = 0;
  while (n < kShelxLineWidth && !IsBlank(line[n])) ++n;
  return n;
}

// The console line that names a line left out, its control characters shown as blanks.
void ReportLineNotRead(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  WriteConsoleLine(" Atom line not read: " + std::string(TrimRight(text)));
}

// The atom lines up to "END" into atom-list entries offset + 1 on, with the continuation
// line of an anisotropic atom; returns the last entry filled. An atom line is its name (the
// first word, at most four characters) and numbers separated by any blanks; a line that does
// not read so is named on the console and left out.
int ReadAtoms(ImportTextFile& file, ShelxLine& line, int offset, const Reals1<6>& cell,
              const std::array<float, 3>& reciprocal, const ShelxTypes& types, const std::vector<float>& fv,
              std::vector<MissingFreeVariable>& missing) {
  AtomList& atoms = g_atom_list;
  const auto [as, bs, cs] = reciprocal;
  const std::array<float, 6> metric = DoubledDirectMetric(cell);
  // A negative U of a riding atom is that multiple of the Ueq of the last atom whose U was
  // given (the atom it rides on); this is its B.
  float parent_b = -1.0f;

  int index = offset;
  static const Layout kAtomLayout("(I5,6F10.0)");
  static const Layout kOneLineLayout("(I5,10F10.0)");
  static const Layout kContinuationLayout("(4F10.0)");
  while (file.ReadLine(line.Span())) {
    char head[4] = {line[0], line[1], line[2], line[3]};
    LowerCaseKeyword(head);
    const std::string_view name(head, 4);
    if (name.substr(0, 3) == "end") break;
    if (IsNoAtomLine(name)) continue;
    const ShelxLine as_read = line;
    const int length = FirstWordLength(line);
    if (length > kShelxNameWidth) {
      ReportLineNotRead(as_read.View());
      continue;
    }
    if (!ImportAtomRoom(index + 1)) break;
    ++index;
    const auto a = static_cast<std::size_t>(index);
    std::string label(line.View().substr(0, static_cast<std::size_t>(length)));
    for (char& c : label) LowerCaseChar(c);
    atoms.label[a].AssignCut(label);
    for (int i = 0; i < length; ++i) line[i] = ' ';
    const bool continued = FindSubstring(line.View(), "=") > 0;
    int k = 0;
    std::array<float, 10> v{};  // x, y, z, SOF, then U (or U11), U22, U33, U23, U13, U12
    if (!NumbersOf(line) || !ReadFields(line.View(), kAtomLayout, {&k, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})) {
      --index;
      ReportLineNotRead(as_read.View());
      continue;
    }
    // All six U on the atom line itself make the atom anisotropic, as a continued line does.
    const bool one_line = !continued && NumberCount(line) >= 11;
    if (one_line && !ReadFields(line.View(), kOneLineLayout,
                                {&k, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]})) {
      --index;
      ReportLineNotRead(as_read.View());
      continue;
    }
    const bool anisotropic = continued || one_line;
    atoms.atom_type[a] = (k >= 1 && k <= types.count) ? types.element[static_cast<std::size_t>(k)] : 1;
    // Every value carries the SHELX coding (11.0 is a fixed 1.0, 21.0 is fv(2)); the parameter
    // each becomes: the first U is B or b11.
    static constexpr std::array<int, 10> kParameter{1, 2, 3, 4, 6, 7, 8, 11, 10, 9};
    const auto decoded = [&](std::size_t i) {
      int variable = 0;
      const float value = DecodeShelxValue(v[i], fv, variable);
      if (variable > 0) missing.push_back({index, i == 4 && !anisotropic ? 5 : kParameter[i], variable});
      return value;
    };
    auto& p = atoms.params[a];
    p = {};
    for (std::size_t i = 0; i < 4; ++i) p[i + 1] = decoded(i);
    if (!anisotropic) {
      const float u = decoded(4);
      if (u >= 0.0f) {
        p[5] = kEightPiSquared * u;
        parent_b = p[5];
      } else if (parent_b >= 0.0f) {
        p[5] = -u * parent_b;
      } else {
        p[5] = 3.0f;
        WriteConsoleLine(" Riding atom " + atoms.label[a].Str() + " without an atom before it: B = 3.0");
      }
      continue;
    }
    // The continuation line: U33, U23, U13, U12.
    if (continued && (!file.ReadLine(line.Span()) || !NumbersOf(line) ||
                      !ReadFields(line.View(), kContinuationLayout, {&v[6], &v[7], &v[8], &v[9]}))) {
      WriteConsoleLine(" Continuation line of atom " + atoms.label[a].Str() + " not read: the atom lines end there");
      break;
    }
    std::array<float, 6> u{};  // U11, U22, U33, U23, U13, U12
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = decoded(i + 4);
    p[6] = kTwoPiSquared * u[0] * as * as;
    p[7] = kTwoPiSquared * u[1] * bs * bs;
    p[8] = kTwoPiSquared * u[2] * cs * cs;
    p[9] = kTwoPiSquared * u[5] * as * bs;
    p[10] = kTwoPiSquared * u[4] * as * cs;
    p[11] = kTwoPiSquared * u[3] * bs * cs;
    parent_b = EquivalentB(p, metric);
  }
  return index;
}

// The SOF of an atom is its share of the general position; the atom list holds the fraction
// of its site, which the engine divides by the site-symmetry count again. Atoms first to last
// of phase slot n get their SOF times that count, for the space group and cell of the slot.
void ScaleSharesToSites(int n, int first, int last) {
  if (first > last) return;
  const auto s = static_cast<std::size_t>(n);
  OperatorTable operators;
  int count = 0;
  SymbolText symbol = g_phase_table.space_group[s];
  BuildSpaceGroupOperators(symbol, count, operators);
  if (count < 1) {
    WriteConsoleLine(" Occupancies kept as the SOF of the file: no symmetry for " +
                     std::string(g_phase_table.space_group[s].Trimmed()));
    return;
  }
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[s]);
  for (int i = first; i <= last; ++i) {
    auto& p = g_atom_list.params[static_cast<std::size_t>(i)];
    // A cell without a metric counts no operator at all: the SOF stays.
    p[4] *= static_cast<float>(std::max(1, SiteSymmetryCount(p[1], p[2], p[3], operators, count, metric)));
  }
}

// Names each parameter whose free variable is missing, with the value stored for it.
void ReportMissingFreeVariables(const std::vector<MissingFreeVariable>& missing) {
  static constexpr std::array<std::string_view, kAtomParams + 1> kNames{
      "", "x", "y", "z", "occupancy", "B", "b11", "b22", "b33", "b12", "b13", "b23"};
  for (const MissingFreeVariable& m : missing) {
    const auto a = static_cast<std::size_t>(m.atom);
    const auto k = static_cast<std::size_t>(m.parameter);
    std::array<char, 48> value{};
    const auto stored = std::to_chars(value.data(), value.data() + value.size(), g_atom_list.params[a][k],
                                      std::chars_format::general, 5);
    WriteConsoleLine(" Free variable " + std::to_string(m.variable) + " of atom " +
                     g_atom_list.label[a].Str() + " is not on the FVAR line: " + std::string(kNames[k]) + " " +
                     std::string(value.data(), stored.ptr) + " stored");
  }
}

}  // namespace

int ImportShelxIns(int n, const PathText& file_name) {
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening SHELX file", file)) return 1;
  const int offset = ImportAtomOffset(n);
  const auto s = static_cast<std::size_t>(n);
  ShelxLine line;

  ReadTitleAndSpaceGroup(file, n, line);
  ReadWavelengthAndCell(file, n, line);
  const auto& cell = g_phase_table.cell[s];
  const std::array<float, 3> reciprocal = ImportReciprocalLengths(cell);
  const ShelxTypes types = ReadScatteringTypes(file, line);
  const std::vector<float> fv = ReadFreeVariables(file, line);
  std::vector<MissingFreeVariable> missing;
  const int index = ReadAtoms(file, line, offset, cell, reciprocal, types, fv, missing);
  ScaleSharesToSites(n, offset + 1, index);
  ReportMissingFreeVariables(missing);

  if (index < 1) LogStatus("No atoms found");
  g_phase_table.atom_count[s] = index - offset;
  g_job_control.phase_count = n;
  file.Close();
  return 0;
}

}  // namespace torval
