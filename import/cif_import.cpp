#include "import/cif_import.h"

#include <gemmi/elem.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <exception>
#include <map>
#include <optional>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_document.h"
#include "import/cif_space_group.h"
#include "import/group_choice.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "import/origin_choice.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"
#include "spacegroup/hall_symbol.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"
#include "project/project.h"

namespace torval {

namespace {

// 8π² and 2π² in single precision.
constexpr float kEightPiSquared = 78.956835f;
constexpr float kTwoPiSquared = 19.739209f;

// A CIF number read whole, by CIF's grammar: a sign, digits with at most one point (at least
// one digit), and an exponent (e or E; the Fortran D too) with its sign and digits. An empty
// text reads as 0. False for anything else.
bool ReadCifValue(std::string_view text, double* value) {
  if (text.empty()) {
    *value = 0.0;
    return true;
  }
  std::string number;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    number += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool exponent_digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      number += text[i];
      exponent_digits = true;
    }
    if (!exponent_digits) return false;
  }
  if (i != text.size()) return false;
  // A value beyond double's range is no finite number (and is refused); one below it reads as 0.
  return DecimalNumberValue(number, value);
}

// A CIF number in value(e.s.d.) notation, without blanks, read whole in double precision: true
// with the value and the e.s.d. (0 for none), false when the text is no such number.
bool ReadCifNumberWithEsd(std::string_view all, double* value, double* esd) {
  *value = 0.0;
  *esd = 0.0;
  const std::size_t open = all.find('(');
  const std::string_view number = all.substr(0, open);
  double v = 0.0;
  if (!ReadCifValue(number, &v)) return false;
  *value = v;
  if (open == std::string_view::npos) return true;
  std::size_t close = all.find(')', open + 1);
  if (close == std::string_view::npos) close = all.size();
  const std::string_view esd_text = all.substr(open + 1, close - open - 1);
  double digits = 0.0;
  // An e.s.d. is digits: one with a sign or that is no number makes the text none, as does
  // anything after its parenthesis.
  if ((!esd_text.empty() && (esd_text[0] == '-' || esd_text[0] == '+')) || !ReadCifValue(esd_text, &digits) ||
      (close < all.size() && close + 1 != all.size())) {
    *value = 0.0;
    return false;
  }
  // The e.s.d. digits count in units of the value's last decimal place; an exponent moves
  // that place with it (1.23E-4(5) has the e.s.d. 0.05E-4).
  long places = 0;
  const std::size_t point = number.find('.');
  const std::size_t exponent_at = number.find_first_of("EeDd");
  const std::size_t mantissa_end = exponent_at == std::string_view::npos ? number.size() : exponent_at;
  if (point != std::string_view::npos && point < mantissa_end) {
    places = static_cast<long>(mantissa_end - point - 1);
  }
  if (exponent_at != std::string_view::npos) {
    // An exponent beyond +-9999 moves the place out of every range: only its sign counts.
    std::string_view exponent = number.substr(exponent_at + 1);
    const bool below = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    long size = 0;
    for (const char c : exponent) size = std::min(size * 10 + (c - '0'), 9999L);
    places += below ? size : -size;
  }
  *esd = digits == 0.0 ? 0.0 : digits * std::pow(10.0, static_cast<double>(-places));
  return true;
}

// A double as single precision holds it: beyond its range, infinite with the sign.
float SinglePrecision(double v) {
  if (std::fabs(v) <= std::numeric_limits<float>::max()) return static_cast<float>(v);
  return v < 0.0 ? -HUGE_VALF : HUGE_VALF;
}

void Progress(const char* text) { ShowImportProgress("Progress", text); }

// ---------------------------------------------------------------------------------------
// The document: tags and values of one data block

char LowerTagChar(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c == '.' ? '_' : c;  // _cell.length_a of the newer dictionaries is _cell_length_a
}

// Tags compare without regard to case, as CIF has it.
bool SameTag(std::string_view written, std::string_view tag) {
  if (written.size() != tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (LowerTagChar(written[i]) != LowerTagChar(tag[i])) return false;
  }
  return true;
}

// A value of the file for a console line or a label: control characters (the line ends of a
// text field) become blanks.
std::string OneLine(std::string text) { return ImportTextOnOneLine(std::move(text)); }

// The value not given: '?' or '.' (quoted or not).
bool NotGiven(const std::string& raw) {
  if (CifIsNull(raw)) return true;
  const std::string text = CifValueText(raw);
  return text == "?" || text == ".";
}

// The values of some tags of one block as a table: the first loop that holds one of them, or,
// without such a loop, the items of those tags that stand alone as one row.
class CifTable {
 public:
  CifTable(const CifBlock& block, std::span<const std::string_view> tags) {
    for (const CifItem& item : block.items) {
      if (!item.loop || item.tags.empty()) continue;
      const bool holds = std::any_of(item.tags.begin(), item.tags.end(), [&tags](const std::string& t) {
        return std::any_of(tags.begin(), tags.end(), [&t](std::string_view w) { return SameTag(t, w); });
      });
      if (!holds) continue;
      for (const std::string& t : item.tags) tags_.push_back(&t);
      for (const std::string& v : item.values) values_.push_back(&v);
      rows_ = static_cast<int>(item.Rows());
      return;
    }
    for (const CifItem& item : block.items) {
      if (item.loop) continue;
      if (std::none_of(tags.begin(), tags.end(), [&item](std::string_view w) { return SameTag(item.tags[0], w); })) {
        continue;
      }
      tags_.push_back(&item.tags[0]);
      values_.push_back(&item.values[0]);
      rows_ = 1;
    }
  }

  int Rows() const { return rows_; }
  int Columns() const { return static_cast<int>(tags_.size()); }
  // The 0-based column of `tag`; -1 when the table has none.
  int Column(std::string_view tag) const {
    for (std::size_t c = 0; c < tags_.size(); ++c) {
      if (SameTag(*tags_[c], tag)) return static_cast<int>(c);
    }
    return -1;
  }
  // The raw value (quotes kept) of row r, column c; an empty text for c = -1.
  const std::string& At(int r, int c) const {
    static const std::string kNone;
    if (c < 0) return kNone;
    return *values_[static_cast<std::size_t>(r) * tags_.size() + static_cast<std::size_t>(c)];
  }

 private:
  std::vector<const std::string*> tags_;
  std::vector<const std::string*> values_;
  int rows_ = 0;
};

// The value of the first of `tags` the block holds (alone or in the first row of a loop);
// null when none. `written` gets the tag as the file writes it.
const std::string* BlockValue(const CifBlock& block, std::initializer_list<std::string_view> tags,
                              std::string* written = nullptr) {
  for (const std::string_view tag : tags) {
    for (const CifItem& item : block.items) {
      if (!item.loop && SameTag(item.tags[0], tag)) {
        if (written != nullptr) *written = item.tags[0];
        return &item.values[0];
      }
      if (item.loop && item.Rows() > 0) {
        for (std::size_t c = 0; c < item.tags.size(); ++c) {
          if (!SameTag(item.tags[c], tag)) continue;
          if (written != nullptr) *written = item.tags[c];
          return &item.values[c];
        }
      }
    }
  }
  return nullptr;
}

constexpr std::string_view kLabelTag = "_atom_site_label";
constexpr std::string_view kTypeTag = "_atom_site_type_symbol";
constexpr std::array<std::string_view, 8> kAtomSiteTags{kLabelTag,
                                                        "_atom_site_fract_x",
                                                        "_atom_site_fract_y",
                                                        "_atom_site_fract_z",
                                                        "_atom_site_occupancy",
                                                        "_atom_site_U_iso_or_equiv",
                                                        "_atom_site_B_iso_or_equiv",
                                                        kTypeTag};

// The tags of the atom-site table: those the import reads, and the Cartesian coordinates,
// which it names.
constexpr std::array<std::string_view, 3> kCartesianTags{"_atom_site_Cartn_x", "_atom_site_Cartn_y",
                                                         "_atom_site_Cartn_z"};
const std::vector<std::string_view>& AtomSiteTableTags() {
  static const std::vector<std::string_view> tags = [] {
    std::vector<std::string_view> t(kAtomSiteTags.begin(), kAtomSiteTags.end());
    t.insert(t.end(), kCartesianTags.begin(), kCartesianTags.end());
    return t;
  }();
  return tags;
}

