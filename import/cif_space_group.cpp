#include "import/cif_space_group.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/console.h"
#include "import/import_frame.h"
#include "records/text_utils.h"
#include "spacegroup/hall_symbol.h"
#include "spacegroup/setting_symbols.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"

namespace torval {

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

// The symbol without blanks and brackets, and without the minus of a -3 axis after a plane
// letter (Pm-3m and P M 3 M are one symbol to the library).
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '(' || c == ')') continue;
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '3' && !out.empty() &&
        std::string_view("MNDA").find(out.back()) != std::string_view::npos) {
      continue;
    }
    out += c;
  }
  return out;
}

// A full symbol's axis fields in their short form: "2/m" keeps only its plane ("m") except in
// the first field of a tetragonal or hexagonal symbol (P 4/n 21/m 2/m is P 4/n m m) and in a
// monoclinic symbol, whose other fields are all 1 (P 1 21/c 1 stays as it is).
void ShortenFullSymbol(std::vector<std::string>& words) {
  const std::size_t fields = words.size() - 1;
  if (fields < 2) return;
  const bool has_slash = std::any_of(words.begin() + 1, words.end(),
                                     [](const std::string& w) { return w.find('/') != std::string::npos; });
  if (!has_slash) return;
  int ones = 0;
  for (std::size_t i = 1; i < words.size(); ++i) ones += words[i] == "1" ? 1 : 0;
  if (fields == 3 && ones == 2) return;
  const bool cubic = words[2] == "3" || words[2] == "-3";
  const bool keep_first = fields == 3 && !cubic && (words[1][0] == '4' || words[1][0] == '6');
  for (std::size_t i = keep_first ? 2 : 1; i < words.size(); ++i) {
    const std::size_t slash = words[i].find('/');
    if (slash != std::string::npos && slash + 1 < words[i].size()) words[i] = words[i].substr(slash + 1);
  }
}

// A compact full monoclinic symbol (P121/c1, P1121/a, P21/c11) with its blanks put back;
// empty when the text is no such symbol.
std::string SpreadCompactMonoclinic(const std::string& text) {
  const std::size_t n = text.size();
  if (n < 4) return {};
  const std::string lattice(1, text[0]);
  if (text.compare(1, 2, "11") == 0) return lattice + " 1 1 " + text.substr(3);
  if (text[1] == '1' && text[n - 1] == '1') return lattice + " 1 " + text.substr(2, n - 3) + " 1";
  if (text.compare(n - 2, 2, "11") == 0) return lattice + " " + text.substr(1, n - 3) + " 1 1";
  return {};
}

// An orthorhombic symbol of an A, B or C lattice with the double glide plane e (Cmce, Aem2,
// Ccce) in its older form, which the library reads: the e plane holds glides along both axes
// normal to its own, and the older symbols name one of them (Cmca, Abm2, Ccca). The field of
// the plane normal to a becomes B, normal to b or c becomes A.
// The symbol is given as its four fields, blank-separated or (all of one character) compact.
void ReplaceDoubleGlide(std::string& symbol) {
  std::vector<std::string> words = BlankSeparatedWords(symbol);
  if (words.size() == 1 && words[0].size() == 4) {
    words = {words[0].substr(0, 1), words[0].substr(1, 1), words[0].substr(2, 1), words[0].substr(3, 1)};
  }
  const bool face_centred = !words.empty() && (words[0] == "A" || words[0] == "B" || words[0] == "C");
  if (words.size() != 4 || !face_centred) return;
  static constexpr std::array<const char*, 3> kOlderGlide{"B", "A", "A"};
  bool replaced = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "E") {
      words[i] = kOlderGlide[i - 1];
      replaced = true;
    }
  }
  if (replaced) symbol = Joined(words);
}

