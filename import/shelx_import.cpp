#include "import/shelx_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_import.h"
#include "import/cif_space_group.h"
#include "import/group_choice.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "import/origin_choice.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"
#include "project/project.h"

namespace torval {

namespace {

constexpr int kShelxNameWidth = 4;

constexpr float kEightPiSquared = 78.956835f;
constexpr float kTwoPiSquared = 19.739209f;

// What SHELX takes for an atom line that leaves them out: SOF 11 (a fixed 1) and U 0.05.
constexpr double kDefaultSof = 11.0;
constexpr double kDefaultU = 0.05;

// Names of the SHELX instructions (SHELXL's, and those of the structure-solution programs that
// share the file), which the atom pass skips: the first four characters of a line in lower
// case, the three-letter names with a blank as the fourth.
constexpr std::array<std::string_view, 93> kInstructionNames{
    "abin", "acta", "afix", "anis", "ansc", "ansr", "basf", "bede", "bind", "bloc", "bond", "bump", "cell",
    "cgls", "chiv", "conf", "conn", "damp", "dang", "defs", "delu", "dfix", "disp", "eadp", "egen", "end ",
    "eqiv", "esel", "exti", "exyz", "fend", "find", "flat", "fmap", "frag", "free", "fvar", "grid", "hfix",
    "hklf", "hope", "htab", "init", "isor", "l.s.", "latt", "laue", "list", "lone", "merg", "mole", "more",
    "move", "mpla", "ncsy", "neut", "omit", "part", "patt", "phan", "plan", "prig", "psee", "rem ", "resi",
    "rigu", "rtab", "sadi", "same", "sfac", "shel", "simu", "size", "slim", "spec", "stir", "sump", "swat",
    "symm", "temp", "texp", "time", "titl", "tref", "twin", "twst", "unit", "vect", "wght", "wigl", "wpdb",
    "xnpd", "zerr"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One instruction or atom of the file: a line, with the lines after it joined where it goes on
// (a "=" read as a blank), as SHELX continues any instruction. `text` holds the instruction
// without its comments; `first_words` counts the words of the first line, `first_line` is that
// line as read.
struct ShelxStatement {
  std::string text;
  std::string first_line;
  int first_words = 0;
  bool continued = false;
};

// The first four characters of a statement, blank-padded.
std::string Head(std::string_view text) {
  std::string head(text.substr(0, std::min<std::size_t>(text.size(), 4)));
  head.resize(4, ' ');
  return head;
}

std::string UpperHead(std::string_view text) {
  std::string head = Head(text);
  UpperCaseKeyword(head.data());
  return head;
}

std::string LowerHead(std::string_view text) {
  std::string head = Head(text);
  LowerCaseKeyword(head.data());
  return head;
}

// The blank-separated words of `text` (blanks and tabs; also commas when `commas`).
std::vector<std::string_view> WordsOf(std::string_view text, bool commas = false) {
  std::vector<std::string_view> words;
  const auto separates = [commas](char c) { return IsBlank(c) || (commas && c == ','); };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separates(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !separates(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The instruction of a line, in `text`, without what SHELX ignores: every character from the
// first "!" or "=" on. True when that character is "=": the instruction goes on in the next
// line.
bool SplitOffComment(std::string_view line, std::string_view& text) {
  const std::size_t at = line.find_first_of("!=");
  text = line.substr(0, at);
  return at != std::string_view::npos && line[at] == '=';
}

// The lines of the file, whole, as statements. Remarks and the title keep their text whole and
// are never continued.
std::vector<ShelxStatement> ReadStatements(ImportTextFile& file) {
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  std::vector<ShelxStatement> statements;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ShelxStatement s;
    s.first_line = lines[i];
    const std::string head = UpperHead(lines[i]);
    std::string_view text = lines[i];
    const bool text_line = head.substr(0, 3) == "REM" || head == "TITL";
    s.continued = !text_line && SplitOffComment(lines[i], text);
    s.text = std::string(text);
    s.first_words = static_cast<int>(WordsOf(s.text).size());
    // Each continuation line may itself go on.
    for (bool more = s.continued; more && i + 1 < lines.size();) {
      ++i;
      more = SplitOffComment(lines[i], text);
      s.text += ' ';
      s.text += text;
    }
    statements.push_back(std::move(s));
  }
  return statements;
}

// The first statement whose first four characters, upper-cased, are `keyword` (up to END when
// `before_end`), or null.
const ShelxStatement* FindInstruction(const std::vector<ShelxStatement>& statements, std::string_view keyword,
                                      bool before_end = false) {
  for (const ShelxStatement& s : statements) {
    const std::string head = UpperHead(s.text);
    if (before_end && head.substr(0, 3) == "END") return nullptr;
    if (head == keyword) return &s;
  }
  return nullptr;
}

// A number of an instruction or atom line, read whole; false for a word that is no number or
// that a float cannot hold.
bool ReadNumber(std::string_view word, double& value) {
  double v = 0.0;
  if (!ParseRealField(word, 0, &v) || !(std::fabs(v) <= std::numeric_limits<float>::max())) return false;
  value = v;
  return true;
}

// A value for a float field, held within the range of a float.
float ToFloat(double v) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kLargest, kLargest));
}

// The 0-based position of the word "in" of the TITL line that names the space group, or npos:
// the first "in" in lower case that stands as a word (blanks, tabs or the line's ends on each
// side), else the first such word in any case (IN, In), so that a title that begins with the
// element In still finds its "in".
std::size_t FindWordIn(std::string_view line) {
  std::size_t any_case = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const char a = line[i];
    const char b = line[i + 1];
    if ((a != 'i' && a != 'I') || (b != 'n' && b != 'N')) continue;
    if ((i > 0 && !IsBlank(line[i - 1])) || (i + 2 < line.size() && !IsBlank(line[i + 2]))) continue;
    if (a == 'i' && b == 'n') return i;
    if (any_case == std::string_view::npos) any_case = i;
  }
  return any_case;
}

// The symbol the TITL line gives after its word "in", up to a comma, semicolon, "#" or "!";
// empty when it names none.
std::string TitleSymbolText(std::string_view line) {
  const std::size_t at = FindWordIn(line);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + 2);
  rest = rest.substr(0, rest.find_first_of(",;#!"));
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(TrimRight(rest.substr(first)));
}