// A tag that the block gives more than once is named; the import reads its first value. Two
// tags are the same when they are written alike without regard to case, or when one is the
// dotted form of the other (_cell.length_a and _cell_length_a). Two dotted tags are the same
// only when written alike: _diffrn_radiation.wavelength_id and _diffrn_radiation_wavelength.id
// are two items, though both read _diffrn_radiation_wavelength_id without their dots.
void NameRepeatedTags(const CifBlock& block) {
  std::set<std::string> written;   // lower case, dots kept
  std::set<std::string> undotted;  // lower case, of the tags without a dot
  std::set<std::string> dotted;    // lower case with dots read as underscores, of the tags with one
  std::set<std::string> named;
  const auto add = [&](const std::string& tag) {
    std::string lower(tag.size(), ' ');
    std::transform(tag.begin(), tag.end(), lower.begin(), [](char c) { return c == '.' ? c : LowerTagChar(c); });
    std::string flat(tag.size(), ' ');
    std::transform(tag.begin(), tag.end(), flat.begin(), LowerTagChar);
    const bool has_dot = tag.find('.') != std::string::npos;
    const bool repeated = written.count(lower) > 0 || (has_dot ? undotted.count(flat) : dotted.count(flat)) > 0;
    written.insert(lower);
    (has_dot ? dotted : undotted).insert(flat);
    if (repeated && named.insert(lower).second) {
      WriteConsoleLine(" Tag " + OneLine(tag) + " is given more than once in data_" + OneLine(block.name) +
                       ": its first value is read");
    }
  };
  for (const CifItem& item : block.items) {
    for (const std::string& tag : item.tags) add(tag);
  }
}

// The block the structure is taken from: the first with atom sites, else the first; named in
// a console line when the file holds several.
const CifBlock* ChooseBlock(const CifDocument& doc) {
  if (doc.blocks.empty()) return nullptr;
  const CifBlock* chosen = &doc.blocks.front();
  bool with_sites = false;
  for (const CifBlock& block : doc.blocks) {
    if (CifTable(block, AtomSiteTableTags()).Rows() > 0) {
      chosen = &block;
      with_sites = true;
      break;
    }
  }
  if (doc.blocks.size() > 1) {
    WriteConsoleLine(
        " The file holds " + std::to_string(doc.blocks.size()) + " data blocks: data_" + chosen->name +
        (with_sites ? ", the first with atom sites, is read" : ", the first, is read (none has atom sites)"));
  }
  NameRepeatedTags(*chosen);
  return chosen;
}