// A space-group number in brackets after the symbol, a comment as a brace comment is: "(No.
// 14)", "(62)", "(#14)" after a blank (a single digit only after "No." or "#"). The value
// without it; the value as it is when it ends otherwise (P 2(1)/c keeps its screw axis).
std::string_view WithoutNumberComment(std::string_view value) {
  const std::string_view text = TrimRight(value);
  if (text.empty() || text.back() != ')') return value;
  const std::size_t open = text.rfind('(');
  if (open == std::string_view::npos || open == 0 || (text[open - 1] != ' ' && text[open - 1] != '\t')) return value;
  std::string inside;
  for (const char c : text.substr(open + 1, text.size() - open - 2)) {
    if (c != ' ' && c != '\t') inside += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  bool named = false;
  for (const std::string_view prefix : {"no.", "no", "#"}) {
    if (inside.rfind(prefix, 0) == 0) {
      inside.erase(0, prefix.size());
      named = true;
      break;
    }
  }
  // A digit alone may be the screw of an axis written apart ("P 2 (1) 2 (1) 2 (1)").
  const bool number = !inside.empty() && inside.size() <= 3 && (named || inside.size() > 1) &&
                      std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number || std::stoi(inside) < 1 || std::stoi(inside) > 230) return value;
  return TrimRight(text.substr(0, open));
}

// The origin choice a brace comment names ("{origin choice 1}", "{Origin Choice 2}"): 1 or 2,
// else 0.
int OriginChoiceOfComment(std::string_view comment) {
  std::string lower;
  for (const char c : comment) {
    if (c != ' ' && c != '\t') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::size_t at = lower.find("originchoice");
  if (at == std::string::npos || at + 12 >= lower.size()) return 0;
  const char digit = lower[at + 12];
  return digit == '1' ? 1 : digit == '2' ? 2 : 0;
}

}  // namespace

int NormalizeCifSymbol(std::string_view value, CifSymbol& result) {
  result = CifSymbol{};
  value = WithoutNumberComment(value);
  std::string text;
  std::string comment;
  bool in_comment = false;
  for (char c : value) {
    if (c == '{') in_comment = true;
    if (in_comment) {
      in_comment = c != '}';
      comment += c;
      continue;
    }
    if (c == '_' || c == '~') continue;  // P 2_1/c, P 2~1~/c
    if (c == '\t') c = ' ';
    UpperCaseChar(c);
    // No blank beside the slash of an axis: P 21 /c is P 21/c.
    if (c == '/') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    if (c == ' ' && !text.empty() && text.back() == '/') continue;
    text += c;
  }
  const auto refuse = [&result, &value](std::string_view why) {
    result.reason = std::string(why) + ": '" + std::string(TrimRight(value)) + "'";
    return kCifSymbolRefused;
  };

  // Suffix: origin choice or axes.
  char suffix = ' ';
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    const std::vector<std::string> after = BlankSeparatedWords(std::string_view(text).substr(colon + 1));
    if (after.size() != 1 || after[0].size() != 1) return refuse("Space group suffix not understood");
    suffix = after[0][0];
    text.resize(colon);
  }
  std::vector<std::string> words = BlankSeparatedWords(text);
  if (words.empty()) return refuse("Space group symbol is blank");
  if (suffix == ' ' && words.size() > 1) {
    const std::string& last = words.back();
    if (last == "S" || last == "Z" || (words[0][0] == 'R' && (last == "H" || last == "R"))) {
      suffix = last[0];
      words.pop_back();
    }
  }
  switch (suffix) {
    case ' ': break;
    case '1':
    case 'S': result.origin_choice = 1; break;
    case '2':
    case 'Z': result.origin_choice = 2; break;
    case 'H':
    case 'R':
      if (words[0][0] != 'R') return refuse("Axes suffix for a lattice other than R");
      result.axes = suffix;
      break;
    default: return refuse("Space group suffix not understood");
  }
  // "{origin choice 1}" names the choice a suffix would; a suffix that names the other is refused.
  const int commented = OriginChoiceOfComment(comment);
  if (commented != 0) {
    if (result.origin_choice != 0 && result.origin_choice != commented) {
      return refuse("Space group symbol names two origin choices");
    }
    result.origin_choice = commented;
  }

  std::string symbol;
  if (words.size() == 1) {
    // No blanks: a compact symbol.
    std::string compact = WithoutBlanks(words[0]);
    ReplaceDoubleGlide(compact);
    compact = WithoutBlanks(compact);
    symbol = SpreadCompactMonoclinic(compact);
    if (symbol.empty()) {
      SymbolText converted;
      if (!converted.Assign(compact)) return refuse("Space group symbol too long");
      ConvertCompactSpaceGroupSymbol(converted.Span());
      symbol = std::string(converted.Trimmed());
      if (WithoutBlanks(symbol) != compact) return refuse("Space group symbol not understood");
    }
  } else {
    if (words.size() > 4) return refuse("Space group symbol has more than three axis fields");
    ShortenFullSymbol(words);
    for (std::string& w : words) {
      // 2(1) for 21: the brackets go.
      w.erase(std::remove_if(w.begin(), w.end(), [](char c) { return c == '(' || c == ')'; }), w.end());
    }
    symbol = Joined(words);
  }
  ReplaceDoubleGlide(symbol);
  if (suffix == 'R') symbol += " R";
  if (!result.symbol.Assign(symbol)) return refuse("Space group symbol too long");

  SymbolText probe = result.symbol;
  int count = 0;
  OperatorTable ops{};
  BuildSpaceGroupOperators(probe, count, ops);
  if (count <= 0) return refuse("Space group symbol not understood");
  result.symbol = probe;
  return kCifSymbolOk;
}