// A symmetry operator of the file: rotation rows and the translation in twelfths (0 to 11).
struct ShelxOperator {
  std::array<int, 9> rotation{};
  std::array<int, 3> twelfths{};
  auto operator<=>(const ShelxOperator&) const = default;
};

int Twelfths(double t) {
  const long n = std::lround(t * 12.0);
  return static_cast<int>(((n % 12) + 12) % 12);
}

// The symmetry the LATT and SYMM instructions give: the identity and each SYMM operator, with
// the inversion when LATT is positive (1 without LATT) and the centring its size names (1 P,
// 2 I, 3 R obverse, 4 F, 5 A, 6 B, 7 C). A file with neither gives those of LATT 1, the
// identity and the inversion.
struct ShelxSymmetry {
  bool given = false;  // a LATT or SYMM line stands before END
  std::vector<std::string> texts;  // every operator, as x,y,z texts
  std::vector<std::string> unread;  // SYMM lines that do not read, each with why
};

ShelxSymmetry ReadFileSymmetry(const std::vector<ShelxStatement>& statements) {
  ShelxSymmetry symmetry;
  int latt = 1;
  bool latt_read = false;
  std::vector<ShelxOperator> ops(1);
  ops[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const ShelxStatement& s : statements) {
    const std::string head = UpperHead(s.text);
    if (head.substr(0, 3) == "END") break;
    if (head == "LATT" && !latt_read) {
      symmetry.given = true;
      latt_read = true;
      const std::vector<std::string_view> words = WordsOf(std::string_view(s.text).substr(4));
      int n = 0;
      if (words.empty() || !ParseIntegerField(words[0], &n) || n == 0 || n < -7 || n > 7) {
        WriteConsoleLine(" LATT not read, LATT 1 taken: " + std::string(TrimRight(s.first_line)));
      } else {
        latt = n;
      }
    } else if (head == "SYMM") {
      symmetry.given = true;
      const std::string_view text = std::string_view(s.text).substr(4);
      const std::string problem = ImportOperatorProblem(text);
      if (!problem.empty()) {
        symmetry.unread.push_back(std::string(TrimRight(s.first_line)) + " (" + problem + ")");
        continue;
      }
      SymmetryRowValues num, den, xc, yc, zc;
      ParseSymmetryOperator(text, num, den, xc, yc, zc);
      ShelxOperator op;
      for (std::size_t r = 0; r < 3; ++r) {
        op.rotation[3 * r] = static_cast<int>(std::lround(xc[r]));
        op.rotation[3 * r + 1] = static_cast<int>(std::lround(yc[r]));
        op.rotation[3 * r + 2] = static_cast<int>(std::lround(zc[r]));
        op.twelfths[r] = den[r] != 0.0f ? Twelfths(static_cast<double>(num[r]) / static_cast<double>(den[r])) : 0;
      }
      ops.push_back(op);
    }
  }
  if (latt > 0) {
    const std::size_t n = ops.size();
    for (std::size_t i = 0; i < n; ++i) {
      ShelxOperator inverted = ops[i];
      for (int& r : inverted.rotation) r = -r;
      for (int& t : inverted.twelfths) t = (12 - t) % 12;
      ops.push_back(inverted);
    }
  }
  static constexpr std::array<std::array<std::array<int, 3>, 4>, 8> kCentring{{
      {{{0, 0, 0}}},
      {{{0, 0, 0}}},
      {{{0, 0, 0}, {6, 6, 6}}},
      {{{0, 0, 0}, {8, 4, 4}, {4, 8, 8}}},
      {{{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}}},
      {{{0, 0, 0}, {0, 6, 6}}},
      {{{0, 0, 0}, {6, 0, 6}}},
      {{{0, 0, 0}, {6, 6, 0}}},
  }};
  static constexpr std::array<int, 8> kCentringCount{1, 1, 2, 3, 4, 2, 2, 2};
  const auto lattice = static_cast<std::size_t>(std::abs(latt));
  std::set<ShelxOperator> all;
  for (int c = 0; c < kCentringCount[lattice]; ++c) {
    for (ShelxOperator op : ops) {
      for (std::size_t r = 0; r < 3; ++r) op.twelfths[r] = (op.twelfths[r] + kCentring[lattice][c][r]) % 12;
      all.insert(op);
    }
  }
  for (const ShelxOperator& op : all) {
    std::array<float, kOperatorNumbers + 1> row{};
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) row[4 * r + c + 1] = static_cast<float>(op.rotation[3 * r + c]);
      row[4 * r + 4] = static_cast<float>(op.twelfths[r]) / 12.0f;
    }
    symmetry.texts.push_back(OperatorToText(row));
  }
  return symmetry;
}