// A simple fraction n/m (a sign, digits, a slash, digits other than 0), as some files give
// coordinates (1/4, -2/3): its value. False for any other text.
bool ReadFraction(const std::string& text, float* value) {
  const std::size_t slash = text.find('/');
  if (text.empty() || slash == std::string::npos) return false;
  const std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  const auto all_digits = [](std::string_view t) {
    return !t.empty() && t.size() <= 9 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view above = std::string_view(text).substr(i, slash - i);
  const std::string_view below = std::string_view(text).substr(slash + 1);
  if (!all_digits(above) || !all_digits(below)) return false;
  const double d = std::stod(std::string(below));
  if (d == 0.0) return false;
  const double v = std::stod(std::string(above)) / d;
  *value = static_cast<float>(text[0] == '-' ? -v : v);
  return true;
}

// A number of the file in value(e.s.d.) notation: false when not given ('?', '.', no value).
// A value given that is no number gives `unread` true. With `fraction` given, a simple
// fraction (1/4) is read as its value and sets it true.
bool ReadNumber(const std::string& raw, float* value, float* esd, bool* unread, bool* fraction = nullptr) {
  *unread = false;
  if (raw.empty() || NotGiven(raw)) return false;
  std::string text = CifValueText(raw);
  float v = 0.0f;
  float e = 0.0f;
  if (fraction != nullptr && ReadFraction(text, &v)) {
    *fraction = true;
    *value = v;
    *esd = 0.0f;
    return true;
  }
  if (ParseCifNumberWithEsd(std::span<char>(text.data(), text.size()), &v, &e) != 0 || !std::isfinite(v) ||
      !std::isfinite(e)) {
    *unread = true;
    return false;
  }
  *value = v;
  *esd = e;
  return true;
}

// The values of atom rows read as fractions, "Bi1 1/4", for one note.
using FractionNotes = std::vector<std::string>;

// A value and e.s.d. of an atom row: the defaults stay for an absent column, a placeholder or
// a value that is no number (the last with a console line). True when the value was read; a
// fraction read is added to `fractions`.
bool ReadRowNumber(const CifTable& table, int row, int column, std::string_view label, float* value, float* esd,
                   FractionNotes* fractions = nullptr) {
  if (column < 0) return false;
  const std::string& raw = table.At(row, column);
  bool unread = false;
  bool fraction = false;
  if (ReadNumber(raw, value, esd, &unread, &fraction)) {
    if (fraction && fractions != nullptr) fractions->push_back(OneLine(std::string(label)) + " " + CifValueText(raw));
    return true;
  }
  if (unread) {
    WriteConsoleLine(" Value not read for atom " + OneLine(std::string(label)) + ": " + OneLine(CifValueText(raw)));
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Space group

// The first of `tags` with a value given ('?' and '.' are none); as_string'd into `value`.
bool SymbolItem(const CifBlock& block, std::initializer_list<std::string_view> tags, std::string& value) {
  for (const std::string_view tag : tags) {
    const std::string* raw = BlockValue(block, {tag});
    if (raw != nullptr && !NotGiven(*raw)) {
      value = CifValueText(*raw);
      return true;
    }
  }
  return false;
}

// The operators of the symmetry loop (_space_group_symop_operation_xyz or the older
// _symmetry_equiv_pos_as_xyz); none when the block has no such loop.
std::vector<std::string> ReadCifOperators(const CifBlock& block) {
  static constexpr std::array<std::string_view, 2> kTags{"_space_group_symop_operation_xyz",
                                                         "_symmetry_equiv_pos_as_xyz"};
  std::vector<std::string> texts;
  for (const std::string_view tag : kTags) {
    const CifTable table(block, std::span<const std::string_view>(&tag, 1));
    const int column = table.Column(tag);
    if (column < 0) continue;
    for (int r = 0; r < table.Rows(); ++r) {
      const std::string& raw = table.At(r, column);
      if (!NotGiven(raw)) texts.push_back(CifValueText(raw));
    }
    if (!texts.empty()) break;
  }
  return texts;
}

// What the block gives of its space group: its symbols and operators (ReadGroupEvidence adds
// its cell, atoms and content).
GroupEvidence ReadSymmetryItems(const CifBlock& block) {
  GroupEvidence items;
  for (std::string& text : ReadCifOperators(block)) {
    const std::string problem = ImportOperatorProblem(text);
    if (problem.empty()) {
      items.operators.push_back(std::move(text));
    } else {
      items.unread.push_back(OneLine(text) + " (" + problem + ")");
    }
  }
  items.repeated = RemoveRepeatedCifOperators(items.operators);
  items.has_symbol = SymbolItem(block, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}, items.symbol);
  items.has_hall = SymbolItem(block, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"}, items.hall);
  return items;
}

// The names of a note, separated by commas.
std::string CommaList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return list;
}

// Defined with the atoms below.
bool IsLetter(char c);
int ElementOfTypeSymbol(const std::string& text);
int ChargeOfTypeSymbol(const std::string& text);
int ElementOfLabel(const std::string& label, std::string& symbol);

// The cell items a, b, c, alpha, beta, gamma: their tags and names.
struct CellItem {
  std::string_view tag;
  std::string_view name;
};
constexpr std::array<CellItem, 6> kCellItems{{
    {"_cell_length_a", "a"},
    {"_cell_length_b", "b"},
    {"_cell_length_c", "c"},
    {"_cell_angle_alpha", "alpha"},
    {"_cell_angle_beta", "beta"},
    {"_cell_angle_gamma", "gamma"},
}};

// The cell of the block as the group's choice needs it (ReadCell reads and checks it for the
// phase): an angle not given is the one the group whose operators are 1..count of `ops` has
// (ImportGroupAngles); false when a length is not given or an item does not read.
bool PeekCell(const CifBlock& block, const OperatorTable& ops, int count, std::array<float, 7>& cell) {
  cell = {0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 90.0f, 90.0f};
  std::array<bool, 7> given{};
  for (std::size_t i = 0; i < kCellItems.size(); ++i) {
    const std::string* raw = BlockValue(block, {kCellItems[i].tag});
    float esd = 0.0f;
    bool unread = false;
    given[i + 1] = raw != nullptr && ReadNumber(*raw, &cell[i + 1], &esd, &unread);
    if (!given[i + 1] && (i < 3 || unread)) return false;
  }
  ImportGroupAngles(cell, given, ops, count);
  return ImportCellFault(cell).empty();
}

// Z times the formula sum; false with `why` when the file gives no such pair that reads.
bool FormulaContent(const CifBlock& block, CellContent& content, std::string& told, std::string& why) {
  const std::string* z_raw = BlockValue(block, {"_cell_formula_units_Z"});
  const std::string* formula_raw = BlockValue(block, {"_chemical_formula_sum"});
  float z = 0.0f;
  float esd = 0.0f;
  bool unread = false;
  if (z_raw == nullptr || !ReadNumber(*z_raw, &z, &esd, &unread) || !(z > 0.0f)) {
    why = "the file gives no _cell_formula_units_Z to weigh the atoms against";
    return false;
  }
  if (formula_raw == nullptr || NotGiven(*formula_raw)) {
    why = "the file gives no _chemical_formula_sum to weigh the atoms against";
    return false;
  }
  const std::string formula = OneLine(CifValueText(*formula_raw));
  told = "_cell_formula_units_Z " + OneLine(CifValueText(*z_raw)) + " of _chemical_formula_sum '" + formula + "'";
  const bool small = std::any_of(formula.begin(), formula.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const int hydrogen = GetElementNumber("H ");
  content.clear();
  std::size_t i = 0;
  while (i < formula.size()) {
    if (formula[i] == ' ') {
      ++i;
      continue;
    }
    if (!IsLetter(formula[i])) break;
    std::string symbol(1, formula[i++]);
    if (i < formula.size() && IsLetter(formula[i]) && (!small || (formula[i] >= 'a' && formula[i] <= 'z'))) {
      symbol += formula[i++];
    }
    std::string number;
    while (i < formula.size() && ((formula[i] >= '0' && formula[i] <= '9') || formula[i] == '.')) number += formula[i++];
    double count = 1.0;
    if (!number.empty() && !ReadCifValue(number, &count)) break;
    const int element = ElementOfTypeSymbol(symbol);
    if (element <= 0) break;
    if (element != hydrogen) content[element] += z * count;
  }
  if (i < formula.size() || content.empty()) {
    why = "its _chemical_formula_sum '" + formula + "' does not read as elements and their numbers";
    return false;
  }
  return true;
}

// The atoms of the atom-site loop whose position reads, in the loop's order.
std::vector<GroupChoiceAtom> LoopAtoms(const CifBlock& block) {
  std::vector<GroupChoiceAtom> atoms;
  const CifTable table(block, AtomSiteTableTags());
  const int label_column = table.Column(kLabelTag);
  const int type_column = table.Column(kTypeTag);
  const std::array<int, 3> xyz{table.Column("_atom_site_fract_x"), table.Column("_atom_site_fract_y"),
                               table.Column("_atom_site_fract_z")};
  const int occupancy_column = table.Column("_atom_site_occupancy");
  for (int r = 0; r < table.Rows(); ++r) {
    GroupChoiceAtom atom;
    float esd = 0.0f;
    bool unread = false;
    bool fraction = false;
    bool placed = true;
    for (std::size_t k = 0; k < 3; ++k) {
      placed = placed && xyz[k] >= 0 && ReadNumber(table.At(r, xyz[k]), &atom.position[k + 1], &esd, &unread, &fraction);
    }
    if (!placed) continue;
    if (!ReadNumber(table.At(r, occupancy_column), &atom.occupancy, &esd, &unread, &fraction)) atom.occupancy = 1.0f;
    if (type_column >= 0 && !NotGiven(table.At(r, type_column))) {
      atom.element = ElementOfTypeSymbol(CifValueText(table.At(r, type_column)));
    } else if (label_column >= 0 && !NotGiven(table.At(r, label_column))) {
      std::string symbol;
      atom.element = ElementOfLabel(CifValueText(table.At(r, label_column)), symbol);
    }
    atoms.push_back(atom);
  }
  return atoms;
}


}  // namespace

int ParseCifNumberWithEsd(std::span<char> text, float* value, float* esd) {
  *value = 0.0f;
  *esd = 0.0f;
  RemoveBlanks(text);
  double v = 0.0;
  double e = 0.0;
  if (!ReadCifNumberWithEsd(TrimRight(std::string_view(text.data(), text.size())), &v, &e)) return 1;
  // Beyond single precision the value and the e.s.d. are no finite numbers to the callers.
  *value = SinglePrecision(v);
  *esd = SinglePrecision(e);
  return 0;
}

namespace {

// The settings of the library of space group `number` (a CIF value, digits alone): each by its
// symbol, with ":1" or ":2" where the group has two origin choices. None for a value that is
// no number from 1 to 230.
std::vector<std::string> SettingNamesOfNumber(const std::string& number) {
  const std::string text = OneLine(number);
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  std::vector<std::string> names;
  for (const HallSetting& setting : SettingsOfGroupNumber(std::stoi(text))) {
    SymbolText symbol;
    symbol.Assign(setting.symbol);
    int count = 0;
    OperatorTable ops{};
    BuildSpaceGroupOperators(symbol, count, ops);
    names.emplace_back(symbol.Trimmed());
  }
  // Two settings of one symbol are its origin choices, 1 before 2.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (names[i] != names[i + 1]) continue;
    names[i] += ":1";
    names[i + 1] += ":2";
  }
  return names;
}

// "a, b or c".
std::string OrList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  return text;
}

// What the block gives of its space group: its symbols and operators, its cell as the choice
// needs it (PeekCell), the atoms of its atom-site loop and Z times the formula.
GroupEvidence ReadGroupEvidence(const CifBlock& block) {
  GroupEvidence evidence = ReadSymmetryItems(block);
  evidence.cell = [&block](const OperatorTable& ops, int count, std::array<float, 7>& cell) {
    return PeekCell(block, ops, count, cell);
  };
  evidence.atoms = LoopAtoms(block);
  evidence.formula_read =
      FormulaContent(block, evidence.formula, evidence.formula_told, evidence.formula_why);
  return evidence;
}

// The space group of slot n: the file's symbol, checked against its own operators where it
// has them, and the shift that moves its origin to the library's; "P 1" without a symbol.
// False, with the reason on the console, when the symbol cannot be read or names other
// operators.
bool ReadSpaceGroupOfSlot(const CifBlock& block, int n, CifSymbol& group, std::array<float, 3>& origin_shift,
                          SymbolText& lattice) {
  const int refused = ChooseSpaceGroup(ReadGroupEvidence(block), group, origin_shift, lattice);
  if (refused != 0) {
    WriteConsoleLine(" " + group.reason);
    // A symbol that reads is no error of the symbol: the operators beside it are refused.
    LogStatus(refused == kGroupOperatorsRefused ? "Error in symmetry operators" : "Error in spacegroup symbol");
    return false;
  }
  std::string number;
  if (group.symbol.IsBlank() && SymbolItem(block, {"_space_group_IT_number", "_symmetry_Int_Tables_number"}, number) &&
      OneLine(number) != "1") {
    // A group number alone names a setting only when its group has one (P -1, P 3 C 1): P 1
    // would drop the symmetry the file means. The settings of a group with several are named.
    const std::string given = " The file gives space group number " + OneLine(number) +
                              " but no Hermann-Mauguin symbol, Hall symbol or symmetry operators";
    const std::vector<std::string> settings = SettingNamesOfNumber(number);
    if (settings.size() != 1) {
      WriteConsoleLine(given + ", so the setting it means is not known" +
                       (settings.empty() ? std::string() : " (the library holds " + OrList(settings) + ")") +
                       ": give the symbol (_space_group_name_H-M_alt)");
      LogStatus("Error in spacegroup symbol");
      return false;
    }
    group.symbol.Assign(settings.front());
    WriteConsoleLine(given + ": its one setting, " + settings.front() + ", is taken");
  }
  if (group.symbol.IsBlank()) {
    LogStatus("Spacegroup symbol not found");
    g_phase_table.space_group[static_cast<std::size_t>(n)].Assign("P 1");
  } else {
    ShowImportProgress("Spacegroup", group.symbol.Trimmed());
    g_phase_table.space_group[static_cast<std::size_t>(n)] = group.symbol;
  }
  if (lattice.IsBlank()) lattice = g_phase_table.space_group[static_cast<std::size_t>(n)];
  return true;
}

// A number of the file as it writes it, in double precision (the cell's e.s.d. test): false
// when it is not given or does not read.
bool ReadTypedNumber(const std::string& raw, double* value, double* esd) {
  if (raw.empty() || NotGiven(raw)) return false;
  std::string text = CifValueText(raw);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
  return ReadCifNumberWithEsd(text, value, esd);
}

// The cell of slot n with its e.s.d.s, and in `typed` as the file writes it. False, with the
// reason on the console, when a length is not given (the lengths not given named in one line),
// an item does not read as a number, or the cell has no metric. An angle not given ('?' and '.'
// included) is the one space group `lattice` has (ImportGroupAngles: 120 between the axes of a
// hexagonal cell, the value of a given angle a rotation ties it to, else 90), said on the
// console. Where the file names its group (`named`), an angle not given that the group does not
// fix (ImportAnglesLeftFree: beta of a monoclinic cell, the angles of rhombohedral axes) refuses
// the file, the console naming it; a file that names no group has 90 for each.
bool ReadCell(const CifBlock& block, int n, const SymbolText& lattice, bool named, ImportTypedCell& typed) {
  auto& cell = g_phase_table.cell[static_cast<std::size_t>(n)];
  auto& cell_esd = g_phase_table.cell_esd[static_cast<std::size_t>(n)];
  cell = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  cell_esd = {};
  typed = ImportTypedCell{};
  bool read = true;
  std::array<bool, 7> given{};
  std::vector<std::string> missing_lengths;
  std::vector<std::string> missing_angles;
  for (std::size_t i = 0; i < kCellItems.size(); ++i) {
    const std::string item = "Unit cell " + std::string(kCellItems[i].name);
    std::string written;
    const std::string* raw = BlockValue(block, {kCellItems[i].tag}, &written);
    // '?' and '.' say that the item is not given, as its absence does.
    if (raw == nullptr || NotGiven(*raw)) {
      LogStatus(item + " not found");
      (i < 3 ? missing_lengths : missing_angles).emplace_back(kCellItems[i].name);
      continue;
    }
    float value = 0.0f;
    float esd = 0.0f;
    bool unread = false;
    if (!ReadNumber(*raw, &value, &esd, &unread)) {
      LogStatus(item + " not read");
      WriteConsoleLine(" " + item + " not read, the file is not imported: " + written + " " + *raw);
      read = false;
    } else {
      cell[i + 1] = value;
      cell_esd[i + 1] = esd;
      given[i + 1] = true;
      ReadTypedNumber(*raw, &typed.cell[i + 1], &typed.esd[i + 1]);
    }
  }
  const auto names = [](const std::vector<std::string>& list) {
    std::string text = list.front();
    for (std::size_t k = 1; k < list.size(); ++k) text += (k + 1 == list.size() ? " and " : ", ") + list[k];
    return text;
  };
  if (!missing_lengths.empty()) {
    WriteConsoleLine(" Unit cell " + names(missing_lengths) + " not found, the file is not imported");
    return false;
  }
  if (!read) return false;
  if (!missing_angles.empty()) {
    SymbolText symbol = lattice;
    int count = 0;
    OperatorTable ops{};
    if (!symbol.IsBlank()) BuildSpaceGroupOperators(symbol, count, ops);
    if (named && count > 0) {
      const std::array<bool, 7> free = ImportAnglesLeftFree(given, ops, count);
      std::vector<std::string> unfixed;
      for (std::size_t i = 4; i <= 6; ++i) {
        if (free[i]) unfixed.emplace_back(kCellItems[i - 1].name);
      }
      if (!unfixed.empty()) {
        WriteConsoleLine(" Unit cell " + names(unfixed) + " not found, and space group " +
                         std::string(lattice.Trimmed()) + " does not fix " + (unfixed.size() == 1 ? "it" : "them") +
                         ": the file is not imported");
        return false;
      }
    }
    if (ImportGroupAngles(cell, given, ops, count)) {
      std::vector<std::string> values;
      for (std::size_t i = 4; i <= 6; ++i) {
        if (!given[i]) values.push_back(ImportNumberText(cell[i]));
      }
      WriteConsoleLine(" Unit cell " + names(missing_angles) + " not found: " + names(values) + " degrees taken, as " +
                       "space group " + std::string(lattice.Trimmed()) + " has " +
                       (values.size() == 1 ? "it" : "them"));
    } else {
      WriteConsoleLine(" Unit cell " + names(missing_angles) + " not found: 90 degrees taken");
    }
    for (std::size_t i = 4; i <= 6; ++i) {
      if (!given[i]) typed.cell[i] = cell[i];
    }
  }
  const std::string fault = ImportCellFault(cell);
  if (!fault.empty()) {
    WriteConsoleLine(" " + fault + ": the file is not imported");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Atoms

// The charge of a type symbol: the digits beside its sign, 1 without digits (Fe3+ and Fe+3 are 3,
// O2- is -2, Cl- is -1); 0 without a sign.
int ChargeOfTypeSymbol(const std::string& text) {
  const std::size_t sign = text.find_first_of("+-");
  if (sign == std::string::npos || sign == 0) return 0;
  const auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  std::size_t from = sign;
  while (from > 0 && digit(from - 1)) --from;
  std::size_t to = sign + 1;
  if (from == sign) {
    while (to < text.size() && digit(to)) ++to;
  }
  const std::string digits = from < sign ? text.substr(from, sign - from) : text.substr(sign + 1, to - sign - 1);
  const int value = digits.empty() || digits.size() > 2 ? 1 : std::stoi(digits);
  return text[sign] == '-' ? -value : value;
}

// The element entry of a type symbol: its first two characters in any case, the second a blank
// when it is no letter (O2- is O); 0 when no entry of the element list matches.
int ElementOfTypeSymbol(const std::string& text) {
  char symbol[2] = {text.size() > 0 ? text[0] : ' ', text.size() > 1 ? text[1] : ' '};
  const bool letter = (symbol[1] >= 'A' && symbol[1] <= 'Z') || (symbol[1] >= 'a' && symbol[1] <= 'z');
  // Without regard to case, as labels are read: CA, ca and Ca are calcium, BR1- bromine.
  UpperCaseChar(symbol[0]);
  if (!letter) {
    symbol[1] = ' ';
  } else if (symbol[1] <= 'Z') {
    symbol[1] = static_cast<char>(symbol[1] - 'A' + 'a');
  }
  return GetElementNumber(std::string_view(symbol, 2));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The element a label begins with, as CIF reads a label without a type symbol: its first two
// letters when, read without regard to case, they are an element of the element list (Fe1,
// FE1, Ca; not NH1 or NO1, whose Nh and No the list does not hold), else its first letter
// (O-H9, OW, C10a). The entry of the element list, 0 when the letters name no element the list
// holds; the symbol in `symbol`.
int ElementOfLabel(const std::string& label, std::string& symbol) {
  symbol.clear();
  if (label.empty() || !IsLetter(label[0])) return 0;
  gemmi::El element = gemmi::El::X;
  if (label.size() > 1 && IsLetter(label[1])) {
    const char two[3] = {label[0], label[1], '\0'};
    element = gemmi::find_element(two);
    if (GetElementNumber(gemmi::element_name(element)) <= 0) element = gemmi::El::X;
  }
  if (element == gemmi::El::X) {
    const char one[2] = {label[0], '\0'};
    element = gemmi::find_element(one);
  }
  if (element == gemmi::El::X) return 0;
  symbol = gemmi::element_name(element);
  const std::string padded = symbol.size() == 1 ? symbol + " " : symbol;
  return GetElementNumber(padded);
}

// The label `text` as a four-character label of the project: blanks and control characters
// dropped, then cut to four.
std::string CutLabel(const std::string& text) {
  std::string label;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x20) label += c;
  }
  LabelText cut;
  cut.AssignCut(label);
  return cut.Str();
}

// The four-character labels of the new atoms (the file's labels cut), each distinct: an atom
// whose cut label an earlier atom has already is named on the console and labelled anew, by
// its label without signs (O-H10 is OH10) when that is free, else by its element letters and
// the lowest free number. No new label is the cut label of another atom.
std::vector<LabelText> DistinctLabels(const std::vector<std::string>& labels) {
  std::vector<LabelText> cut(labels.size());
  std::set<std::string> taken_by_file;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string label = CutLabel(labels[i]);
    cut[i].AssignCut(label.empty() ? std::string("X") : label);
    taken_by_file.insert(cut[i].Str());
  }
  std::set<std::string> given;
  std::vector<LabelText> out(labels.size());
  const auto free = [&](const std::string& text) {
    return !text.empty() && taken_by_file.count(text) == 0 && given.count(text) == 0;
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string first = cut[i].Str();
    if (given.count(first) == 0) {
      out[i] = cut[i];
      given.insert(first);
      continue;
    }
    std::string plain;
    for (const char c : labels[i]) {
      if (IsLetter(c) || (c >= '0' && c <= '9')) plain += c;
    }
    LabelText candidate;
    candidate.AssignCut(plain);
    std::string label = candidate.Str();
    if (!free(label) || plain.size() > static_cast<std::size_t>(kLabelWidth)) {
      std::string stem;
      for (const char c : labels[i]) {
        if (!IsLetter(c) || stem.size() == 2) break;
        stem += c;
      }
      if (stem.empty()) stem = "X";
      label.clear();
      for (int k = 1; k < 1000 && label.empty(); ++k) {
        const std::string text = stem + std::to_string(k);
        if (text.size() <= static_cast<std::size_t>(kLabelWidth) && free(text)) label = text;
      }
    }
    if (label.empty()) {
      out[i] = cut[i];  // no free label: the note says so
      WriteConsoleLine(" Atom " + OneLine(labels[i]) + " shares the label " + first + " with an earlier atom");
      continue;
    }
    out[i].Assign(label);
    given.insert(label);
    WriteConsoleLine(" Atom " + OneLine(labels[i]) + " is labelled " + label + ": its first four characters, " + first +
                     ", are an earlier atom's");
  }
  return out;
}

struct AtomSites {
  bool refused = false;                 // the file is not imported (the reason is on the console)
  int rows = 0;
  ImportAtoms atoms;                    // the atoms read, one a row with a position
  std::vector<std::string> labels;      // the file's labels, whole; made up for a row without one
  std::vector<bool> made_up;            // the label is the import's, not the file's
  std::vector<std::string> left_out;    // labels of the rows without a position
  std::vector<bool> displacement_read;  // B or U read
  std::vector<std::string> displacement_unread;  // the B or U that did not read ("U 1e40"), or empty
};

// The element symbols of a _chemical_formula_sum value ("Ca S O6 H4" gives Ca, S, O, H): each
// capital with the small letter after it; in a formula without small letters ("CA S O6") each
// word's letters.
std::vector<std::string> FormulaElements(const std::string& formula) {
  const bool small = std::any_of(formula.begin(), formula.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (!(c >= 'A' && c <= 'Z')) continue;
    std::string symbol(1, c);
    if (i + 1 < formula.size()) {
      const char next = formula[i + 1];
      if (small ? (next >= 'a' && next <= 'z') : (next >= 'A' && next <= 'Z')) {
        symbol += static_cast<char>(small ? next : next - 'A' + 'a');
        ++i;
      }
    }
    out.push_back(symbol);
  }
  return out;
}

// Atoms whose element was taken from a label that _chemical_formula_sum does not hold (water
// oxygen labelled Wat1 read as W) are named, one line per element.
void CheckLabelElementsAgainstFormula(const CifBlock& block,
                                      const std::vector<std::pair<std::string, std::string>>& label_elements) {
  const std::string* raw = BlockValue(block, {"_chemical_formula_sum"});
  if (raw == nullptr || NotGiven(*raw) || label_elements.empty()) return;
  const std::string formula = OneLine(CifValueText(*raw));
  const std::vector<std::string> held = FormulaElements(formula);
  if (held.empty()) return;
  std::vector<std::string> order;
  std::vector<std::string> atoms;
  for (const auto& [label, element] : label_elements) {
    if (std::find(held.begin(), held.end(), element) != held.end()) continue;
    const auto at = std::find(order.begin(), order.end(), element);
    if (at == order.end()) {
      order.push_back(element);
      atoms.push_back(OneLine(label));
    } else {
      atoms[static_cast<std::size_t>(at - order.begin())] += ", " + OneLine(label);
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool several = atoms[k].find(',') != std::string::npos;
    WriteConsoleLine(" Element " + order[k] + ", taken from the label" + (several ? "s" : "") + " of " + atoms[k] +
                     ", is not in _chemical_formula_sum '" + formula + "': set the type in the phase editor");
  }
}

// True when a value of the file has the form of a number as ReadNumber reads one: a CIF number
// of any size, its blanks dropped, or, with `fraction`, a simple fraction n/m.
bool NumberShaped(const std::string& raw, bool fraction) {
  std::string text = CifValueText(raw);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
  double value = 0.0;
  double esd = 0.0;
  if (ReadCifNumberWithEsd(text, &value, &esd)) return true;
  const std::size_t slash = text.find('/');
  if (!fraction || slash == std::string::npos) return false;
  const auto digits = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
  return digits(std::string_view(text).substr(sign, slash - sign)) && digits(std::string_view(text).substr(slash + 1));
}

// A column of a loop that the import reads as atoms, by its tag: its name in a message and
// whether it holds numbers (else words: labels, symbols, codes).
struct LoopColumn {
  std::string_view tag;
  std::string_view name;
  bool numbers;
};

// The columns of the atom-site loop whose kind is known, in the order a row's values are held
// against them: the label and the coordinates first.
constexpr std::array<LoopColumn, 12> kAtomSiteColumns{{
    {kLabelTag, "label", false},
    {"_atom_site_fract_x", "x", true},
    {"_atom_site_fract_y", "y", true},
    {"_atom_site_fract_z", "z", true},
    {kTypeTag, "type symbol", false},
    {"_atom_site_occupancy", "occupancy", true},
    {"_atom_site_U_iso_or_equiv", "Uiso", true},
    {"_atom_site_B_iso_or_equiv", "Biso", true},
    {"_atom_site_symmetry_multiplicity", "multiplicity", true},
    {"_atom_site_Wyckoff_symbol", "Wyckoff symbol", false},
    {"_atom_site_adp_type", "ADP type", false},
    {"_atom_site_calc_flag", "calc flag", false},
}};

// The tags of the anisotropic loop: the label, then the U columns 11, 22, 33, 12, 13, 23, then
// the B columns in the same order.
constexpr std::array<std::string_view, 13> kAnisoTags{
    "_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
    "_atom_site_aniso_U_12",  "_atom_site_aniso_U_13", "_atom_site_aniso_U_23", "_atom_site_aniso_B_11",
    "_atom_site_aniso_B_22",  "_atom_site_aniso_B_33", "_atom_site_aniso_B_12", "_atom_site_aniso_B_13",
    "_atom_site_aniso_B_23"};
constexpr std::array<LoopColumn, 14> kAnisoColumns{{
    {kAnisoTags[0], "label", false},
    {kAnisoTags[1], "U11", true},
    {kAnisoTags[2], "U22", true},
    {kAnisoTags[3], "U33", true},
    {kAnisoTags[4], "U12", true},
    {kAnisoTags[5], "U13", true},
    {kAnisoTags[6], "U23", true},
    {kAnisoTags[7], "B11", true},
    {kAnisoTags[8], "B22", true},
    {kAnisoTags[9], "B33", true},
    {kAnisoTags[10], "B12", true},
    {kAnisoTags[11], "B13", true},
    {kAnisoTags[12], "B23", true},
    {"_atom_site_aniso_type_symbol", "type symbol", false},
}};

// True when every row of `table`, the loop named `loop`, holds values of the kind of their
// columns: a number (a CIF number of any size, or a fraction n/m) in a column of numbers, and
// no value that reads as a number in a column of words that holds words ('?' and '.' stand in
// any column). The values of a loop whose rows hold more or fewer values than it has columns
// stand under the wrong tags (a coordinate as a label or a type symbol, a label as an
// occupancy), even where a row with a value too few and one with a value too many make the
// count come out whole: such a loop is refused, the console naming the first value that shows
// it and its row.
bool LoopFitsItsColumns(const CifTable& table, std::span<const LoopColumn> columns, std::string_view loop) {
  std::vector<int> at;
  std::vector<bool> holds_words;
  for (const LoopColumn& column : columns) {
    const int c = table.Column(column.tag);
    bool words = false;
    for (int r = 0; c >= 0 && r < table.Rows() && !words; ++r) {
      words = !NotGiven(table.At(r, c)) && !NumberShaped(table.At(r, c), false);
    }
    at.push_back(c);
    holds_words.push_back(words);
  }
  for (int r = 0; r < table.Rows(); ++r) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (at[k] < 0) continue;
      const std::string& raw = table.At(r, at[k]);
      if (NotGiven(raw)) continue;
      const bool number = NumberShaped(raw, columns[k].numbers);
      if (columns[k].numbers ? number : (!number || !holds_words[k])) continue;
      WriteConsoleLine(" The rows of the " + std::string(loop) + " do not fit its " + std::to_string(table.Columns()) +
                       " columns (the " + std::string(columns[k].name) + " of row " + std::to_string(r + 1) + ", " +
                       OneLine(CifValueText(raw)) + (number ? ", reads as a number" : ", does not read as a number") +
                       "): the file is not imported");
      return false;
    }
  }
  return true;
}