std::string ReadableHallSymbol(std::string_view hall) {
  std::string text(TrimRight(hall));
  text.erase(0, std::min(text.size(), text.find_first_not_of(" \t")));
  const std::size_t basis = std::min(text.size(), text.find('('));
  const std::string_view parts = TrimRight(std::string_view(text).substr(0, basis));
  if (parts.find_first_of(" \t") != std::string_view::npos || parts.empty()) return text;
  std::string out;
  std::size_t i = 0;
  if (parts[i] == '-') out += parts[i++];
  if (i < parts.size()) out += parts[i++];  // the lattice letter
  int last_order = 0;  // the order just read, whose screw digit may follow
  for (; i < parts.size(); ++i) {
    const char c = parts[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
    const bool screw = digit > 0 && digit < last_order && last_order >= 3;
    const bool order = !screw && (digit == 1 || digit == 2 || digit == 3 || digit == 4 || digit == 6);
    if (c == '-' || (order && out.back() != '-')) out += ' ';
    last_order = order ? digit : 0;
    out += c;
  }
  if (basis < text.size()) out += " " + text.substr(basis);
  return out;
}

namespace {

struct Operator {
  std::array<int, 9> rotation{};
  std::array<double, 3> translation{};
};

double Fraction(double t) { return t - std::floor(t); }

bool SameTranslation(double a, double b) {
  const double d = Fraction(a - b);
  return d < 1e-3 || d > 1.0 - 1e-3;
}

}  // namespace

namespace {

std::vector<Operator> CifOperatorList(const std::vector<std::string>& texts) {
  std::vector<Operator> cif;
  for (const std::string& text : texts) {
    SymmetryRowValues num, den, xc, yc, zc;
    ParseSymmetryOperator(text, num, den, xc, yc, zc);
    Operator op;
    for (std::size_t r = 0; r < 3; ++r) {
      op.rotation[3 * r] = static_cast<int>(std::lround(xc[r]));
      op.rotation[3 * r + 1] = static_cast<int>(std::lround(yc[r]));
      op.rotation[3 * r + 2] = static_cast<int>(std::lround(zc[r]));
      op.translation[r] = den[r] != 0.0f ? static_cast<double>(num[r]) / static_cast<double>(den[r]) : 0.0;
    }
    cif.push_back(op);
  }
  return cif;
}

std::vector<Operator> LibraryOperatorList(const OperatorTable& ops, int count) {
  std::vector<Operator> library;
  for (int n = 1; n <= count; ++n) {
    const auto& row = ops[static_cast<std::size_t>(n)];
    Operator op;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) op.rotation[3 * r + c] = static_cast<int>(std::lround(row[4 * r + c + 1]));
      op.translation[r] = row[4 * r + 4];
    }
    library.push_back(op);
  }
  return library;
}