// The space group of the file: the symbol of the TITL line held against the operators of LATT
// and SYMM, and the shift that moves the file's origin to the library's.
struct ShelxGroup {
  bool titled = false;      // a TITL line stands in the file
  bool named = false;       // the TITL line names a space group that the library reads
  bool formed = false;      // the TITL line names none: LATT and SYMM give the group
  bool latt_taken = false;  // formed by the LATT 1 that a file without LATT and SYMM means
  CifSymbol group;          // that group, in the setting of the file's operators
  std::array<float, 3> shift{};
  int file_operators = 0;   // operators of LATT and SYMM (0 without them)
  // LATT and SYMM give part of the named group, a group of their own or not: the group is
  // chosen with the atoms (DecideGroupWithAtoms), from the symbol and these operators.
  bool by_atoms = false;
  std::string symbol_text;
  std::vector<std::string> operators;
};

// The group of a file whose TITL line names none: the setting of the library that the operators
// of LATT and SYMM form, after the origin shift found for it. False, with the reason on the
// console, when they form no setting that the library holds.
bool TakeGroupOfOperators(const ShelxSymmetry& symmetry, ShelxGroup& result) {
  SymbolText formed;
  if (!FindSettingOfOperators(symmetry.texts, formed, &result.shift)) {
    WriteConsoleLine(" The " + std::to_string(result.file_operators) +
                     " symmetry operators of LATT and SYMM form no setting of a space group that the library "
                     "holds: the file is not imported");
    return false;
  }
  result.group = CifSymbol{};
  result.group.symbol = formed;
  result.formed = true;
  return true;
}

// Reads the group and checks it; false, with the reason on the console, when the file's
// operators belong to no setting of the group the TITL line names, or, when the TITL line
// names none, to no setting of the library.
bool ReadSpaceGroup(const std::vector<ShelxStatement>& statements, ShelxGroup& result) {
  result = ShelxGroup{};
  const ShelxStatement* title = FindInstruction(statements, "TITL");
  result.titled = title != nullptr;
  const std::string text = title != nullptr ? TitleSymbolText(title->text) : std::string();
  if (!text.empty()) {
    if (NormalizeCifSymbol(text, result.group) == kCifSymbolOk) {
      result.named = true;
    } else {
      WriteConsoleLine(" TITL line: " + result.group.reason);
    }
  }
  const ShelxSymmetry symmetry = ReadFileSymmetry(statements);
  result.file_operators = symmetry.given ? static_cast<int>(symmetry.texts.size()) : 0;
  if (!symmetry.unread.empty()) {
    // Without the operator the file gives, its group would be another.
    for (const std::string& line : symmetry.unread) {
      WriteConsoleLine(" SYMM line not read, the file is not imported: " + line);
    }
    return false;
  }
  if (!result.named) {
    // Without LATT, SHELX takes LATT 1: a primitive, centrosymmetric structure (P -1).
    result.latt_taken = !symmetry.given;
    return TakeGroupOfOperators(symmetry, result);
  }
  const std::string group_name(result.group.symbol.Trimmed());
  if (!symmetry.given) {
    if (result.group.origin_choice != 1) return true;
    // Origin choice 1 named without operators: the origin table's shift to the library's
    // origin at the centre of symmetry.
    const int entry = FindOriginChoiceGroup(result.group.symbol);
    if (entry <= 0) {
      WriteConsoleLine(" Origin choice 1 of " + group_name + " needs the LATT and SYMM instructions in the file");
      return false;
    }
    GetOriginShift(entry, result.shift[0], result.shift[1], result.shift[2]);
    return true;
  }
  OperatorTable ops;
  const auto matches = [&](CifSymbol& group) {
    SymbolText symbol = group.symbol;
    int count = 0;
    BuildSpaceGroupOperators(symbol, count, ops);
    return MatchCifOperators(symmetry.texts, ops, count, result.shift);
  };
  if (matches(result.group)) return true;
  // A rhombohedral group named without its axes may be given on rhombohedral axes (LATT 1).
  const std::vector<std::string_view> words = WordsOf(text);
  const bool axes_named = text.find(':') != std::string::npos || words.back() == "H" || words.back() == "h" ||
                          group_name.ends_with(" R");
  if (group_name[0] == 'R' && !axes_named) {
    CifSymbol rhombohedral;
    if (NormalizeCifSymbol(text + ":R", rhombohedral) == kCifSymbolOk && matches(rhombohedral)) {
      result.group = rhombohedral;
      return true;
    }
  }
  // Operators that all belong to the named group and give part of it (the identity alone of
  // LATT -1; the operators of a smaller group a whole cell was written out in) are weighed with
  // the atoms, as the CIF import weighs such a list.
  {
    SymbolText symbol = result.group.symbol;
    int count = 0;
    BuildSpaceGroupOperators(symbol, count, ops);
    if (count > 0 && CompareCifOperators(symmetry.texts, ops, count).strays.empty()) {
      result.by_atoms = true;
      result.symbol_text = text;
      result.operators = symmetry.texts;
      return true;
    }
  }
  WriteConsoleLine(" The " + std::to_string(result.file_operators) +
                   " symmetry operators of LATT and SYMM do not belong to space group " + group_name +
                   " of the TITL line: the file is not imported");
  SymbolText formed;
  if (FindSettingOfOperators(symmetry.texts, formed)) {
    WriteConsoleLine(" LATT and SYMM form space group " + std::string(formed.Trimmed()) +
                     ": name it after \"in\" on the TITL line to import the file");
  }
  return false;
}