// True when each label of the anisotropic loop that reads as a number is a label of the
// atom-site loop. Labels that are numbers fit the column of numbers beside them: a row of the
// anisotropic loop with a value too few or too many puts a U or B of the next row under the
// label, and that number is no atom's. Otherwise the first such row is named on the console.
bool AnisotropicLabelsAreAtoms(const CifBlock& block) {
  const CifTable aniso(block, kAnisoTags);
  const int at = aniso.Column(kAnisoTags[0]);
  if (at < 0) return true;
  const CifTable sites(block, AtomSiteTableTags());
  const int site_label = sites.Column(kLabelTag);
  std::set<std::string> labels;
  for (int r = 0; site_label >= 0 && r < sites.Rows(); ++r) {
    if (!NotGiven(sites.At(r, site_label))) labels.insert(CifValueText(sites.At(r, site_label)));
  }
  for (int r = 0; r < aniso.Rows(); ++r) {
    const std::string& raw = aniso.At(r, at);
    if (NotGiven(raw) || !NumberShaped(raw, false) || labels.count(CifValueText(raw)) > 0) continue;
    WriteConsoleLine(" The rows of the anisotropic loop do not fit its " + std::to_string(aniso.Columns()) +
                     " columns (the label of row " + std::to_string(r + 1) + ", " + OneLine(CifValueText(raw)) +
                     ", reads as a number and is no label of the atom-site loop): the file is not imported");
    return false;
  }
  return true;
}