// True when CIF operator `op` is library operator `lib` after moving the origin by s (in the
// library's coordinates x + s the translation of (R, t) is t + (I - R) s).
bool SameAfterShift(const Operator& op, const Operator& lib, const std::array<double, 3>& s) {
  if (lib.rotation != op.rotation) return false;
  for (std::size_t r = 0; r < 3; ++r) {
    double t = op.translation[r] + s[r];
    for (std::size_t c = 0; c < 3; ++c) t -= op.rotation[3 * r + c] * s[c];
    if (!SameTranslation(lib.translation[r], t)) return false;
  }
  return true;
}

// The library operator that a CIF operator is after moving the origin by s: its index, -1 for
// none.
int FindAfterShift(const Operator& op, const std::vector<Operator>& library, const std::array<double, 3>& s) {
  for (std::size_t l = 0; l < library.size(); ++l) {
    if (SameAfterShift(op, library[l], s)) return static_cast<int>(l);
  }
  return -1;
}

// Every CIF operator, moved to the library's origin, is one of the library's.
bool AgreeAfterShift(const std::vector<Operator>& cif, const std::vector<Operator>& library,
                     const std::array<double, 3>& s) {
  return std::all_of(cif.begin(), cif.end(),
                     [&](const Operator& op) { return FindAfterShift(op, library, s) >= 0; });
}

}  // namespace

bool CifOperatorsAgreeAfterShift(const std::vector<std::string>& texts, const OperatorTable& ops, int count,
                                 const std::array<float, 3>& shift) {
  if (count <= 0 || static_cast<int>(texts.size()) != count) return false;
  return AgreeAfterShift(CifOperatorList(texts), LibraryOperatorList(ops, count), {shift[0], shift[1], shift[2]});
}

namespace {

// Candidate origin shifts in 24ths along one axis: multiples of 1/8 and of 1/12 from -11/24 to
// 1/2, the smaller first (and +k before -k), so that the shift found is the shortest.
const std::vector<int>& ShiftSteps() {
  static const std::vector<int> steps = [] {
    std::vector<int> s{0};
    for (int k = 1; k <= 12; ++k) {
      if (k % 3 != 0 && k % 2 != 0) continue;
      s.push_back(k);
      if (k < 12) s.push_back(-k);
    }
    return s;
  }();
  return steps;
}

// Every candidate origin shift, in the order of ShiftSteps along x, then y, then z.
const std::vector<std::array<double, 3>>& CandidateShifts() {
  static const std::vector<std::array<double, 3>> shifts = [] {
    std::vector<std::array<double, 3>> all;
    for (const int sx : ShiftSteps()) {
      for (const int sy : ShiftSteps()) {
        for (const int sz : ShiftSteps()) all.push_back({sx / 24.0, sy / 24.0, sz / 24.0});
      }
    }
    return all;
  }();
  return shifts;
}

// For each CIF operator, the library operators of the same rotation: the only ones it can be
// after an origin shift.
std::vector<std::vector<std::size_t>> SameRotations(const std::vector<Operator>& cif,
                                                    const std::vector<Operator>& library) {
  std::vector<std::vector<std::size_t>> same(cif.size());
  for (std::size_t n = 0; n < cif.size(); ++n) {
    for (std::size_t l = 0; l < library.size(); ++l) {
      if (library[l].rotation == cif[n].rotation) same[n].push_back(l);
    }
  }
  return same;
}

// The CIF operators against the library's after the shift s: the stray ones (their indices,
// the count stopping at `stop_at`) and the number of distinct library operators met.
void Compare(const std::vector<Operator>& cif, const std::vector<Operator>& library,
             const std::vector<std::vector<std::size_t>>& same_rotation, const std::array<double, 3>& s,
             std::size_t stop_at, std::vector<std::size_t>& strays, int& met) {
  strays.clear();
  std::vector<bool> hit(library.size(), false);
  for (std::size_t n = 0; n < cif.size(); ++n) {
    const auto& candidates = same_rotation[n];
    const auto at = std::find_if(candidates.begin(), candidates.end(),
                                 [&](std::size_t l) { return SameAfterShift(cif[n], library[l], s); });
    if (at != candidates.end()) {
      hit[*at] = true;
      continue;
    }
    strays.push_back(n);
    if (strays.size() >= stop_at) break;
  }
  met = static_cast<int>(std::count(hit.begin(), hit.end(), true));
}

CifOperatorComparison ComparisonOf(const std::vector<std::string>& texts, const std::vector<std::size_t>& strays,
                                   int met, const std::array<double, 3>& s) {
  CifOperatorComparison result;
  result.shift = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
  for (const std::size_t n : strays) result.strays.push_back(texts[n]);
  result.met = met;
  return result;
}

}  // namespace