// The title (slot 1 only) and the space group of slot n: the TITL line's, else the one LATT
// and SYMM form (P -1 of LATT 1 when the file has neither), named on the console.
void StoreTitleAndSpaceGroup(const std::vector<ShelxStatement>& statements, int n, const ShelxGroup& group) {
  const auto s = static_cast<std::size_t>(n);
  if (n == 1) g_project_files.title.Assign("SHELX data");
  g_phase_table.space_group[s].Assign("P 1");
  const ShelxStatement* title = FindInstruction(statements, "TITL");
  if (title == nullptr) {
    LogStatus("Title line not found");
  } else if (n == 1) {
    // The title begins at its first character after the keyword.
    std::string_view text = title->text;
    text = text.substr(std::min<std::size_t>(text.size(), 4));
    text = text.substr(std::min(text.size(), text.find_first_not_of(" \t")));
    g_project_files.title.AssignCut(text.substr(0, std::min<std::size_t>(text.size(), kTitleWidth)));
  }
  const std::string_view why =
      group.titled ? "The TITL line names no space group" : "The file has no TITL line to name a space group";
  if (group.named || group.formed) g_phase_table.space_group[s] = group.group.symbol;
  if (group.latt_taken) {
    const std::string_view none = group.titled
                                      ? "The TITL line names no space group and the file has neither LATT nor SYMM"
                                      : "The file has no TITL line to name a space group and neither LATT nor SYMM";
    WriteConsoleLine(" " + std::string(none) + ": LATT 1 (primitive, centrosymmetric) taken, as SHELX takes it, "
                     "so the phase is " + std::string(group.group.symbol.Trimmed()));
  } else if (group.formed) {
    WriteConsoleLine(" " + std::string(why) + ": LATT and SYMM form space group " +
                     std::string(group.group.symbol.Trimmed()) + ", taken for the phase");
  }
}

// The cell of slot n from the CELL line (a 10 Å cube without it) and, for slot 1, the
// wavelength in front of it (the copper doublet without it). Its seven numbers are words
// separated by blanks or commas. False, with the reason on the console, when the CELL line
// does not read or gives a cell without a metric.
bool ReadWavelengthAndCell(const std::vector<ShelxStatement>& statements, int n) {
  auto& cell = g_phase_table.cell[static_cast<std::size_t>(n)];
  cell = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  if (n == 1) {
    g_project_controls.alpha1 = 1.54051f;
    g_project_controls.alpha2 = 1.54433f;
    g_project_controls.alpha_ratio = 0.5f;
  }
  const ShelxStatement* line = FindInstruction(statements, "CELL");
  if (line == nullptr) {
    LogStatus("Unit cell not found");
    return true;
  }
  const std::vector<std::string_view> words = WordsOf(std::string_view(line->text).substr(4), true);
  std::array<double, 7> v{};
  bool read = words.size() >= v.size();
  for (std::size_t i = 0; read && i < v.size(); ++i) read = ReadNumber(words[i], v[i]);
  const std::string as_written(TrimRight(line->first_line));
  if (!read) {
    LogStatus("Unit cell not read");
    WriteConsoleLine(" CELL line not read, the file is not imported: " + as_written);
    return false;
  }
  std::array<float, 7> read_cell{};
  for (std::size_t i = 1; i <= 6; ++i) read_cell[i] = static_cast<float>(v[i]);
  const std::string fault = ImportCellFault(read_cell);
  if (!fault.empty()) {
    WriteConsoleLine(" " + fault + ", the file is not imported: " + as_written);
    return false;
  }
  for (std::size_t i = 1; i <= 6; ++i) cell[i] = read_cell[i];
  if (n == 1) {
    g_project_controls.alpha1 = ToFloat(v[0]);
    g_project_controls.alpha2 = ToFloat(v[0]);
    g_project_controls.alpha_ratio = 1.0f;
  }
  return true;
}