// True when the rows of the atom-site loop and of the anisotropic loop fit their columns
// (LoopFitsItsColumns, AnisotropicLabelsAreAtoms).
bool AtomLoopsFitTheirColumns(const CifBlock& block) {
  return LoopFitsItsColumns(CifTable(block, AtomSiteTableTags()), kAtomSiteColumns, "atom-site loop") &&
         LoopFitsItsColumns(CifTable(block, kAnisoTags), kAnisoColumns, "anisotropic loop") &&
         AnisotropicLabelsAreAtoms(block);
}

// The rows of the atom-site table as atoms, all of them. A row without a
// position ('?' or '.' for a coordinate: a dummy atom) is left out and named. A row without a
// label is labelled by the import: its element and the lowest number that makes a label no
// other atom has, named in one line. A block without an atom-site table, and one none of whose
// rows has a position, give a phase without atoms, said in a status line and a console line.
// Refused, with the reason on the console, when the table lacks a column of the fractional
// coordinates.
AtomSites ReadAtomSites(const CifBlock& block) {
  AtomSites sites;
  const CifTable table(block, AtomSiteTableTags());
  if (table.Rows() == 0) {
    LogStatus("Atomic parameters not found");
    WriteConsoleLine(" data_" + OneLine(block.name) +
                     " has no atom-site loop (_atom_site_fract_x, y and z): the phase has no atoms");
    return sites;
  }
  enum Column { kLabel, kX, kY, kZ, kOccupancy, kU, kB, kType };
  std::array<int, 8> col{};
  std::size_t t = 0;
  for (const std::string_view tag : kAtomSiteTags) col[t++] = table.Column(tag);
  std::string missing;
  for (const Column c : {kX, kY, kZ}) {
    if (col[c] < 0) missing += std::string(missing.empty() ? "" : ", ") + std::string(kAtomSiteTags[c]);
  }
  if (!missing.empty()) {
    const bool cartesian = std::all_of(kCartesianTags.begin(), kCartesianTags.end(),
                                       [&table](std::string_view tag) { return table.Column(tag) >= 0; });
    WriteConsoleLine(std::string(" The atom-site loop has no ") + missing + (missing.find(',') != std::string::npos ? " columns" : " column") +
                     (cartesian ? " (it gives Cartesian coordinates, _atom_site_Cartn_x, y and z, which the import does "
                                  "not read)"
                                : "") +
                     ": the file is not imported");
    sites.refused = true;
    return sites;
  }
  Progress("ImportCIF atoms localized");
  // A row's label as the file gives it: empty for none (no column, '?', '.', blanks).
  const auto file_label = [&](int r) {
    if (col[kLabel] < 0 || NotGiven(table.At(r, col[kLabel]))) return std::string();
    const std::string text = CifValueText(table.At(r, col[kLabel]));
    return CutLabel(text).empty() ? std::string() : text;
  };
  // The labels of the file, cut to four: a label the import makes up is none of them.
  std::set<std::string> taken;
  for (int r = 0; r < table.Rows(); ++r) {
    const std::string label = file_label(r);
    if (!label.empty()) taken.insert(CutLabel(label));
  }
  std::vector<std::string> from_labels;
  std::vector<std::pair<std::string, std::string>> label_elements;
  std::vector<std::string> no_element;
  std::vector<std::string> made_up;     // "X1 (row 3)"
  std::vector<std::string> made_up_untyped;
  FractionNotes fractions;
  int without_position = 0;
  for (int r = 0; r < table.Rows(); ++r) {
    std::string label = file_label(r);
    const bool labelled = !label.empty();
    if (NotGiven(table.At(r, col[kX])) || NotGiven(table.At(r, col[kY])) || NotGiven(table.At(r, col[kZ]))) {
      const std::string atom =
          labelled ? "Atom " + OneLine(label)
                   : "The atom of row " + std::to_string(r + 1) + ", which has no label (" +
                         (col[kLabel] < 0 ? std::string("no _atom_site_label column") : OneLine(table.At(r, col[kLabel]))) +
                         "),";
      WriteConsoleLine(" " + atom + " has no position (" + OneLine(table.At(r, col[kX])) + " " +
                       OneLine(table.At(r, col[kY])) + " " + OneLine(table.At(r, col[kZ])) + "): it is left out");
      if (labelled) sites.left_out.push_back(label);
      ++without_position;
      continue;
    }
    ImportAtom& atom = sites.atoms.emplace_back();
    ++sites.rows;
    int type = 0;
    const bool typed = col[kType] >= 0 && !NotGiven(table.At(r, col[kType]));
    const std::string word = typed ? CifValueText(table.At(r, col[kType])) : std::string();
    if (typed) {
      type = ElementOfTypeSymbol(word);
      atom.charge = ChargeOfTypeSymbol(word);
    }
    if (!labelled) {
      // The element's symbol and the lowest free number.
      std::string stem = "X";
      if (type > 0) {
        ElementSymbol symbol;
        GetElementSymbol(symbol, type);
        if (!symbol.Trimmed().empty()) stem = std::string(symbol.Trimmed());
      }
      for (int k = 1; k < 10000 && label.empty(); ++k) {
        const std::string text = stem + std::to_string(k);
        if (text.size() <= static_cast<std::size_t>(kLabelWidth) && taken.count(text) == 0) label = text;
      }
      if (label.empty()) label = stem;  // no free label: DistinctLabels names the clash
      taken.insert(label);
      made_up.push_back(label + " (row " + std::to_string(r + 1) + ")");
    }
    sites.labels.push_back(label);
    sites.made_up.push_back(!labelled);
    if (typed) {
      if (type <= 0) {
        WriteConsoleLine(" Type symbol " + OneLine(word) + " of atom " + OneLine(label) +
                         " names no element: type 1 (H) taken");
      }
    } else if (!labelled) {
      made_up_untyped.push_back(label);
    } else {
      std::string symbol;
      type = ElementOfLabel(label, symbol);
      if (type > 0) {
        if (std::find(from_labels.begin(), from_labels.end(), symbol) == from_labels.end()) {
          from_labels.push_back(symbol);
        }
        label_elements.emplace_back(label, symbol);
      } else {
        no_element.push_back(label);
      }
    }
    atom.type = type > 0 ? type : 1;
    auto& p = atom.params;
    auto& e = atom.esd;
    p = {};
    e = {};
    p[4] = 1.0f;
    ReadRowNumber(table, r, col[kX], label, &p[1], &e[1], &fractions);
    ReadRowNumber(table, r, col[kY], label, &p[2], &e[2], &fractions);
    ReadRowNumber(table, r, col[kZ], label, &p[3], &e[3], &fractions);
    ReadRowNumber(table, r, col[kOccupancy], label, &p[4], &e[4], &fractions);
    // Per atom, B where the B column holds a number, else 8π²U where the U column does.
    float u = 0.0f;
    float u_esd = 0.0f;
    bool displacement = true;
    std::string unread;
    if (!ReadRowNumber(table, r, col[kB], label, &p[5], &e[5], &fractions)) {
      if (ReadRowNumber(table, r, col[kU], label, &u, &u_esd, &fractions)) {
        p[5] = kEightPiSquared * u;
        e[5] = kEightPiSquared * u_esd;
      } else {
        p[5] = 3.0f;
        displacement = false;
        // The value that stood there and did not read, U before B as the file's usual column.
        for (const Column c : {kU, kB}) {
          if (unread.empty() && col[c] >= 0 && !NotGiven(table.At(r, col[c]))) {
            unread = std::string(c == kU ? "U " : "B ") + OneLine(CifValueText(table.At(r, col[c])));
          }
        }
      }
    }
    sites.displacement_read.push_back(displacement);
    sites.displacement_unread.push_back(unread);
  }
  if (without_position == table.Rows()) {
    LogStatus("Atomic parameters not found");
    WriteConsoleLine(" No atom of the atom-site loop has a position: the phase has no atoms");
    return sites;
  }
  if (!made_up.empty()) {
    WriteConsoleLine(" Atoms without a label in the file are labelled " + CommaList(made_up));
  }
  if (!made_up_untyped.empty()) {
    WriteConsoleLine(" Atoms without a label or a type symbol take type 1 (H): " + CommaList(made_up_untyped));
  }
  if (!fractions.empty()) {
    WriteConsoleLine(" Values read as fractions: " + CommaList(fractions));
  }
  if (!from_labels.empty()) {
    WriteConsoleLine(" No _atom_site_type_symbol " + std::string(col[kType] >= 0 ? "value" : "column") +
                     ": the elements are taken from the labels (" + CommaList(from_labels) + ")");
    CheckLabelElementsAgainstFormula(block, label_elements);
  }
  for (const std::string& label : no_element) {
    WriteConsoleLine(" Label " + OneLine(label) + " names no element and there is no type symbol: type 1 (H) taken");
  }
  const std::vector<LabelText> distinct = DistinctLabels(sites.labels);
  for (std::size_t r = 0; r < sites.atoms.size(); ++r) sites.atoms[r].label = distinct[r];
  Progress("ImportCIF coordinates ready");
  return sites;
}

}  // namespace

