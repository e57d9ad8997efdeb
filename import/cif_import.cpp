#include "import/cif_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_space_group.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "import/origin_choice.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"
#include "spacegroup/hall_symbol.h"
#include "spacegroup/spacegroup_library.h"
#include "project/project.h"

namespace torval {

namespace {

constexpr int kCifLineWidth = 260;
using CifLine = FixedText<kCifLineWidth>;

// 8π² and 2π² in single precision.
constexpr float kEightPiSquared = 78.956835f;
constexpr float kTwoPiSquared = 19.739209f;

// A value field of a CIF number: at most ten characters, read as a fixed-point field.
bool ReadCifValue(std::string_view text, float* value) {
  static const Layout layout("(F10.0)");
  float v = 0.0f;
  if (!ReadFields(text.substr(0, std::min<std::size_t>(text.size(), 10)), layout, {&v})) return false;
  *value = v;
  return true;
}

bool HasTag(const CifLine& line, std::string_view tag) { return FindSubstring(line.View(), tag) > 0; }

// The CIF markers for a value not given (?) or not applicable (.).
bool IsPlaceholder(std::string_view word) {
  word = TrimRight(word);
  return word == "?" || word == ".";
}

// The k-th word of a loop row (blank when k is 0 or the row has fewer words).
CifLine RowWord(const CifLine& line, int k) {
  CifLine word;
  if (k > 0) {
    word = line;
    ExtractWord(k, word.Span());
  }
  return word;
}

// A value and e.s.d. of a loop row: the defaults stay for an absent column, a placeholder or
// a word that is no number (the last with a console line). True when the value was read.
bool ReadRowNumber(const CifLine& line, int column, const LabelText& label, float* value, float* esd) {
  if (column <= 0) return false;
  CifLine word = RowWord(line, column);
  if (IsPlaceholder(word.View()) || word.IsBlank()) return false;
  const std::string as_read = word.Str();
  float v = 0.0f;
  float e = 0.0f;
  if (ParseCifNumberWithEsd(word.Span(), &v, &e) != 0) {
    WriteConsoleLine(FormatFields(Layout("(' Value not read for atom ',A,': ',A)"), {label.Trimmed(), as_read}));
    return false;
  }
  *value = v;
  *esd = e;
  return true;
}

// Finds the loop whose first header line holds `first_tag`: reads from the current position
// to a line holding "loop_" and takes the line after it. Leaves that header line in `line`.
bool FindLoop(ImportTextFile& file, std::string_view first_tag, CifLine& line) {
  while (file.ReadLine(line.Span())) {
    if (!HasTag(line, "loop_")) continue;
    if (!file.ReadLine(line.Span())) return false;
    if (HasTag(line, first_tag)) return true;
  }
  return false;
}

// Reads the header lines from the first (already in `line`): each tag of `tags` held by
// header line k gets column k. Leaves the first line after the header in `line`; false when
// the file ends inside the header.
template <std::size_t N>
bool ReadLoopHeader(ImportTextFile& file, std::string_view continuation, const std::array<std::string_view, N>& tags,
                    std::array<int, N>& columns, CifLine& line) {
  columns.fill(0);
  int k = 0;
  do {
    ++k;
    for (std::size_t t = 0; t < N; ++t) {
      if (HasTag(line, tags[t])) columns[t] = k;
    }
    if (!file.ReadLine(line.Span())) return false;
  } while (HasTag(line, continuation));
  return true;
}

// A row line after the first: the loop ends at a blank line, at "loop" anywhere and at a line
// beginning with "_", ";" or "#".
bool EndsLoop(const CifLine& line) {
  if (line.IsBlank()) return true;
  if (HasTag(line, "loop")) return true;
  const char first = line[0];
  return first == '_' || first == ';' || first == '#';
}

struct AnisoRow {
  LabelText label;
  std::array<float, 6> beta{};
  std::array<float, 6> esd{};
};

void Progress(const char* text) { ShowImportProgress("Progress", text); }

// The operators of the symmetry loop (_space_group_symop_operation_xyz or the older
// _symmetry_equiv_pos_as_xyz); none when the file has no such loop.
std::vector<std::string> ReadCifOperators(ImportTextFile& file) {
  std::vector<std::string> texts;
  CifLine line;
  file.Rewind();
  while (file.ReadLine(line.Span())) {
    if (!HasTag(line, "loop_")) continue;
    int column = 0;
    int k = 0;
    bool more = file.ReadLine(line.Span());
    while (more && line.View().substr(0, 1) == "_") {
      ++k;
      if (HasTag(line, "_space_group_symop_operation_xyz") || HasTag(line, "_symmetry_equiv_pos_as_xyz")) {
        column = k;
      }
      more = file.ReadLine(line.Span());
    }
    if (column == 0) continue;
    while (more && !EndsLoop(line)) {
      const std::vector<std::string> words = SplitCifRow(line.View());
      if (static_cast<int>(words.size()) >= column) texts.push_back(words[static_cast<std::size_t>(column - 1)]);
      more = file.ReadLine(line.Span());
    }
    break;
  }
  file.Rewind();
  return texts;
}

// The value of the first of `tags` that the file holds (on the tag's line or on the next).
// `found` is false when none is there; the result is false when the value cannot be read.
bool ReadCifTagValue(ImportTextFile& file, std::initializer_list<std::string_view> tags, std::string& value,
                     bool& found) {
  found = false;
  CifLine line;
  for (const std::string_view tag : tags) {
    file.Rewind();
    while (file.ReadLine(line.Span())) {
      const int at = FindSubstring(line.View(), tag);
      if (at == 0) continue;
      found = true;
      std::string_view rest = line.View().substr(static_cast<std::size_t>(at - 1) + tag.size());
      if (TrimRight(rest).empty()) {
        if (!file.ReadLine(line.Span())) return false;
        rest = line.View();
      }
      return ReadCifItemValue(rest, value);
    }
  }
  return true;
}

// The symbol of _space_group_name_H-M_alt or, without it, of _symmetry_space_group_name_H-M.
bool ReadCifSymbolValue(ImportTextFile& file, std::string& value, bool& found) {
  return ReadCifTagValue(file, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}, value, found);
}

// The Hall symbol of _space_group_name_Hall or, without it, of _symmetry_space_group_name_Hall.
bool ReadCifHallValue(ImportTextFile& file, std::string& value, bool& found) {
  return ReadCifTagValue(file, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"}, value, found);
}

// True when -x,-y,-z is one of the operators: a centrosymmetric group with the centre at the
// origin.
bool HasInversionAtOrigin(const OperatorTable& ops, int count) {
  static constexpr std::array<float, kOperatorNumbers + 1> kInversion{0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
  for (int i = 1; i <= count; ++i) {
    if (ops[static_cast<std::size_t>(i)] == kInversion) return true;
  }
  return false;
}

// The group the file names without a Hermann-Mauguin symbol: the setting its Hall symbol
// names, or the one its symmetry operators form (more than the identity); the operators that
// the origin shift is found from go to `operators` (the file's own when it lists them). 0 with
// `group` (its symbol blank when the file names no group), 1 with `group.reason`.
int NameGroupWithoutSymbol(ImportTextFile& file, CifSymbol& group, std::vector<std::string>& operators) {
  std::string hall;
  bool hall_found = false;
  const bool hall_readable = ReadCifHallValue(file, hall, hall_found);
  file.Rewind();
  if (hall_found) {
    if (!hall_readable) {
      group.reason = "Hall symbol has no closing quote";
      return 1;
    }
    hall.erase(0, std::min(hall.size(), hall.find_first_not_of(" \t")));
    std::vector<std::string> hall_operators;
    if (!FindSettingOfHallSymbol(TrimRight(hall), group.symbol, hall_operators, group.reason)) return 1;
    if (operators.empty()) operators = hall_operators;
    return 0;
  }
  if (operators.size() <= 1) return 0;
  if (!FindSettingOfOperators(operators, group.symbol)) {
    group.reason = "The " + std::to_string(operators.size()) +
                   " symmetry operators of the file form no setting of a space group that the library holds";
    return 1;
  }
  return 0;
}

// Beside a Hermann-Mauguin symbol and without an operator loop, the operators of the file's
// Hall symbol, when it reads, stand for the file's operators (they tell its origin choice); a
// Hall symbol that does not read is named on the console and the symbol alone holds.
void HallOperatorsBesideSymbol(ImportTextFile& file, std::vector<std::string>& operators) {
  std::string hall;
  bool found = false;
  const bool readable = ReadCifHallValue(file, hall, found);
  file.Rewind();
  if (!found) return;
  std::string reason = "Hall symbol has no closing quote";
  if (readable && HallSymbolOperators(hall, operators, reason)) return;
  operators.clear();
  WriteConsoleLine(" " + reason + ": the Hermann-Mauguin symbol alone gives the group");
}

// Reads and checks the space group: 0 with `group` (its symbol blank when the file names
// none) and the origin shift the atoms need; 1 with `group.reason` when refused.
int ReadCifSpaceGroup(ImportTextFile& file, CifSymbol& group, std::array<float, 3>& shift) {
  shift = {0.0f, 0.0f, 0.0f};
  group = CifSymbol{};
  std::vector<std::string> operators = ReadCifOperators(file);
  std::string value;
  bool found = false;
  const bool readable = ReadCifSymbolValue(file, value, found);
  file.Rewind();
  if (!found) {
    if (NameGroupWithoutSymbol(file, group, operators) != 0) return 1;
    if (group.symbol.IsBlank()) return 0;
  } else if (!readable) {
    group.reason = "Space group symbol has no closing quote";
    return 1;
  } else if (NormalizeCifSymbol(value, group) != kCifSymbolOk) {
    return 1;
  } else if (operators.empty()) {
    HallOperatorsBesideSymbol(file, operators);
  }
  SymbolText symbol = group.symbol;
  int count = 0;
  static OperatorTable ops;
  BuildSpaceGroupOperators(symbol, count, ops);
  if (!operators.empty()) {
    if (!MatchCifOperators(operators, ops, count, shift)) {
      group.reason = "Symmetry operators of the file do not belong to space group " + std::string(group.symbol.Trimmed());
      return 1;
    }
    return 0;
  }
  if (group.origin_choice == 1) {
    // The library puts the origin at the centre of symmetry (origin choice 2): the atoms of
    // origin choice 1 move there by the origin table's shift. A setting the table does not
    // hold can only be moved by the file's own operators.
    const int entry = FindOriginChoiceGroup(group.symbol);
    if (entry > 0) {
      GetOriginShift(entry, shift[0], shift[1], shift[2]);
    } else if (HasInversionAtOrigin(ops, count)) {
      group.reason = "Origin choice 1 of " + std::string(group.symbol.Trimmed()) +
                     " needs the symmetry operators in the file";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int ParseCifNumberWithEsd(std::span<char> text, float* value, float* esd) {
  *value = 0.0f;
  *esd = 0.0f;
  RemoveBlanks(text);
  const std::string_view all = TrimRight(std::string_view(text.data(), text.size()));
  const std::size_t open = all.find('(');
  if (open == std::string_view::npos) {
    return ReadCifValue(all, value) ? 0 : 1;
  }
  const std::string_view number = all.substr(0, open);
  float v = 0.0f;
  if (!ReadCifValue(number, &v)) return 1;
  *value = v;
  std::size_t close = all.find(')', open + 1);
  if (close == std::string_view::npos) close = all.size();
  float digits = 0.0f;
  if (!ReadCifValue(all.substr(open + 1, close - open - 1), &digits)) return 0;
  // The e.s.d. digits count in units of the value's last decimal place; an exponent moves
  // that place with it (1.23E-4(5) has the e.s.d. 0.05E-4).
  int places = 0;
  const std::size_t point = number.find('.');
  const std::size_t exponent_at = number.find_first_of("EeDd");
  const std::size_t mantissa_end = exponent_at == std::string_view::npos ? number.size() : exponent_at;
  if (point != std::string_view::npos && point < mantissa_end) {
    places = static_cast<int>(mantissa_end - point - 1);
  }
  if (exponent_at != std::string_view::npos) {
    int exponent = 0;
    if (ParseIntegerField(number.substr(exponent_at + 1), &exponent) && exponent > -100 && exponent < 100) {
      places -= exponent;
    }
  }
  *esd = static_cast<float>(static_cast<double>(digits) * std::pow(10.0, -places));
  if (!std::isfinite(*esd)) *esd = 0.0f;
  return 0;
}

namespace {

// The space group of slot n: the file's symbol, checked against its own operators where it
// has them, and the shift that moves its origin to the library's; "P 1" without a symbol.
// False, with the reason on the console, when the symbol cannot be read or names other
// operators.
bool ReadSpaceGroupOfSlot(ImportTextFile& file, int n, CifSymbol& group, std::array<float, 3>& origin_shift) {
  const int symbol_status = ReadCifSpaceGroup(file, group, origin_shift);
  if (symbol_status != 0) {
    WriteConsoleLine(" " + group.reason);
    LogStatus("Error in spacegroup symbol");
    return false;
  }
  if (group.symbol.IsBlank()) {
    LogStatus("Spacegroup symbol not found");
    g_phase_table.space_group[static_cast<std::size_t>(n)].Assign("P 1");
  } else {
    ShowImportProgress("Spacegroup", group.symbol.Trimmed());
    g_phase_table.space_group[static_cast<std::size_t>(n)] = group.symbol;
  }
  file.Rewind();
  return true;
}

// The cell of slot n with its e.s.d.s, item by item from the start of the file; an item not
// found keeps the 10 Å cube's value. False, with the reason on the console, when an item is
// there but does not read as a number (a placeholder included), or when the cell has no
// metric.
bool ReadCell(ImportTextFile& file, int n, CifLine& line) {
  struct CellItem {
    std::string_view tag;
    const char* missing;
    const char* unread;
  };
  static constexpr std::array<CellItem, 6> kCellItems{{
      {"_cell_length_a", "Unit cell a not found", "Unit cell a not read"},
      {"_cell_length_b", "Unit cell b not found", "Unit cell b not read"},
      {"_cell_length_c", "Unit cell c not found", "Unit cell c not read"},
      {"_cell_angle_alpha", "Unit cell alpha not found", "Unit cell alpha not read"},
      {"_cell_angle_beta", "Unit cell beta not found", "Unit cell beta not read"},
      {"_cell_angle_gamma", "Unit cell gamma not found", "Unit cell gamma not read"},
  }};
  auto& cell = g_phase_table.cell[static_cast<std::size_t>(n)];
  auto& cell_esd = g_phase_table.cell_esd[static_cast<std::size_t>(n)];
  cell = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  cell_esd = {};
  bool read = true;
  for (std::size_t i = 0; i < kCellItems.size(); ++i) {
    bool found = false;
    while (file.ReadLine(line.Span())) {
      const int at = FindSubstring(line.View(), kCellItems[i].tag);
      if (at == 0) continue;
      found = true;
      CifLine rest;
      rest.AssignCut(line.View().substr(static_cast<std::size_t>(at - 1) + kCellItems[i].tag.size()));
      LeftAdjust(rest.Span());
      float value = 0.0f;
      float esd = 0.0f;
      const std::string as_written(TrimRight(line.View()));
      if (IsPlaceholder(rest.View()) || ParseCifNumberWithEsd(rest.Span(), &value, &esd) != 0 ||
          !std::isfinite(value)) {
        LogStatus(kCellItems[i].unread);
        WriteConsoleLine(" " + std::string(kCellItems[i].unread) + ", the file is not imported: " + as_written);
        read = false;
      } else {
        cell[i + 1] = value;
        cell_esd[i + 1] = esd;
      }
      break;
    }
    if (!found) LogStatus(kCellItems[i].missing);
    file.Rewind();
  }
  if (!read) return false;
  const std::string fault = ImportCellFault(cell);
  if (!fault.empty()) {
    WriteConsoleLine(" " + fault + ": the file is not imported");
    return false;
  }
  return true;
}

// The rows of the atom-site loop into atom-list entries offset + 1 on; returns the number of
// rows stored.
int ReadAtomSites(ImportTextFile& file, CifLine& line, int offset) {
  AtomList& atoms = g_atom_list;
  int rows = 0;
  if (!FindLoop(file, "_atom_site", line)) {
    LogStatus("Atomic parameters not found");
    return rows;
  }
  static constexpr std::array<std::string_view, 8> kAtomTags{
      "_atom_site_label",     "_atom_site_fract_x",        "_atom_site_fract_y",        "_atom_site_fract_z",
      "_atom_site_occupancy", "_atom_site_U_iso_or_equiv", "_atom_site_B_iso_or_equiv", "_atom_site_type_symbol"};
  std::array<int, 8> col{};
  bool more = ReadLoopHeader(file, "_atom_site", kAtomTags, col, line);
  Progress("ImportCIF atoms localized");
  if (col[7] == 0 && more) WriteConsoleLine(" No _atom_site_type_symbol column: every atom is type 1 (H)");
  bool first_row = true;
  bool missing_displacement = false;
  while (more && (first_row || !EndsLoop(line))) {
    first_row = false;
    if (!ImportAtomRoom(offset + rows + 1)) break;
    const auto i = static_cast<std::size_t>(offset + rows + 1);
    ++rows;
    LabelText& label = atoms.label[i];
    if (col[0] > 0) {
      label.AssignCut(RowWord(line, col[0]).View());
    } else {
      label.Assign("X");
    }
    int type = 0;
    if (col[7] > 0) {
      CifLine word = RowWord(line, col[7]);
      char symbol[2] = {word[0], word[1]};
      const bool letter = (symbol[1] >= 'A' && symbol[1] <= 'Z') || (symbol[1] >= 'a' && symbol[1] <= 'z');
      if (!letter) symbol[1] = ' ';
      type = GetElementNumber(std::string_view(symbol, 2));
      if (type <= 0) {
        WriteConsoleLine(" Type symbol " + std::string(TrimRight(word.View())) + " of atom " +
                         std::string(label.Trimmed()) + " names no element: type 1 (H) taken");
      }
    }
    atoms.atom_type[i] = type > 0 ? type : 1;
    auto& p = atoms.params[i];
    auto& e = atoms.params_esd[i];
    p = {};
    e = {};
    p[4] = 1.0f;
    ReadRowNumber(line, col[1], label, &p[1], &e[1]);
    ReadRowNumber(line, col[2], label, &p[2], &e[2]);
    ReadRowNumber(line, col[3], label, &p[3], &e[3]);
    ReadRowNumber(line, col[4], label, &p[4], &e[4]);
    // Per atom, B where the B column holds a number, else 8π²U where the U column does.
    float u = 0.0f;
    float u_esd = 0.0f;
    if (!ReadRowNumber(line, col[6], label, &p[5], &e[5])) {
      if (ReadRowNumber(line, col[5], label, &u, &u_esd)) {
        p[5] = kEightPiSquared * u;
        e[5] = kEightPiSquared * u_esd;
      } else {
        p[5] = 3.0f;
        missing_displacement = true;
      }
    }
    more = file.ReadLine(line.Span());
  }
  if (missing_displacement) LogStatus("Displacement parameter not found: B = 3.0");
  Progress("ImportCIF coordinates ready");
  return rows;
}

}  // namespace

void MoveAtomsToLibraryOrigin(int offset, int rows, const std::array<float, 3>& origin_shift, const CifSymbol& group) {
  if (origin_shift == std::array<float, 3>{0.0f, 0.0f, 0.0f}) return;
  for (int r = 1; r <= rows; ++r) {
    auto& p = g_atom_list.params[static_cast<std::size_t>(offset + r)];
    for (std::size_t k = 0; k < 3; ++k) p[k + 1] += origin_shift[k];
  }
  WriteConsoleLine(FormatFields(Layout("(' Origin moved by',3F9.5,' to the setting of ',A)"),
                                {origin_shift[0], origin_shift[1], origin_shift[2], group.symbol.Trimmed()}));
}

namespace {

// The rows of the anisotropic loop (at most `rows`), their U turned into β with the
// reciprocal lengths a*, b*, c*.
std::vector<AnisoRow> ReadAnisotropicLoop(ImportTextFile& file, CifLine& line, int rows,
                                          const std::array<float, 3>& reciprocal) {
  std::vector<AnisoRow> aniso;
  if (!FindLoop(file, "_atom_site_aniso", line)) {
    LogStatus("Thermal parameters not found");
    Progress("ImportCIF no aniso");
    return aniso;
  }
  const auto [as, bs, cs] = reciprocal;
  static constexpr std::array<std::string_view, 7> kAnisoTags{"_atom_site_aniso_label", "_U_11", "_U_22", "_U_33",
                                                              "_U_12", "_U_13", "_U_23"};
  std::array<int, 7> col{};
  bool more = ReadLoopHeader(file, "_atom_site_aniso", kAnisoTags, col, line);
  WriteConsoleLine(FormatFields(Layout("(7I5)"), {col[0], col[1], col[2], col[3], col[4], col[5], col[6]}));
  // β_ij = 2π²·a*_i·a*_j·U_ij in the order 11, 22, 33, 12, 13, 23.
  const std::array<float, 6> factor{kTwoPiSquared * as * as, kTwoPiSquared * bs * bs, kTwoPiSquared * cs * cs,
                                    kTwoPiSquared * as * bs, kTwoPiSquared * as * cs, kTwoPiSquared * bs * cs};
  bool first_row = true;
  while (more && static_cast<int>(aniso.size()) < rows && (first_row || !EndsLoop(line))) {
    first_row = false;
    AnisoRow row;
    if (col[0] > 0) {
      row.label.AssignCut(RowWord(line, col[0]).View());
    } else {
      row.label.Assign("X");
    }
    for (std::size_t j = 0; j < 6; ++j) {
      float u = 0.0f;
      float u_esd = 0.0f;
      ReadRowNumber(line, col[j + 1], row.label, &u, &u_esd);
      row.beta[j] = factor[j] * u;
      row.esd[j] = factor[j] * u_esd;
    }
    WriteConsoleLine(FormatFields(Layout("(A4,6F10.5)"), {row.label, row.beta[0], row.beta[1], row.beta[2],
                                                           row.beta[3], row.beta[4], row.beta[5]}));
    aniso.push_back(row);
    more = file.ReadLine(line.Span());
  }
  Progress("ImportCIF aniso ready");
  return aniso;
}

// Anisotropic rows to atoms by their four-character labels; an anisotropic atom has no B.
void AssignAnisotropicRows(int offset, int rows, const std::vector<AnisoRow>& aniso) {
  AtomList& atoms = g_atom_list;
  for (int r = 1; r <= rows; ++r) {
    const auto i = static_cast<std::size_t>(offset + r);
    auto& p = atoms.params[i];
    auto& e = atoms.params_esd[i];
    for (std::size_t j = 6; j <= 11; ++j) {
      p[j] = 0.0f;
      e[j] = 0.0f;
    }
    for (const AnisoRow& row : aniso) {
      if (row.label == atoms.label[i]) {
        for (std::size_t j = 0; j < 6; ++j) {
          p[j + 6] = row.beta[j];
          e[j + 6] = row.esd[j];
        }
        break;
      }
    }
    for (std::size_t j = 6; j <= 11; ++j) {
      if (std::fabs(p[j]) > 1e-6f) {
        p[5] = 0.0f;
        e[5] = 0.0f;
        break;
      }
    }
  }
}

// The fixed defaults of an imported phase in slot s.
void SetImportedPhaseDefaults(std::size_t s) {
  PhaseTable& phases = g_phase_table;
  phases.scale[s] = 0.001f;
  phases.overall_b[s] = 0.0f;
  phases.orientation1[s] = 1.0f;
  phases.orientation2[s] = 1.0f;
  phases.asymmetry[s] = 0.0f;
  phases.shape[s] = {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  phases.profile[s] = {0.0f, 0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace

int ImportCIF(int n, const PathText& file_name) {
  Progress("ImportCIF started");
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening CIF", file)) return 1;
  const int offset = ImportAtomOffset(n);
  Progress("ImportCIF file ready");
  ImportRollback rollback;
  const auto s = static_cast<std::size_t>(n);
  CifLine line;

  CifSymbol group;
  std::array<float, 3> origin_shift{};
  if (!ReadSpaceGroupOfSlot(file, n, group, origin_shift)) {
    file.Close();
    return 2;
  }
  if (!ReadCell(file, n, line)) {
    file.Close();
    return 2;
  }
  const std::array<float, 3> reciprocal = ImportReciprocalLengths(g_phase_table.cell[s]);
  Progress("ImportCIF cell ready");

  const int rows = ReadAtomSites(file, line, offset);
  MoveAtomsToLibraryOrigin(offset, rows, origin_shift, group);
  g_phase_table.atom_total = offset + rows;
  g_phase_table.atom_count[s] = rows;
  file.Rewind();

  const std::vector<AnisoRow> aniso = ReadAnisotropicLoop(file, line, rows, reciprocal);
  AssignAnisotropicRows(offset, rows, aniso);

  SetImportedPhaseDefaults(s);
  g_job_control.phase_count = n;
  Progress("ImportCIF done");
  file.Close();
  rollback.Keep();
  return 0;
}

}  // namespace torval