// The elements of the SFAC types, 1-based (entry 0 unused), as many as the SFAC lines list.
struct ShelxTypes {
  std::vector<int> element{0};
  int count = 0;
};

// The element of an SFAC word: its first two characters, the second lower-cased.
int ElementOfWord(std::string_view word) {
  std::string symbol(word.substr(0, 2));
  symbol.resize(2, ' ');
  if (symbol[1] != ' ') LowerCaseChar(symbol[1]);
  return GetElementNumber(symbol);
}

// The SFAC lines before END, in order, each adding to the list: a line of element symbols adds
// each, the long form (an element and the numbers of its scattering factor) adds its element.
ShelxTypes ReadScatteringTypes(const std::vector<ShelxStatement>& statements) {
  ShelxTypes types;
  bool found = false;
  for (const ShelxStatement& s : statements) {
    const std::string head = UpperHead(s.text);
    if (head.substr(0, 3) == "END") break;
    if (head != "SFAC") continue;
    found = true;
    std::vector<std::string_view> words = WordsOf(std::string_view(s.text).substr(4));
    double number = 0.0;
    if (words.size() >= 2 && ReadNumber(words[1], number)) words.resize(1);
    for (const std::string_view word : words) {
      types.element.push_back(ElementOfWord(word));
      ++types.count;
    }
  }
  if (!found) LogStatus("Form factor types not found");
  return types;
}

// The free variables of the FVAR lines before END, in the order written: entry 0 is fv(1), the
// overall scale.
std::vector<double> ReadFreeVariables(const std::vector<ShelxStatement>& statements) {
  std::vector<double> fv;
  for (const ShelxStatement& s : statements) {
    const std::string head = UpperHead(s.text);
    if (head.substr(0, 3) == "END") break;
    if (head != "FVAR") continue;
    for (const std::string_view word : WordsOf(std::string_view(s.text).substr(4), true)) {
      double value = 0.0;
      if (!ReadNumber(word, value)) {
        // The values after it would take the wrong numbers.
        WriteConsoleLine(" Free variables not read from " + std::string(word) + " on");
        return fv;
      }
      fv.push_back(value);
    }
  }
  return fv;
}

// A value of an atom line as SHELX codes it, 10·m + p or −(10·m + p) with |p| ≤ 5, decoded:
// below 5 in size a plain value; m = 1 a fixed p (−p for a negative value); m ≥ 2 p·fv(m), or
// p·(1 − fv(m)) for a negative value. A free variable that the FVAR lines do not hold leaves
// p, and `missing` becomes its number (0 otherwise; at most INT_MAX).
double DecodeShelxValue(double value, const std::vector<double>& fv, int& missing) {
  missing = 0;
  const double size = std::fabs(value);
  if (!(size >= 5.0)) return value;
  const double m = std::floor(size / 10.0 + 0.5);
  const double p = size - 10.0 * m;
  if (m == 1.0) return value > 0.0 ? p : -p;
  if (m > static_cast<double>(fv.size())) {
    constexpr double kLargest = std::numeric_limits<int>::max();
    missing = m < kLargest ? static_cast<int>(m) : std::numeric_limits<int>::max();
    return p;
  }
  const double f = fv[static_cast<std::size_t>(m) - 1];
  return value > 0.0 ? p * f : p * (1.0 - f);
}

// A parameter of an atom whose free variable is missing: the atom (0-based, among the file's
// atoms), parameter number and the free variable, named on the console once the value is
// stored.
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

// The console line that names a line left out (why, when more can be said than that it does
// not read), its control characters shown as blanks.
void ReportLineNotRead(std::string_view line, std::string_view why = {}) {
  std::string text(line);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  WriteConsoleLine(" Atom line not read" + std::string(why) + ": " + std::string(TrimRight(text)));
}

// The words of one atom line: the name, the SFAC number and the numbers after it as written
// (SHELX-coded), the SOF and U that SHELX takes for those left out.
struct ShelxAtomWords {
  std::string_view name;
  int type = 0;
  std::array<double, 10> values{0.0, 0.0, 0.0, kDefaultSof, kDefaultU};  // x, y, z, SOF, U (or U11), U22 … U12
  int read = 0;              // values read (x first), of `values`
  bool anisotropic = false;  // the SOF is followed by six U
};

// How an atom line reads: as an atom, not at all, or up to a continuation line that does not
// read (the values before it stand and the atom lines end there).
enum class AtomLineRead { kAtom, kNotRead, kBrokenContinuation };