bool MatchCifOperators(const std::vector<std::string>& texts, const OperatorTable& ops, int count,
                       std::array<float, 3>& shift) {
  shift = {0.0f, 0.0f, 0.0f};
  if (count <= 0 || static_cast<int>(texts.size()) != count) return false;
  const std::vector<Operator> cif = CifOperatorList(texts);
  const std::vector<Operator> library = LibraryOperatorList(ops, count);
  for (const std::array<double, 3>& s : CandidateShifts()) {
    if (AgreeAfterShift(cif, library, s)) {
      shift = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
      return true;
    }
  }
  return false;
}

CifOperatorComparison CompareCifOperators(const std::vector<std::string>& texts, const OperatorTable& ops,
                                          int count) {
  const std::vector<Operator> cif = CifOperatorList(texts);
  const std::vector<Operator> library = LibraryOperatorList(ops, std::max(count, 0));
  const std::vector<std::vector<std::size_t>> same_rotation = SameRotations(cif, library);
  std::vector<std::size_t> best_strays;
  int best_met = -1;
  std::array<double, 3> best{};
  std::vector<std::size_t> strays;
  int met = 0;
  for (const std::array<double, 3>& s : CandidateShifts()) {
    // A shift is counted out as soon as it leaves as many strays as the best one.
    Compare(cif, library, same_rotation, s, best_met < 0 ? cif.size() + 1 : best_strays.size(), strays, met);
    if (best_met < 0 || strays.size() < best_strays.size()) {
      best_strays = strays;
      best_met = met;
      best = s;
      if (best_strays.empty()) return ComparisonOf(texts, best_strays, best_met, best);
    }
  }
  return ComparisonOf(texts, best_strays, std::max(best_met, 0), best);
}

CifOperatorComparison CompareCifOperatorsAtShift(const std::vector<std::string>& texts, const OperatorTable& ops,
                                                 int count, const std::array<float, 3>& shift) {
  std::vector<std::size_t> strays;
  int met = 0;
  const std::array<double, 3> s{shift[0], shift[1], shift[2]};
  const std::vector<Operator> cif = CifOperatorList(texts);
  const std::vector<Operator> library = LibraryOperatorList(ops, std::max(count, 0));
  Compare(cif, library, SameRotations(cif, library), s, cif.size() + 1, strays, met);
  return ComparisonOf(texts, strays, met, s);
}

std::vector<std::array<float, 3>> ShiftsFittingCifOperators(const std::vector<std::string>& texts,
                                                            const OperatorTable& ops, int count) {
  std::vector<std::array<float, 3>> shifts;
  const std::vector<Operator> cif = CifOperatorList(texts);
  const std::vector<Operator> library = LibraryOperatorList(ops, std::max(count, 0));
  const std::vector<std::vector<std::size_t>> same_rotation = SameRotations(cif, library);
  std::vector<std::size_t> strays;
  int met = 0;
  for (const std::array<double, 3>& s : CandidateShifts()) {
    Compare(cif, library, same_rotation, s, 1, strays, met);
    if (strays.empty()) shifts.push_back({static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])});
  }
  return shifts;
}