void MoveAtomsToLibraryOrigin(ImportAtoms& atoms, const std::array<float, 3>& origin_shift, const CifSymbol& group) {
  if (origin_shift == std::array<float, 3>{0.0f, 0.0f, 0.0f}) return;
  for (ImportAtom& atom : atoms) {
    for (std::size_t k = 0; k < 3; ++k) atom.params[k + 1] += origin_shift[k];
  }
  WriteConsoleLine(FormatFields(Layout("(' Origin moved by',3F9.5,' to the setting of ',A)"),
                                {origin_shift[0], origin_shift[1], origin_shift[2], group.symbol.Trimmed()}));
}

namespace {

// The anisotropic table: each row's U (or B = 8π²U) turned into β with the reciprocal lengths
// a*, b*, c* and given to the atom of the same label (the whole label, as the file writes it;
// the first row of a label counts). A row of no atom, and a later row of a label, are named
// and not used; the row of an atom left out for want of a position is passed over. The rows
// used go to the console as β, labelled. Returns whether the block
// has the table.
bool ReadAnisotropicTable(const CifBlock& block, AtomSites& sites,
                          const std::array<float, 3>& reciprocal, std::vector<bool>& aniso_given) {
  aniso_given.assign(static_cast<std::size_t>(sites.rows), false);
  const CifTable table(block, kAnisoTags);
  if (table.Rows() == 0) return false;
  std::array<int, 7> col{};
  col[0] = table.Column(kAnisoTags[0]);
  // The U columns; a table without any gives B columns.
  bool u_table = false;
  for (std::size_t t = 1; t <= 6; ++t) u_table = u_table || table.Column(kAnisoTags[t]) >= 0;
  for (std::size_t t = 1; t <= 6; ++t) col[t] = table.Column(kAnisoTags[u_table ? t : t + 6]);
  const char* name = u_table ? "U" : "B";
  WriteConsoleLine(std::string(" Anisotropic loop, the column of label, ") + name + "11, " + name + "22, " + name +
                   "33, " + name + "12, " + name + "13 and " + name + "23 (0 for none):");
  WriteConsoleLine(FormatFields(Layout("(7I5)"),
                                {col[0] + 1, col[1] + 1, col[2] + 1, col[3] + 1, col[4] + 1, col[5] + 1, col[6] + 1}));
  if (col[0] < 0) {
    WriteConsoleLine(" The anisotropic loop has no _atom_site_aniso_label column: its values are not used");
    return true;
  }
  const auto [as, bs, cs] = reciprocal;
  // β_ij = 2π²·a*_i·a*_j·U_ij in the order 11, 22, 33, 12, 13, 23; from B_ij = 8π²U_ij,
  // β_ij = a*_i·a*_j·B_ij / 4.
  const float k = u_table ? kTwoPiSquared : 0.25f;
  const std::array<float, 6> factor{k * as * as, k * bs * bs, k * cs * cs, k * as * bs, k * as * cs, k * bs * cs};
  WriteConsoleLine(" Anisotropic displacement parameters as beta:");
  WriteConsoleLine("Atom    beta11    beta22    beta33    beta12    beta13    beta23");
  std::vector<std::string> unused;
  for (int r = 0; r < table.Rows(); ++r) {
    const std::string label = CifValueText(table.At(r, col[0]));
    // The atom of the file's label (a label the import made up is none of the file's).
    std::size_t a = 0;
    bool matched = false;
    if (!NotGiven(table.At(r, col[0]))) {
      for (std::size_t k = 0; k < sites.labels.size() && !matched; ++k) {
        if (!sites.made_up[k] && sites.labels[k] == label) {
          a = k;
          matched = true;
        }
      }
    }
    // Only rows given to an atom stand in the table; the others are named after it, but the
    // row of an atom left out for want of a position, which is named already.
    if (!matched) {
      if (std::find(sites.left_out.begin(), sites.left_out.end(), label) == sites.left_out.end()) {
        unused.push_back(" Anisotropic row " + OneLine(label) + " is no atom of the atom-site loop: not used");
      }
      continue;
    }
    if (aniso_given[a]) {
      unused.push_back(" Anisotropic row " + OneLine(label) + " repeats the label of an earlier row: not used");
      continue;
    }
    ImportAtom& atom = sites.atoms[a];
    const LabelText shown = atom.label;
    std::array<float, 6> beta{};
    std::array<float, 6> esd{};
    for (std::size_t j = 0; j < 6; ++j) {
      float u = 0.0f;
      float u_esd = 0.0f;
      ReadRowNumber(table, r, col[j + 1], label, &u, &u_esd);
      beta[j] = factor[j] * u;
      esd[j] = factor[j] * u_esd;
    }
    WriteConsoleLine(
        FormatFields(Layout("(A4,6F10.5)"), {shown, beta[0], beta[1], beta[2], beta[3], beta[4], beta[5]}));
    aniso_given[a] = true;  // the first row of a label counts
    for (std::size_t j = 0; j < 6; ++j) {
      atom.params[j + 6] = beta[j];
      atom.esd[j + 6] = esd[j];
    }
  }
  for (const std::string& line : unused) WriteConsoleLine(line);
  return true;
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

// The anisotropic values of the new atoms, then B: an atom with a β above 1e-6 in magnitude
// has no B (set to 0, said once for all such atoms); an atom with neither B, U nor β keeps
// the default 3.0, logged with its label and the value that did not read, if one stood there.
void ReadDisplacements(const CifBlock& block, AtomSites& sites, const std::array<float, 3>& reciprocal) {
  for (ImportAtom& atom : sites.atoms) {
    for (std::size_t j = 6; j <= 11; ++j) {
      atom.params[j] = 0.0f;
      atom.esd[j] = 0.0f;
    }
  }
  std::vector<bool> aniso_given;
  const bool has_table = ReadAnisotropicTable(block, sites, reciprocal, aniso_given);
  int replaced = 0;
  std::vector<std::string> missing;  // the atoms that keep B = 3.0, each with a value that did not read
  bool any_read = false;
  for (int r = 0; r < sites.rows; ++r) {
    ImportAtom& atom = sites.atoms[static_cast<std::size_t>(r)];
    auto& p = atom.params;
    auto& e = atom.esd;
    const bool anisotropic = std::any_of(p.begin() + 6, p.begin() + 12, [](float v) { return std::fabs(v) > 1e-6f; });
    const bool read = sites.displacement_read[static_cast<std::size_t>(r)];
    any_read = any_read || read || anisotropic;
    if (anisotropic) {
      if (read) ++replaced;
      p[5] = 0.0f;
      e[5] = 0.0f;
    } else if (!read) {
      const std::string& unread = sites.displacement_unread[static_cast<std::size_t>(r)];
      missing.push_back(std::string(atom.label.Trimmed()) + (unread.empty() ? "" : " (" + unread + " not read)"));
    }
  }
  if (replaced > 0) {
    WriteConsoleLine(" B set to 0 for " + std::to_string(replaced) + (replaced == 1 ? " atom" : " atoms") +
                     " with anisotropic displacement parameters, which replace it");
  }
  if (!missing.empty()) {
    // A long list is cut: the console lines of the values that did not read name them all.
    LogStatus("Displacement parameter not found: B = 3.0 for " + ImportCutList(missing, ", "));
  }
  if (!has_table && !any_read) LogStatus("Thermal parameters not found");
  Progress(has_table ? "ImportCIF aniso ready" : "ImportCIF no aniso");
}

// The file as a CIF document, its lines split as a project file's are (so that CR LF, LF CR, a
// lone CR and a byte-order mark read alike). False, the reason on the console, when it does
// not read as CIF or holds no data block.
bool ReadDocument(ImportTextFile& file, const PathText& file_name, CifDocument& doc) {
  std::string text;
  std::string line;
  bool blank = true;
  while (file.ReadLine(line)) {
    text += line;
    text += '\n';
    blank = blank && line.find_first_not_of(" \t") == std::string::npos;
  }
  file.Close();
  // A byte above 127 (an accented name in a free-text item) is no CIF character outside quotes
  // and text fields, and no item the import takes needs one: it is read as '~', so that such a
  // byte does not refuse a file whose structure reads.
  std::string parsed = text;
  for (char& c : parsed) {
    if (static_cast<unsigned char>(c) > 127) c = '~';
  }
  std::string error;
  std::size_t error_line = 0;
  if (!ParseCifDocument(parsed, std::string(file_name.Trimmed()), doc, error, error_line)) {
    WriteConsoleLine(" Not read as a CIF, the file is not imported: " + error);
    // The line the parser stopped in, as the file writes it.
    if (error_line >= 1) {
      std::size_t start = 0;
      for (std::size_t k = 1; k < error_line && start != std::string::npos; ++k) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
      }
      if (start != std::string::npos && start < text.size()) {
        constexpr std::size_t kShown = 200;  // a longer line is shown in part
        const std::size_t length = text.find('\n', start) - start;
        std::string shown = OneLine(text.substr(start, std::min(length, kShown)));
        if (length > kShown) shown += " ...";
        WriteConsoleLine(" Line " + std::to_string(error_line) + ": " + shown);
      }
    }
    LogStatus("Error in CIF syntax");
    return false;
  }
  if (doc.blocks.empty()) {
    WriteConsoleLine(blank ? " The file is empty, it is not imported"
                           : " The file holds no data block (data_), it is not imported");
    return false;
  }
  return true;
}

int ImportBlock(int n, const CifBlock& block, int offset) {
  const auto s = static_cast<std::size_t>(n);
  CifSymbol group;
  std::array<float, 3> origin_shift{};
  // Every row is read before each place is kept once and the atoms counted: only a file beyond
  // what an import reads is refused by its rows.
  if (!ImportAtomRowsWithinLimit(CifTable(block, AtomSiteTableTags()).Rows())) return 2;
  if (!AtomLoopsFitTheirColumns(block)) return 2;
  SymbolText lattice;
  if (!ReadSpaceGroupOfSlot(block, n, group, origin_shift, lattice)) return 2;
  ImportTypedCell typed;
  if (!ReadCell(block, n, lattice, !group.symbol.IsBlank(), typed)) return 2;
  if (!ImportCellFitsGroup(n, &typed)) return 2;
  const std::array<float, 3> reciprocal = ImportReciprocalLengths(g_phase_table.cell[s]);
  Progress("ImportCIF cell ready");

  AtomSites sites = ReadAtomSites(block);
  if (sites.refused) return 2;
  MoveAtomsToLibraryOrigin(sites.atoms, origin_shift, group);
  ReadDisplacements(block, sites, reciprocal);
  // Atoms the group makes one with an earlier atom of their element (its images) are named and
  // taken out: each place is kept once for each element. Only then are the atoms counted
  // against the atom list.
  KeepEachPlaceOnce(n, sites.atoms);
  if (!StoreImportedAtoms(n, offset, sites.atoms)) return 2;
  g_phase_table.atom_total = offset + g_phase_table.atom_count[s];

  SetImportedPhaseDefaults(s);
  g_job_control.phase_count = n;
  return 0;
}

}  // namespace

int ImportCIF(int n, const PathText& file_name) {
  Progress("ImportCIF started");
  // The file heads its notes, so that the notes of several imports can be told apart.
  LogStatus("Reading CIF " + std::string(file_name.Trimmed()));
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening CIF", file)) return 1;
  const int offset = ImportAtomOffset(n);
  Progress("ImportCIF file ready");
  ImportRollback rollback;
  try {
    CifDocument doc;
    if (!ReadDocument(file, file_name, doc)) return 2;
    const CifBlock* block = ChooseBlock(doc);
    if (block == nullptr) return 2;
    const int status = ImportBlock(n, *block, offset);
    if (status != 0) return status;
  } catch (const std::exception& e) {
    WriteConsoleLine(" The CIF could not be read, the file is not imported: " + std::string(e.what()));
    return 2;
  } catch (...) {
    WriteConsoleLine(" The CIF could not be read, the file is not imported");
    return 2;
  }
  Progress("ImportCIF done");
  rollback.Keep();
  return 0;
}

}  // namespace torval