// Reads the words of statement `s`: its name (at most four characters), its SFAC number, x, y,
// z, and then the SOF and U, or the SOF and the six U of an anisotropic atom.
AtomLineRead ReadAtomWords(const ShelxStatement& s, ShelxAtomWords& atom) {
  atom = ShelxAtomWords{};
  const std::vector<std::string_view> words = WordsOf(s.text);
  // Numbers after the name: SFAC number, x, y, z, then SOF and U, or SOF and six U.
  const int numbers = static_cast<int>(words.size()) - 1;
  if (numbers < 4 || words[0].size() > static_cast<std::size_t>(kShelxNameWidth)) return AtomLineRead::kNotRead;
  atom.name = words[0];
  atom.anisotropic = numbers >= 11;
  const bool broken_continuation = s.continued && !atom.anisotropic && numbers > 6;
  const int used = atom.anisotropic ? 11 : std::min(numbers, 6);
  bool read = ParseIntegerField(words[1], &atom.type);
  int failed_word = read ? 0 : 1;
  for (int w = 2; read && w <= used; ++w) {
    read = ReadNumber(words[static_cast<std::size_t>(w)], atom.values[static_cast<std::size_t>(w - 2)]);
    if (!read) failed_word = w;
  }
  atom.read = (read ? used : failed_word - 1) - 1;
  // A word after the first line's is one of its continuation lines.
  const bool continuation_failed = !read && s.continued && failed_word >= s.first_words;
  if (!read && !continuation_failed) return AtomLineRead::kNotRead;
  return continuation_failed || broken_continuation ? AtomLineRead::kBrokenContinuation : AtomLineRead::kAtom;
}

// An atom's values decoded: x, y, z, the SOF, then U (or U11 … U12).
struct ShelxAtomValues {
  std::array<double, 10> values{};
  bool full_site = false;  // the SOF is a fixed 1 (11): the whole of its site
};

// Decodes the first `count` values of `atom` (SHELX's coding, DecodeShelxValue) for the file's
// atom `index`; a free variable the FVAR lines do not hold is added to `missing`.
ShelxAtomValues DecodeAtomValues(const ShelxAtomWords& atom, int count, int index, const std::vector<double>& fv,
                                 std::vector<MissingFreeVariable>& missing) {
  // The parameter each value becomes: the first U is B or b11.
  static constexpr std::array<int, 10> kParameter{1, 2, 3, 4, 6, 7, 8, 11, 10, 9};
  ShelxAtomValues decoded;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    int variable = 0;
    decoded.values[i] = DecodeShelxValue(atom.values[i], fv, variable);
    if (variable > 0) missing.push_back({index, i == 4 && !atom.anisotropic ? 5 : kParameter[i], variable});
  }
  decoded.full_site = count > 3 && atom.values[3] == kDefaultSof;
  return decoded;
}

// The isotropic B of U; a negative U of a riding atom is that multiple of the Ueq of the last
// atom whose U was given (the atom it rides on), whose B `parent_b` holds (below 0 when none).
void StoreIsotropic(double u, std::string_view label, Reals1<kAtomParams>& p, float& parent_b) {
  if (u >= 0.0) {
    p[5] = ToFloat(kEightPiSquared * u);
    parent_b = p[5];
  } else if (parent_b >= 0.0f) {
    p[5] = ToFloat(-u * parent_b);
  } else {
    p[5] = 3.0f;
    WriteConsoleLine(" Riding atom " + std::string(label) + " without an atom before it: B = 3.0");
  }
}

// The betas of U11, U22, U33, U23, U13, U12; the atom's equivalent isotropic B becomes
// `parent_b` for the riding atoms after it.
void StoreAnisotropic(const double* u, const std::array<float, 3>& reciprocal, const std::array<float, 6>& metric,
                      Reals1<kAtomParams>& p, float& parent_b) {
  const auto [as, bs, cs] = reciprocal;
  p[6] = ToFloat(kTwoPiSquared * u[0] * as * as);
  p[7] = ToFloat(kTwoPiSquared * u[1] * bs * bs);
  p[8] = ToFloat(kTwoPiSquared * u[2] * cs * cs);
  p[9] = ToFloat(kTwoPiSquared * u[5] * as * bs);
  p[10] = ToFloat(kTwoPiSquared * u[4] * as * cs);
  p[11] = ToFloat(kTwoPiSquared * u[3] * bs * cs);
  parent_b = EquivalentB(p, metric);
}

// The console line on the difference peaks left out, when there are any.
void ReportPeaks(int peaks) {
  if (peaks == 0) return;
  WriteConsoleLine(" " + std::to_string(peaks) + (peaks == 1 ? " difference peak" : " difference peaks") +
                   " (Q lines) left out: no atoms of the structure");
}

// The atoms of the file, and per atom whether its SOF is the whole of its site.
struct ShelxAtoms {
  ImportAtoms atoms;
  std::vector<bool> full_site;
  int peaks = 0;          // lines of difference peaks (Q1, Q2 …) left out
  bool refused = false;  // more atom lines than an import reads (ImportAtomRowsWithinLimit)
};