bool ShiftKeepsOperators(const OperatorTable& ops, int count, const std::array<float, 3>& shift) {
  const std::vector<Operator> library = LibraryOperatorList(ops, std::max(count, 0));
  return AgreeAfterShift(library, library, {shift[0], shift[1], shift[2]});
}

bool CifOperatorsFormGroup(const std::vector<std::string>& texts) {
  const std::vector<Operator> cif = CifOperatorList(texts);
  for (const Operator& a : cif) {
    for (const Operator& b : cif) {
      Operator product;
      for (std::size_t r = 0; r < 3; ++r) {
        product.translation[r] = a.translation[r];
        for (std::size_t c = 0; c < 3; ++c) {
          int sum = 0;
          for (std::size_t k = 0; k < 3; ++k) sum += a.rotation[3 * r + k] * b.rotation[3 * k + c];
          product.rotation[3 * r + c] = sum;
          product.translation[r] += a.rotation[3 * r + c] * b.translation[c];
        }
      }
      if (FindAfterShift(product, cif, {0.0, 0.0, 0.0}) < 0) return false;
    }
  }
  return true;
}

namespace {

int DistinctRotations(const std::vector<Operator>& ops) {
  std::vector<std::array<int, 9>> rotations;
  for (const Operator& op : ops) rotations.push_back(op.rotation);
  std::sort(rotations.begin(), rotations.end());
  return static_cast<int>(std::unique(rotations.begin(), rotations.end()) - rotations.begin());
}

}  // namespace

bool RhombohedralAxesCell(const std::array<float, 7>& cell) {
  const auto close = [](float u, float v, float within) { return std::fabs(u - v) <= within; };
  const bool lengths = close(cell[1], cell[2], 0.002f * cell[1]) && close(cell[1], cell[3], 0.002f * cell[1]);
  return lengths && close(cell[4], cell[5], 0.1f) && close(cell[4], cell[6], 0.1f) && !close(cell[4], 90.0f, 0.1f);
}

bool RhombohedralAxesSetting(const CifSymbol& group, CifSymbol& rhombohedral, OperatorTable& ops, int& count) {
  count = 0;
  if (group.axes != ' ' || group.symbol[0] != 'R') return false;
  rhombohedral = group;
  if (!rhombohedral.symbol.Assign(std::string(group.symbol.Trimmed()) + " R")) return false;
  rhombohedral.axes = 'R';
  BuildSpaceGroupOperators(rhombohedral.symbol, count, ops);
  return count > 0;
}

bool TakeRhombohedralAxesOfCell(std::string_view written, std::string_view where, const std::array<float, 7>& cell,
                                CifSymbol& group) {
  if (!RhombohedralAxesCell(cell)) return false;
  CifSymbol rhombohedral;
  OperatorTable ops{};
  int count = 0;
  if (!RhombohedralAxesSetting(group, rhombohedral, ops, count)) return false;
  WriteConsoleLine(" The symbol '" + std::string(written) + "'" + std::string(where) +
                   " names no axes, and the cell " + ImportCellText(cell) + " is on rhombohedral axes: " +
                   std::string(rhombohedral.symbol.Trimmed()) + " taken");
  group = rhombohedral;
  return true;
}

int CifRotationCount(const std::vector<std::string>& texts) { return DistinctRotations(CifOperatorList(texts)); }

int LibraryRotationCount(const OperatorTable& ops, int count) {
  return DistinctRotations(LibraryOperatorList(ops, std::max(count, 0)));
}

namespace {

// The rotations of `ops`, sorted: the same for two settings whose operators differ by an origin
// shift alone.
std::vector<std::array<int, 9>> SortedRotations(const std::vector<Operator>& ops) {
  std::vector<std::array<int, 9>> rotations;
  rotations.reserve(ops.size());
  for (const Operator& op : ops) rotations.push_back(op.rotation);
  std::sort(rotations.begin(), rotations.end());
  return rotations;
}

}  // namespace

bool FindSettingOfOperators(const std::vector<std::string>& texts, SymbolText& symbol, std::array<float, 3>* shift) {
  const std::vector<std::array<int, 9>> given = SortedRotations(CifOperatorList(texts));
  OperatorTable ops{};
  for (const std::string_view name : SettingSymbols()) {
    SymbolText candidate;
    candidate.Assign(name);
    int count = 0;
    BuildSpaceGroupOperators(candidate, count, ops);
    if (count != static_cast<int>(texts.size()) || SortedRotations(LibraryOperatorList(ops, count)) != given) continue;
    std::array<float, 3> found{};
    if (MatchCifOperators(texts, ops, count, found)) {
      symbol = candidate;
      if (shift != nullptr) *shift = found;
      return true;
    }
  }
  return false;
}

namespace {

// The operators of `texts` as rotations and translations in 24ths, sorted: equal for two
// lists of the same operators however written.
std::vector<std::array<int, 12>> OperatorKeys(const std::vector<std::string>& texts) {
  std::vector<std::array<int, 12>> keys;
  for (const Operator& op : CifOperatorList(texts)) {
    std::array<int, 12> key{};
    std::copy(op.rotation.begin(), op.rotation.end(), key.begin());
    for (std::size_t r = 0; r < 3; ++r) {
      key[9 + r] = static_cast<int>(((std::lround(op.translation[r] * 24.0) % 24) + 24) % 24);
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

std::string ImportOperatorProblem(std::string_view text) {
  SymmetryRowValues num, den, xc, yc, zc;
  std::string problem;
  if (ParseSymmetryOperator(text, num, den, xc, yc, zc, &problem) != 0) return problem;
  for (const SymmetryRowValues* column : {&xc, &yc, &zc}) {
    for (const float v : *column) {
      if (v == 0.0f || v == 1.0f || v == -1.0f) continue;
      return "it has a coefficient other than 0, 1 and -1: " + ImportNumberText(v);
    }
  }
  return {};
}

std::vector<std::string> RemoveRepeatedCifOperators(std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  std::vector<std::string> repeated;
  std::vector<std::array<int, 12>> seen;
  for (std::string& text : texts) {
    const std::array<int, 12> key = OperatorKeys({text}).front();
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      repeated.push_back(std::move(text));
      continue;
    }
    seen.push_back(key);
    kept.push_back(std::move(text));
  }
  texts = std::move(kept);
  return repeated;
}

int CifOperatorTable(const std::vector<std::string>& texts, OperatorTable& ops) {
  const std::vector<Operator> cif = CifOperatorList(texts);
  const int count = static_cast<int>(std::min<std::size_t>(cif.size(), kMaxOperators));
  for (int n = 1; n <= count; ++n) {
    const Operator& op = cif[static_cast<std::size_t>(n - 1)];
    auto& row = ops[static_cast<std::size_t>(n)];
    row[0] = 0.0f;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) row[4 * r + c + 1] = static_cast<float>(op.rotation[3 * r + c]);
      row[4 * r + 4] = static_cast<float>(Fraction(op.translation[r]));
    }
  }
  return count;
}

bool FindSettingOfHallSymbol(std::string_view hall, SymbolText& symbol, std::vector<std::string>& texts,
                             std::string& reason) {
  if (!HallSymbolOperators(hall, texts, reason)) return false;
  const std::vector<std::array<int, 12>> given = OperatorKeys(texts);
  std::vector<std::string> entry_texts;
  std::string entry_reason;
  for (const HallSetting& setting : SettingHallSymbols()) {
    if (!HallSymbolOperators(setting.hall, entry_texts, entry_reason) || entry_texts.size() != texts.size()) continue;
    if (OperatorKeys(entry_texts) != given) continue;
    SymbolText candidate;
    candidate.Assign(setting.symbol);
    int count = 0;
    OperatorTable ops{};
    BuildSpaceGroupOperators(candidate, count, ops);
    if (count > 0) {
      symbol = candidate;
      return true;
    }
  }
  if (FindSettingOfOperators(texts, symbol)) return true;
  reason = "Hall symbol '" + std::string(TrimRight(hall)) + "' gives " + std::to_string(texts.size()) +
           " operators of no setting that the library holds";
  return false;
}

}  // namespace torval