// The atom lines up to "END", all of them, as atoms. An atom's words are
// separated by any blanks and read whole, over as many lines as end in "=". A line that does
// not read is named on the console and left out; an atom whose continuation does not read ends
// the atom lines there, and so is an atom whose SFAC number names no element of the SFAC
// lines. The lines of a FRAG … FEND block hold no atoms of the structure, and a name that
// begins with Q is a difference peak of the solution, no atom.
ShelxAtoms ReadAtoms(const std::vector<ShelxStatement>& statements, const Reals1<6>& cell,
                     const std::array<float, 3>& reciprocal, const ShelxTypes& types, const std::vector<double>& fv,
                     std::vector<MissingFreeVariable>& missing) {
  const std::array<float, 6> metric = DoubledDirectMetric(cell);
  float parent_b = -1.0f;
  bool in_fragment = false;
  ShelxAtoms result;
  for (const ShelxStatement& s : statements) {
    const std::string name = LowerHead(s.text);
    if (name.substr(0, 3) == "end") break;
    if (name == "frag" || name == "fend") in_fragment = name == "frag";
    if (in_fragment || IsNoAtomLine(name)) continue;
    if (name[0] == 'q') {
      ++result.peaks;
      continue;
    }
    ShelxAtomWords words;
    const AtomLineRead read = ReadAtomWords(s, words);
    if (read == AtomLineRead::kNotRead) {
      ReportLineNotRead(s.first_line);
      continue;
    }
    if (words.type < 1 || words.type > types.count) {
      ReportLineNotRead(s.first_line, ", its SFAC number " + std::to_string(words.type) + " names none of the " +
                                          std::to_string(types.count) + " elements of SFAC");
      continue;
    }
    if (!ImportAtomRowsWithinLimit(static_cast<int>(result.atoms.size()) + 1)) {
      result.refused = true;
      return result;
    }
    const int index = static_cast<int>(result.atoms.size());
    ImportAtom& atom = result.atoms.emplace_back();
    std::string label(words.name);
    for (char& c : label) LowerCaseChar(c);
    atom.label.AssignCut(label);
    atom.type = types.element[static_cast<std::size_t>(words.type)];
    auto& p = atom.params;
    p = {};
    if (read == AtomLineRead::kBrokenContinuation) {
      // The values that read stand (x to the SOF); the atom keeps no displacement.
      const int count = std::clamp(words.read, 0, 4);
      const ShelxAtomValues v = DecodeAtomValues(words, count, index, fv, missing);
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) p[i + 1] = ToFloat(v.values[i]);
      result.full_site.push_back(v.full_site);
      WriteConsoleLine(" Continuation line of atom " + atom.label.Str() + " not read: the atom lines end there");
      ReportPeaks(result.peaks);
      return result;
    }
    const ShelxAtomValues v = DecodeAtomValues(words, words.anisotropic ? 10 : 5, index, fv, missing);
    for (std::size_t i = 0; i < 4; ++i) p[i + 1] = ToFloat(v.values[i]);
    result.full_site.push_back(v.full_site);
    if (words.anisotropic) {
      StoreAnisotropic(&v.values[4], reciprocal, metric, p, parent_b);
    } else {
      StoreIsotropic(v.values[4], atom.label.Str(), p, parent_b);
    }
  }
  if (in_fragment) WriteConsoleLine(" FRAG without FEND: the lines after it are not read as atoms");
  ReportPeaks(result.peaks);
  return result;
}

// True when the atoms use no more elements than a phase has atom types; otherwise the reason
// on the console.
bool ElementsFitTheTypeList(const ImportAtoms& atoms) {
  std::set<int> used;
  for (const ImportAtom& atom : atoms) used.insert(atom.type);
  if (static_cast<int>(used.size()) <= kMaxAtomTypes) return true;
  WriteConsoleLine(" The atoms use " + std::to_string(used.size()) + " elements, more than the " +
                   std::to_string(kMaxAtomTypes) + " atom types of a phase: the file is not imported");
  return false;
}

// Names each parameter whose free variable is missing, with the value stored for it.
void ReportMissingFreeVariables(const std::vector<MissingFreeVariable>& missing, const ImportAtoms& atoms) {
  static constexpr std::array<std::string_view, kAtomParams + 1> kNames{
      "", "x", "y", "z", "occupancy", "B", "b11", "b22", "b33", "b12", "b13", "b23"};
  for (const MissingFreeVariable& m : missing) {
    const auto a = static_cast<std::size_t>(m.atom);
    const auto k = static_cast<std::size_t>(m.parameter);
    std::array<char, 48> value{};
    const auto stored = std::to_chars(value.data(), value.data() + value.size(), atoms[a].params[k],
                                      std::chars_format::general, 5);
    WriteConsoleLine(" Free variable " + std::to_string(m.variable) + " of atom " +
                     atoms[a].label.Str() + " is not on the FVAR line: " + std::string(kNames[k]) + " " +
                     std::string(value.data(), stored.ptr) + " stored");
  }
}

// The group of a file whose LATT and SYMM give part of the group the TITL line names
// (ShelxGroup::by_atoms), chosen from the symbol, the operators, the cell of slot n and the
// file's atoms (each weighed by its SOF) as ChooseSpaceGroup chooses it; the slot takes it.
// False, with the reason on the console, when refused.
bool DecideGroupWithAtoms(const std::vector<ShelxStatement>& statements, int n, const ImportAtoms& atoms,
                          ShelxGroup& group) {
  const auto s = static_cast<std::size_t>(n);
  GroupEvidence evidence;
  evidence.has_symbol = true;
  evidence.symbol = group.symbol_text;
  evidence.operators = group.operators;
  if (FindInstruction(statements, "CELL") != nullptr) {
    evidence.cell = [s](const OperatorTable&, int, std::array<float, 7>& cell) {
      for (std::size_t i = 1; i <= 6; ++i) cell[i] = g_phase_table.cell[s][i];
      return true;
    };
  }
  evidence.atoms = ChoiceAtomsOf(atoms);
  CifSymbol chosen;
  std::array<float, 3> shift{};
  SymbolText named;
  if (ChooseSpaceGroup(evidence, chosen, shift, named) != 0) {
    WriteConsoleLine(" " + chosen.reason + ": the file is not imported");
    return false;
  }
  group.group = chosen;
  group.shift = shift;
  g_phase_table.space_group[s] = chosen.symbol;
  return true;
}

// A group of two origin choices that the TITL line names without one, in a file without LATT and
// SYMM, is taken in origin choice 2, the library's, unless the file's atoms are a cell written
// out in origin choice 1 and not in origin choice 2
// (OriginChoiceOneOfWholeCell): then origin choice 1 is taken, its shift moving the atoms. The
// console says which.
void TakeOriginChoiceOfWholeCell(const std::vector<ShelxStatement>& statements, int n, const ImportAtoms& atoms,
                                 ShelxGroup& group) {
  if (!group.named || group.file_operators > 0 || group.group.origin_choice != 0) return;
  if (FindOriginChoiceGroup(group.group.symbol) <= 0) return;
  const bool choice_one = OriginChoiceOneOfWholeCell(n, atoms, group.shift);
  const ShelxStatement* title = FindInstruction(statements, "TITL");
  const std::string written = title != nullptr ? TitleSymbolText(title->text) : std::string();
  NameOriginChoiceTaken(" The symbol '" + written + "' of the TITL line names no origin choice of the two of " +
                            std::string(group.group.symbol.Trimmed()),
                        choice_one);
}

// An R group that the TITL line names without its axes, in a file without LATT and SYMM, is on
// rhombohedral axes when the cell of slot n is (the library's R symbols are on hexagonal axes),
// as the console says.
void TakeRhombohedralAxesOfTitle(const std::vector<ShelxStatement>& statements, int n, ShelxGroup& group) {
  const auto s = static_cast<std::size_t>(n);
  if (!group.named || group.file_operators > 0) return;
  const ShelxStatement* title = FindInstruction(statements, "TITL");
  const std::string written = title != nullptr ? TitleSymbolText(title->text) : std::string();
  if (TakeRhombohedralAxesOfCell(written, " of the TITL line", g_phase_table.cell[s], group.group)) {
    g_phase_table.space_group[s] = group.group.symbol;
  }
}

}  // namespace

int ImportShelxIns(int n, const PathText& file_name) {
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening SHELX file", file)) return 1;
  const std::vector<ShelxStatement> statements = ReadStatements(file);
  file.Close();

  ShelxGroup group;
  if (!ReadSpaceGroup(statements, group)) {
    LogStatus("Error in spacegroup symbol");
    return 2;
  }
  ImportRollback rollback;
  const int offset = ImportAtomOffset(n);
  const auto s = static_cast<std::size_t>(n);
  StoreTitleAndSpaceGroup(statements, n, group);
  if (!ReadWavelengthAndCell(statements, n)) return 2;
  TakeRhombohedralAxesOfTitle(statements, n, group);
  // The cell of a CELL line must fit the group; the 10 Å cube taken without one is not the file's.
  const bool cell_given = FindInstruction(statements, "CELL") != nullptr;
  if (!group.by_atoms && cell_given && !ImportCellFitsGroup(n)) return 2;
  const auto& cell = g_phase_table.cell[s];
  const std::array<float, 3> reciprocal = ImportReciprocalLengths(cell);
  const ShelxTypes types = ReadScatteringTypes(statements);
  const std::vector<double> fv = ReadFreeVariables(statements);
  std::vector<MissingFreeVariable> missing;
  ShelxAtoms atoms = ReadAtoms(statements, cell, reciprocal, types, fv, missing);
  if (atoms.refused) return 2;
  if (group.by_atoms) {
    if (!DecideGroupWithAtoms(statements, n, atoms.atoms, group)) {
      LogStatus("Error in spacegroup symbol");
      return 2;
    }
    if (cell_given && !ImportCellFitsGroup(n)) return 2;
  }
  TakeOriginChoiceOfWholeCell(statements, n, atoms.atoms, group);
  MoveAtomsToLibraryOrigin(atoms.atoms, group.shift, group.group);
  if (!ElementsFitTheTypeList(atoms.atoms)) return 2;
  // The SOFs are read one way for the whole file (SHELXL's share of the general position, or
  // the fraction of the site of a whole cell written out). Then each place is kept once, at the
  // fraction of its first atom, and only then are the atoms counted against the atom list.
  ImportSharesOfFile(n, atoms.atoms, atoms.full_site, "SOF");
  ReportMissingFreeVariables(missing, atoms.atoms);  // named by the file's atoms
  const bool none = atoms.atoms.empty();
  KeepEachPlaceOnce(n, atoms.atoms);
  if (!StoreImportedAtoms(n, offset, atoms.atoms)) return 2;

  if (none) LogStatus("No atoms found");
  g_job_control.phase_count = n;
  rollback.Keep();
  return 0;
}

}  // namespace torval
