#include "records/fixed_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace torval {

// ---------------------------------------------------------------------------------------
// Layout parsing

namespace {

class LayoutParser {
 public:
  LayoutParser(std::string_view layout, std::vector<LayoutItem>& items) : s_(layout), items_(items) {}

  // Parses the whole layout text; returns an error text or "".
  std::string Run(std::size_t& reversion, bool& open_end) {
    Trim();
    // Parentheses around the whole list are optional.
    if (!s_.empty() && s_.front() == '(' && MatchingParen(0) == s_.size() - 1) {
      s_ = s_.substr(1, s_.size() - 2);
    }
    pos_ = 0;
    if (!ParseList(0, reversion)) return error_;
    if (pos_ != s_.size()) return "unexpected '" + std::string(1, s_[pos_]) + "'";
    open_end = open_end_;
    return "";
  }

 private:
  void Trim() {
    while (!s_.empty() && s_.front() == ' ') s_.remove_prefix(1);
    while (!s_.empty() && s_.back() == ' ') s_.remove_suffix(1);
  }

  std::size_t MatchingParen(std::size_t open) const {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == '\'') quoted = !quoted;
      if (quoted) continue;
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return i;
    }
    return std::string::npos;
  }

  void SkipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // Reads an unsigned number; -1 when there is none.
  int Number() {
    SkipBlanks();
    if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return -1;
    long v = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      v = v * 10 + (s_[pos_] - '0');
      if (v > 100000) return -2;
      ++pos_;
    }
    return static_cast<int>(v);
  }

  bool ParseList(int depth, std::size_t& reversion) {
    bool expect_item = true;
    while (true) {
      SkipBlanks();
      if (pos_ >= s_.size()) return depth == 0 ? true : Fail("missing ')'");
      const char c = s_[pos_];
      if (c == ')') return depth > 0 ? true : Fail("unbalanced ')'");
      if (c == ',') {
        ++pos_;
        expect_item = true;
        continue;
      }
      if (open_end_) return Fail("'$' must end the layout");
      if (c == '/') {
        ++pos_;
        Add(LayoutItem{FieldKind::kNewLine, 0, 0, 0, -1, {}});
        expect_item = true;
        continue;
      }
      if (c == '$') {
        ++pos_;
        open_end_ = true;
        continue;
      }
      if (c == '\'') {
        if (!Literal()) return false;
        expect_item = true;
        continue;
      }
      if (!expect_item) return Fail("missing ',' before '" + std::string(1, c) + "'");
      int repeat = Number();
      if (repeat == -2 || repeat == 0) return Fail("bad repeat count");
      SkipBlanks();
      if (pos_ >= s_.size()) return Fail("layout ends after a number");
      const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_])));
      if (k == '(') {
        ++pos_;
        const std::size_t start = items_.size();
        std::size_t inner_reversion = 0;
        if (!ParseList(depth + 1, inner_reversion)) return false;
        ++pos_;  // ')'
        if (depth == 0) reversion = start;
        const std::size_t end = items_.size();
        for (int r = 1; r < (repeat < 0 ? 1 : repeat); ++r) {
          for (std::size_t i = start; i < end; ++i) items_.push_back(items_[i]);
        }
      } else if (k == 'X') {
        ++pos_;
        Add(LayoutItem{FieldKind::kBlanks, repeat < 0 ? 1 : repeat, 0, 0, -1, {}});
      } else {
        ++pos_;
        LayoutItem item;
        switch (k) {
          case 'I': item.kind = FieldKind::kInteger; break;
          case 'F': item.kind = FieldKind::kFixed; break;
          case 'E': item.kind = FieldKind::kExponent; break;
          case 'G': item.kind = FieldKind::kGeneral; break;
          case 'A': item.kind = FieldKind::kText; break;
          default: return Fail("unknown field '" + std::string(1, s_[pos_ - 1]) + "'");
        }
        const int width = Number();
        if (width == -2) return Fail("field too wide");
        if (width <= 0 && item.kind != FieldKind::kText) return Fail("field without width");
        item.width = width < 0 ? 0 : width;
        if (pos_ < s_.size() && s_[pos_] == '.') {
          ++pos_;
          const int d = Number();
          if (d < 0) return Fail("missing decimals");
          if (item.kind == FieldKind::kInteger) {
            item.min_digits = d;
          } else if (item.kind == FieldKind::kText) {
            return Fail("decimals on a text field");
          } else {
            item.decimals = d;
          }
        } else if (item.kind == FieldKind::kFixed || item.kind == FieldKind::kExponent || item.kind == FieldKind::kGeneral) {
          return Fail("missing decimals");
        }
        if ((item.kind == FieldKind::kExponent || item.kind == FieldKind::kGeneral) && pos_ < s_.size() &&
            (s_[pos_] == 'E' || s_[pos_] == 'e')) {
          ++pos_;
          const int e = Number();
          if (e <= 0) return Fail("missing exponent digits");
          item.exponent_digits = e;
        }
        for (int r = 0; r < (repeat < 0 ? 1 : repeat); ++r) Add(item);
      }
      expect_item = false;
    }
  }

  bool Literal() {
    ++pos_;  // opening quote
    std::string text;
    while (true) {
      if (pos_ >= s_.size()) return Fail("unterminated text");
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          text.push_back('\'');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      text.push_back(s_[pos_++]);
    }
    LayoutItem item;
    item.kind = FieldKind::kLiteral;
    item.width = static_cast<int>(text.size());
    item.literal = std::move(text);
    Add(std::move(item));
    return true;
  }

  void Add(LayoutItem item) { items_.push_back(std::move(item)); }

  std::string_view s_;
  std::vector<LayoutItem>& items_;
  std::size_t pos_ = 0;
  bool open_end_ = false;
  std::string error_;
};

bool IsDataItem(const LayoutItem& item) {
  return item.kind == FieldKind::kInteger || item.kind == FieldKind::kFixed || item.kind == FieldKind::kExponent ||
         item.kind == FieldKind::kGeneral || item.kind == FieldKind::kText;
}

}  // namespace

Layout::Layout(std::string_view layout) {
  LayoutParser parser(layout, items_);
  error_ = parser.Run(reversion_, open_end_);
  if (!error_.empty()) {
    error_ = "bad layout \"" + std::string(layout) + "\": " + error_;
    items_.clear();
  }
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

std::string Stars(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '*'); }

std::string RightJustify(const std::string& body, int width) {
  if (static_cast<int>(body.size()) > width) return Stars(width);
  return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

// True when a·10^places lies exactly half-way between two integers, so that rounding it to
// the nearest integer is a tie.
bool IsHalfTie(double a, int places) {
  if (a == 0.0 || !std::isfinite(a)) return false;
  int e = 0;
  const double f = std::frexp(std::fabs(a), &e);
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  e -= 53;
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;  // |a| = m·2^e with m odd
  // 2·a·10^places = m·5^places·2^(e+1+places), or m·2^(e+1−K)/5^K with K = −places.
  if (places >= 0) return e + 1 + places == 0;
  const int k = -places;
  if (e + 1 - k != 0 || k > 27) return false;
  std::uint64_t p5 = 1;
  for (int i = 0; i < k; ++i) p5 *= 5;
  return m % p5 == 0;
}


// |a| rounded half away from zero to d significant digits: the digits and the decimal
// exponent x of the first digit (value = 0.digits × 10^(x+1)).
void SignificantDigits(double a, int d, std::string& digits, int& x) {
  a = std::fabs(a);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*e", d - 1, a);
  x = std::atoi(std::strchr(buf, 'e') + 1);
  if (IsHalfTie(a, d - 1 - x)) {
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::nextafter(a, INFINITY));
    x = std::atoi(std::strchr(buf, 'e') + 1);
  }
  digits.clear();
  for (const char* p = buf; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
}

std::string FormatTextField(std::string_view text, int width) {
  if (width == 0) return std::string(text);
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, static_cast<std::size_t>(width)));
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + std::string(text);
}

std::string FormatItem(const LayoutItem& item, const FieldArg& value) {
  using T = FieldArg::Type;
  switch (item.kind) {
    case FieldKind::kInteger:
      if (value.type() != T::kInteger) return Stars(item.width);
      return FormatIntegerField(value.integer(), item.width, item.min_digits);
    case FieldKind::kFixed:
    case FieldKind::kExponent:
    case FieldKind::kGeneral: {
      if (value.type() == T::kText) return Stars(item.width);
      const double r = value.type() == T::kInteger ? static_cast<double>(value.integer()) : value.real();
      if (item.kind == FieldKind::kFixed) return FormatFixedField(r, item.width, item.decimals);
      if (item.kind == FieldKind::kExponent) return FormatExponentField(r, item.width, item.decimals, item.exponent_digits);
      return FormatGeneralField(r, item.width, item.decimals, item.exponent_digits);
    }
    case FieldKind::kText:
      if (value.type() != T::kText) return Stars(item.width);
      return FormatTextField(value.text(), item.width);
    default:
      return {};
  }
}

}  // namespace

void RoundToDecimals(double a, int d, std::string& int_part, std::string& frac_part) {
  a = std::fabs(a);
  if (IsHalfTie(a, d)) a = std::nextafter(a, INFINITY);
  char buf[512];  // 309 integer digits at most, and d is kept to 100 by the callers
  std::snprintf(buf, sizeof buf, "%.*f", d, a);
  const std::string_view s(buf);
  const std::size_t point = s.find('.');
  if (point == std::string::npos) {
    int_part.assign(s);
    frac_part.clear();
  } else {
    int_part.assign(s.substr(0, point));
    frac_part.assign(s.substr(point + 1));
  }
}

std::string FormatIntegerField(std::int64_t value, int width, int min_digits) {
  const bool negative = value < 0;
  std::uint64_t a = negative ? (0 - static_cast<std::uint64_t>(value)) : static_cast<std::uint64_t>(value);
  std::string digits = (a == 0 && min_digits == 0) ? std::string() : std::to_string(a);
  if (min_digits > 0 && static_cast<int>(digits.size()) < min_digits) {
    digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  }
  if (negative) digits.insert(0, 1, '-');
  return RightJustify(digits, width);
}

std::string FormatFixedField(double value, int width, int decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 100) return Stars(width);
  std::string int_part, frac_part;
  RoundToDecimals(value, decimals, int_part, frac_part);
  const bool negative = value < 0.0;
  const bool zero_int = int_part == "0";
  std::string body = (zero_int ? std::string() : int_part) + "." + frac_part;
  const int need = static_cast<int>(body.size()) + (negative ? 1 : 0);
  if (need > width) return Stars(width);
  if (zero_int && need < width) body.insert(0, 1, '0');
  if (negative) body.insert(0, 1, '-');
  return RightJustify(body, width);
}

std::string FormatExponentField(double value, int width, int decimals, int exponent_digits) {
  if (!std::isfinite(value) || decimals < 1 || decimals > 100) return Stars(width);
  std::string digits;
  int x = -1;
  if (value == 0.0) {
    digits.assign(static_cast<std::size_t>(decimals), '0');
  } else {
    SignificantDigits(value, decimals, digits, x);
  }
  const int q = x + 1;
  const int aq = std::abs(q);
  std::string exponent;
  const char sign = q < 0 ? '-' : '+';
  if (exponent_digits > 0) {
    std::string e = std::to_string(aq);
    if (static_cast<int>(e.size()) > exponent_digits) return Stars(width);
    exponent = std::string("E") + sign + std::string(static_cast<std::size_t>(exponent_digits) - e.size(), '0') + e;
  } else if (aq <= 99) {
    exponent = std::string("E") + sign + (aq < 10 ? "0" : "") + std::to_string(aq);
  } else if (aq <= 999) {
    exponent = std::string(1, sign) + std::to_string(aq);
  } else {
    return Stars(width);
  }
  const bool negative = value < 0.0;
  std::string body = "." + digits + exponent;
  const int need = static_cast<int>(body.size()) + (negative ? 1 : 0);
  if (need > width) return Stars(width);
  if (need < width) body.insert(0, 1, '0');
  if (negative) body.insert(0, 1, '-');
  return RightJustify(body, width);
}

std::string FormatGeneralField(double value, int width, int decimals, int exponent_digits) {
  if (!std::isfinite(value) || decimals < 1 || decimals > 100) return Stars(width);
  const int n = exponent_digits > 0 ? exponent_digits + 2 : 4;
  if (value == 0.0) return FormatFixedField(0.0, width - n, decimals - 1) + std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
  std::string digits;
  int x = 0;
  SignificantDigits(value, decimals, digits, x);
  if (x < -1 || x > decimals - 1) return FormatExponentField(value, width, decimals, exponent_digits);
  const int s = x + 1;
  return FormatFixedField(value, width - n, decimals - s) + std::string(static_cast<std::size_t>(n), ' ');
}

namespace {

bool IsNumericItem(const LayoutItem& item) {
  return item.kind == FieldKind::kInteger || item.kind == FieldKind::kFixed || item.kind == FieldKind::kExponent ||
         item.kind == FieldKind::kGeneral;
}

// How the numbers of a line are written.
enum class NumberStyle : std::uint8_t {
  kLaidOut,  // as the layout writes them: stars for a number wider than its field
  kWhole,    // a number too wide shown whole; a blank before a number that would join a value
  kShown,    // as kWhole, and a value with its significant digits where the layout shows too few
  kRecord,   // read back as a free list: every number apart with the digits its field holds
};

// A number shows its value to this many significant digits at least, or as itself.
constexpr int kKeptDigits = 5;

// The significant digits a number as written shows: from its first digit that is not 0 to the
// end of its mantissa ("0.000012" 2, "0.12346E-08" 5, "120.0" 4, "0.000" 0).
int ShownDigitCount(std::string_view text) {
  int count = 0;
  bool leading = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E' || ((c == '+' || c == '-') && i > 0)) break;
    if (c < '0' || c > '9') continue;
    if (c != '0') leading = false;
    if (!leading) ++count;
  }
  return count;
}

// The number `text` stands for, as the value's own type holds it: a 4-byte real for a single,
// else a double. False when it does not read.
bool ReadNumber(std::string_view text, const FieldArg& value, double& number) {
  if (value.single()) {
    float f = 0.0f;
    if (!ParseRealField(text, 0, &f)) return false;
    number = f;
    return true;
  }
  return ParseRealField(text, 0, &number);
}

double RealOf(const FieldArg& value) {
  return value.type() == FieldArg::Type::kInteger ? static_cast<double>(value.integer()) : value.real();
}

// `value` in scientific form with the fewest digits that read back as it (as a 4-byte real when
// `single`), written into `buffer` ("-1.5406e+00"); empty when it cannot be written.
std::string_view ShortestScientific(double value, bool single, std::array<char, 64>& buffer) {
  const auto [end, error] = single ? std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                   static_cast<float>(value), std::chars_format::scientific)
                                   : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                   std::chars_format::scientific);
  if (error != std::errc()) return {};
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

// The fewest significant digits that read back as the value (as a 4-byte real when single).
int RoundTripDigitCount(double value, bool single) {
  std::array<char, 64> buffer{};
  const std::string_view written = ShortestScientific(value, single, buffer);
  int count = 0;
  for (const char c : written.substr(0, written.find('e'))) count += c >= '0' && c <= '9' ? 1 : 0;
  return std::max(count, 1);
}

// `value` rounded to `n` significant digits, with a point: in fixed form ("0.0000123", "149.03",
// "12300.") or in exponent form ("1.2346e-9", "1.0e20"), as a user types it.
std::string DigitsText(double value, int n, bool exponent_form) {
  std::string digits;
  int x = 0;
  if (value == 0.0) {
    digits.assign(static_cast<std::size_t>(n), '0');
  } else {
    SignificantDigits(value, n, digits, x);
  }
  std::string out = value < 0.0 ? "-" : "";
  if (exponent_form) {
    out += digits.substr(0, 1) + "." + (n > 1 ? digits.substr(1) : std::string("0")) + "e" + std::to_string(x);
  } else if (x >= n - 1) {
    out += digits + std::string(static_cast<std::size_t>(x - (n - 1)), '0') + ".";
  } else if (x >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(x + 1)) + "." + digits.substr(static_cast<std::size_t>(x + 1));
  } else {
    out += "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
  }
  return out;
}

// One way to write a number of a line.
struct NumberChoice {
  std::string text;      // without blanks
  int rank = 0;          // texts of one rank keep as much of the value; a lower rank more
  bool whole = false;    // stands for a number its layout writes as stars or with too few digits
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The ways to write the real `value` of `item` in `style` (kShown or kRecord), the one to prefer
// first: the layout's text when it shows kKeptDigits significant digits or the value itself, with
// the shorter texts of fewer decimals that read as the same number; else (and, for a record,
// after those) for a record the texts of the most significant digits down to 1 that the field's
// width takes, each in fixed form or else in exponent form; for a listing (unless the layout
// writes stars) the most significant digits, kKeptDigits at least, in fixed form with a blank
// before it in the field's width, else filling it; failing those, the value whole, wider than its
// field (for a listing as NumberAsTyped writes it).
std::vector<NumberChoice> RealChoices(const LayoutItem& item, const FieldArg& value, NumberStyle style) {
  std::vector<NumberChoice> choices;
  const double r = RealOf(value);
  const std::string laid_out = Trimmed(FormatItem(item, value));
  const bool stars = laid_out.find('*') != std::string::npos;
  if (!std::isfinite(r)) {
    choices.push_back({style == NumberStyle::kRecord ? laid_out : NumberAsTyped(r, value.single()), 0, stars});
    return choices;
  }
  // The layout's text keeps the value when it shows kKeptDigits significant digits, reads back as
  // the value, or is the value to kKeptDigits significant digits (0.000625 for 0.00062500004).
  double number = 0.0;
  double rounded = 0.0;
  double shown = 0.0;
  const bool keeps =
      !stars && (ShownDigitCount(laid_out) >= kKeptDigits ||
                 (ReadNumber(laid_out, value, number) && number == (value.single() ? static_cast<float>(r) : r)) ||
                 (ParseRealField(laid_out, 0, &shown) && ParseRealField(DigitsText(r, kKeptDigits, true), 0, &rounded) &&
                  shown == rounded));
  int rank = 0;
  if (keeps) {
    choices.push_back({laid_out, 0, false});
    double same = 0.0;
    ReadNumber(laid_out, value, same);
    for (int d = item.kind == FieldKind::kFixed ? item.decimals - 1 : -1; d >= 0; --d) {
      const std::string shorter = Trimmed(FormatFixedField(r, item.width, d));
      double read = 0.0;
      if (shorter.find('*') != std::string::npos || !ReadNumber(shorter, value, read) || read != same) break;
      choices.push_back({shorter, 0, false});
    }
    if (style != NumberStyle::kRecord) return choices;
    rank = 1;
  }
  const int most = RoundTripDigitCount(r, value.single());
  const auto add = [&](std::size_t width, int n, bool exponent_form) {
    const std::string text = DigitsText(r, n, exponent_form);
    if (text.size() > width) return false;
    const bool known = std::any_of(choices.begin(), choices.end(), [&](const NumberChoice& c) { return c.text == text; });
    if (!known) choices.push_back({text, rank++, true});
    return true;
  };
  const auto width = static_cast<std::size_t>(item.width);
  if (style == NumberStyle::kRecord) {
    // By falling digits, each in fixed form or else in exponent form.
    for (int n = most; n >= 1; --n) {
      if (!add(width, n, false)) add(width, n, true);
    }
  } else if (!stars) {
    // In fixed form with kKeptDigits significant digits or more, the most first, with a blank
    // before it in the field, else filling it (a whole number without its point); else whole.
    const int kept = std::min(kKeptDigits, most);
    for (const std::size_t room : {width - 1, width}) {
      for (int n = most; n >= kept && choices.empty(); --n) {
        std::string text = DigitsText(r, n, false);
        if (text.back() == '.') text.pop_back();
        if (text.size() <= room) choices.push_back({text, 0, true});
      }
    }
  }
  if (choices.empty() && style != NumberStyle::kRecord) choices.push_back({NumberAsTyped(r, value.single()), 0, true});
  if (choices.empty()) {
    std::string whole = DigitsText(r, most, false);
    if (whole.size() > DigitsText(r, most, true).size()) whole = DigitsText(r, most, true);
    choices.push_back({whole, 0, true});
  }
  return choices;
}

// The ways to write value `value` by the numeric `item` in `style` (not kLaidOut).
std::vector<NumberChoice> NumberChoices(const LayoutItem& item, const FieldArg& value, NumberStyle style) {
  if (style == NumberStyle::kRecord && value.typed()) return {{std::string(value.text()), 0, true}};
  const bool real_item = item.kind != FieldKind::kInteger;
  const bool real_value = value.type() != FieldArg::Type::kText;
  if (real_item && real_value && (style == NumberStyle::kRecord || (style == NumberStyle::kShown && !value.figure()))) {
    return RealChoices(item, value, style);
  }
  const std::string text = Trimmed(FormatItem(item, value));
  if (text.find('*') == std::string::npos || value.type() == FieldArg::Type::kText) return {{text, 0, false}};
  if (value.type() == FieldArg::Type::kInteger) return {{std::to_string(value.integer()), 0, true}};
  if (style == NumberStyle::kRecord) return {{text, 0, true}};  // a real in an integer field, or no finite number
  return {{NumberAsTyped(value.real(), value.single()), 0, true}};
}

// A piece of a line: fixed text ("\n" ends a line), or a number with the ways to write it.
struct LinePiece {
  std::string text;
  std::vector<NumberChoice> choices;  // a number: not empty
  int width = 0;                      // the width of its field (numbers and text fields)
  std::size_t value = 0;              // the index of its value
  bool too_long = false;              // a text longer than its field
};

// The text of `pieces`, each number written in the rank `ranks[i]` of its choices (or its last
// rank): of those texts the first that adds no columns to the line's shift (what earlier numbers
// pushed it past the layout's columns), else the first. A number stands right-aligned in its
// field, apart from a value before it by a blank (in a listing, not after '('), one written whole
// and as wide as its field or wider after one blank; in kShown and kRecord the blanks before a
// number take up the shift. `widest` receives the widest line less its trailing blanks;
// `misfit`, when given, the index of the first value that shifts what follows it, or a text
// longer than its field.
std::string PlacePieces(const std::vector<LinePiece>& pieces, const std::vector<int>& ranks, NumberStyle style,
                        std::size_t& widest, std::size_t* misfit) {
  std::string out;
  std::size_t line_start = 0;
  std::size_t nominal = 0;
  widest = 0;
  const bool absorb = style == NumberStyle::kShown || style == NumberStyle::kRecord;
  const bool listing = style != NumberStyle::kRecord;
  const auto close_line = [&] {
    const std::string_view line = std::string_view(out).substr(line_start);
    widest = std::max(widest, static_cast<std::size_t>(TrimmedLength(line)));
  };
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const LinePiece& piece = pieces[p];
    if (piece.choices.empty()) {
      if (piece.too_long && misfit != nullptr && *misfit == SIZE_MAX) *misfit = piece.value;
      if (piece.text == "\n") {
        close_line();
        out += '\n';
        line_start = out.size();
        nominal = 0;
        continue;
      }
      out += piece.text;
      nominal += piece.text.size();
      continue;
    }
    const std::size_t column = out.size() - line_start;
    const long debt = static_cast<long>(column) - static_cast<long>(nominal);
    const bool touching = column > 0 && out.back() != ' ' && !(listing && out.back() == '(');
    const auto lead_of = [&](const NumberChoice& c) {
      long lead = static_cast<long>(piece.width) - static_cast<long>(c.text.size()) - (absorb ? debt : 0);
      long least = touching ? 1 : 0;
      if (listing && c.whole && c.text.size() >= static_cast<std::size_t>(piece.width)) least = 1;
      return std::max(lead, least);
    };
    const auto debt_after = [&](const NumberChoice& c) {
      return debt + lead_of(c) + static_cast<long>(c.text.size()) - piece.width;
    };
    const int last_rank = piece.choices.back().rank;
    const int rank = std::min(ranks[p], last_rank);
    const NumberChoice* chosen = nullptr;
    for (const NumberChoice& c : piece.choices) {
      if (c.rank != rank) continue;
      if (chosen == nullptr) chosen = &c;
      if (debt_after(c) <= std::max(debt, 0L)) {
        chosen = &c;
        break;
      }
    }
    if (misfit != nullptr && *misfit == SIZE_MAX && debt_after(*chosen) > std::max(debt, 0L)) *misfit = piece.value;
    out.append(static_cast<std::size_t>(lead_of(*chosen)), ' ');
    out += chosen->text;
    nominal += static_cast<std::size_t>(piece.width);
  }
  close_line();
  return out;
}

std::string FormatFieldsWith(const Layout& layout, std::span<const FieldArg> values, NumberStyle style,
                             std::size_t* misfit = nullptr, std::size_t record_limit = kRecordWidth) {
  if (!layout.Valid()) return "?";
  const auto items = layout.Items();
  bool has_data = false;
  for (const auto& item : items) has_data = has_data || IsDataItem(item);
  std::vector<LinePiece> pieces;
  std::string laid_out;  // kLaidOut: the text itself
  const auto add_text = [&](std::string text) {
    if (style == NumberStyle::kLaidOut) {
      laid_out += text;
    } else {
      pieces.push_back({std::move(text), {}, 0, 0, false});
    }
  };
  std::size_t idx = 0;
  std::size_t vi = 0;
  while (true) {
    if (idx == items.size()) {
      if (vi == values.size() || !has_data) break;
      add_text("\n");
      idx = layout.ReversionIndex();
      continue;
    }
    const LayoutItem& item = items[idx];
    if (item.kind == FieldKind::kBlanks) {
      add_text(std::string(static_cast<std::size_t>(item.width), ' '));
    } else if (item.kind == FieldKind::kLiteral) {
      add_text(item.literal);
    } else if (item.kind == FieldKind::kNewLine) {
      add_text("\n");
    } else {
      if (vi == values.size()) break;
      const FieldArg& value = values[vi];
      if (style == NumberStyle::kLaidOut) {
        laid_out += FormatItem(item, value);
      } else if (IsNumericItem(item)) {
        pieces.push_back({{}, NumberChoices(item, value, style), item.width, vi, false});
      } else {
        const bool too_long = item.width > 0 && value.type() == FieldArg::Type::kText &&
                              TrimmedLength(value.text()) > item.width;
        pieces.push_back({FormatItem(item, value), {}, item.width, vi, too_long});
      }
      ++vi;
    }
    ++idx;
  }
  if (style == NumberStyle::kLaidOut) return laid_out;

  // A record's numbers take, one after the other, the most they keep of their value with which
  // the line still ends within the record's columns (or the layout's own, when wider), those after
  // them keeping the most; when no text of a number lets the line fit, the one that narrows it
  // most, and those after it give up digits in turn.
  std::vector<int> ranks(pieces.size(), 0);
  std::size_t widest = 0;
  if (style == NumberStyle::kRecord) {
    std::size_t limit = std::min(record_limit, static_cast<std::size_t>(kRecordWidth));
    std::size_t nominal = 0;
    for (const LinePiece& piece : pieces) {
      nominal = piece.text == "\n" && piece.choices.empty() ? 0
                : nominal + (piece.choices.empty() ? piece.text.size() : static_cast<std::size_t>(piece.width));
      limit = std::max(limit, nominal);
    }
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (pieces[p].choices.empty()) continue;
      // The first rank with which the line fits, else the first that narrows it most.
      const int last_rank = pieces[p].choices.back().rank;
      int best_rank = 0;
      std::size_t narrowest = SIZE_MAX;
      for (int rank = 0; rank <= last_rank; ++rank) {
        ranks[p] = rank;
        PlacePieces(pieces, ranks, style, widest, nullptr);
        if (widest <= limit) {
          best_rank = rank;
          break;
        }
        if (widest < narrowest) {
          narrowest = widest;
          best_rank = rank;
        }
      }
      ranks[p] = best_rank;
    }
  }
  std::size_t first_misfit = SIZE_MAX;
  std::string out = PlacePieces(pieces, ranks, style, widest, &first_misfit);
  if (misfit != nullptr && first_misfit != SIZE_MAX) *misfit = first_misfit;
  return out;
}

}  // namespace

std::string FormatFields(const Layout& layout, std::span<const FieldArg> values) {
  return FormatFieldsWith(layout, values, NumberStyle::kLaidOut);
}

std::string FormatFieldsWhole(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFieldsWith(layout, std::span<const FieldArg>(values.begin(), values.size()), NumberStyle::kWhole);
}

std::string FormatFieldsShown(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFieldsWith(layout, std::span<const FieldArg>(values.begin(), values.size()), NumberStyle::kShown);
}

std::string FormatRecordFields(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFieldsWith(layout, std::span<const FieldArg>(values.begin(), values.size()), NumberStyle::kRecord);
}

std::string FormatRecordFields(const Layout& layout, std::span<const FieldArg> values, std::size_t limit) {
  return FormatFieldsWith(layout, values, NumberStyle::kRecord, nullptr, limit);
}

bool FormatRecordFieldsFitting(const Layout& layout, std::initializer_list<FieldArg> values, std::string& line,
                               std::size_t& misfit) {
  const std::span<const FieldArg> list(values.begin(), values.size());
  std::size_t first = list.size();
  line = FormatFieldsWith(layout, list, NumberStyle::kRecord, &first);
  misfit = first;
  return layout.Valid() && first == list.size();
}

std::string FormatFields(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFields(layout, std::span<const FieldArg>(values.begin(), values.size()));
}

namespace {

// `shown` right-aligned in the width of `fixed`, or after one blank when it fills it or more.
std::string AlignedLike(const std::string& fixed, std::string shown) {
  shown.insert(0, shown.size() < fixed.size() ? fixed.size() - shown.size() : 1, ' ');
  return shown;
}

}  // namespace

std::string NumberAsTyped(double value, bool single) {
  if (std::isnan(value)) return "nan";
  // A double beyond the largest 4-byte real is an infinity as a 4-byte real.
  if (std::isinf(value) || (single && std::isinf(static_cast<float>(value)))) return value < 0.0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  // The shortest digits that read back as the value, and their decimal exponent.
  const std::string_view written = ShortestScientific(value, single, buffer);
  if (written.empty()) return "?";
  const std::size_t e = written.find('e');
  std::string digits;
  for (const char c : written.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const bool negative = written.front() == '-';
  int exponent = 0;
  std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(), exponent);
  const int count = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < std::max(count, 6)) {
    if (exponent < 0) {
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (count <= exponent + 1) {
      out += digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
             digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (count > 1) out += "." + digits.substr(1);
  return out + "e" + std::to_string(exponent);
}

std::string FittedNumber(std::string_view layout, double value) {
  const std::string fixed = FormatFields(Layout(layout), {static_cast<float>(value)});
  if (fixed.find('*') == std::string::npos) return fixed;
  return AlignedLike(fixed, NumberAsTyped(value));
}

std::string FittedNumber(std::string_view layout, int value) {
  const std::string fixed = FormatFields(Layout(layout), {value});
  return fixed.find('*') == std::string::npos ? fixed : AlignedLike(fixed, std::to_string(value));
}

std::string FormatFreeList(std::initializer_list<FieldArg> values) {
  std::string out = " ";
  for (const FieldArg& v : values) {
    switch (v.type()) {
      case FieldArg::Type::kText: out.append(v.text()); break;
      case FieldArg::Type::kInteger: out.append(FormatIntegerField(v.integer(), 12)); break;
      case FieldArg::Type::kReal:
        if (v.single()) {
          out.append(FormatGeneralField(v.real(), 15, 7, 2));
        } else {
          out.append(FormatGeneralField(v.real(), 24, 15, 3));
        }
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading

bool ParseIntegerField(std::string_view text, int* value) {
  bool negative = false;
  bool sign_seen = false;
  bool digit_seen = false;
  long long v = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return false;
    digit_seen = true;
    v = v * 10 + (c - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

namespace {

// Turns a real field into text for strtod/strtof ("-12345e-3"), applying implied decimals.
bool NormalizeReal(std::string_view text, int decimals, std::string& out) {
  out.clear();
  std::string mantissa;
  bool negative = false;
  int phase = 0;  // 0 sign, 1 integer digits, 2 fraction digits, 3 exponent sign, 4 exponent digits
  bool point = false;
  int frac_digits = 0;
  bool exp_negative = false;
  long exponent = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (phase == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
      phase = 1;
      continue;
    }
    if (phase <= 2 && c >= '0' && c <= '9') {
      if (phase == 0) phase = 1;
      mantissa.push_back(c);
      if (point) ++frac_digits;
      continue;
    }
    if (phase <= 1 && c == '.') {
      point = true;
      phase = 2;
      continue;
    }
    if (phase >= 1 && phase <= 2 && (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q')) {
      phase = 3;
      continue;
    }
    if ((phase == 1 || phase == 2 || phase == 3) && (c == '+' || c == '-')) {
      exp_negative = c == '-';
      phase = 4;
      continue;
    }
    if (phase >= 3 && c >= '0' && c <= '9') {
      phase = 4;
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      continue;
    }
    return false;
  }
  if (mantissa.empty()) mantissa = "0";
  long scale = (exp_negative ? -exponent : exponent) - frac_digits - (point ? 0 : decimals);
  out = (negative ? "-" : "") + mantissa + "e" + std::to_string(scale);
  return true;
}

}  // namespace

bool ParseRealField(std::string_view text, int decimals, double* value) {
  std::string norm;
  if (!NormalizeReal(text, decimals, norm)) return false;
  errno = 0;
  const double v = std::strtod(norm.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseRealField(std::string_view text, int decimals, float* value) {
  std::string norm;
  if (!NormalizeReal(text, decimals, norm)) return false;
  const float v = std::strtof(norm.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool DecimalNumberValue(std::string_view text, double* value) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t sign = !mantissa.empty() && mantissa[0] == '-' ? 1 : 0;
  const std::string_view digits = mantissa.substr(sign);
  if (digits.find_first_of("0123456789") == std::string_view::npos ||
      digits.find_first_not_of("0123456789.") != std::string_view::npos ||
      digits.find('.') != digits.rfind('.')) {
    return false;
  }
  long exponent = 0;  // held within +-1e9: beyond that only its sign matters
  if (e != std::string_view::npos) {
    std::string_view rest = text.substr(e + 1);
    const bool below = !rest.empty() && rest[0] == '-';
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) rest.remove_prefix(1);
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return false;
    for (const char c : rest) exponent = std::min(exponent * 10 + (c - '0'), 1000000000L);
    if (below) exponent = -exponent;
  }
  double v = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (end != text.data() + text.size()) return false;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value as it was: the decimal order of the first digit that is not
    // 0 says whether the number lies above double's range or below it.
    const std::size_t first = digits.find_first_of("123456789");
    std::size_t point = digits.find('.');
    if (point == std::string_view::npos) point = digits.size();
    const long order = first == std::string_view::npos ? -1
                       : first < point ? static_cast<long>(point - first - 1)
                                       : -static_cast<long>(first - point);
    v = order + exponent >= 0 ? HUGE_VAL : 0.0;
    if (sign == 1) v = -v;
  } else if (error != std::errc()) {
    return false;
  }
  *value = v;
  return true;
}

bool LineFitsNumberLayout(std::string_view line, const Layout& layout) {
  if (!layout.Valid() || layout.Items().empty()) return false;
  std::size_t at = 0;
  for (const LayoutItem& item : layout.Items()) {
    const bool integer = item.kind == FieldKind::kInteger;
    if ((!integer && item.kind != FieldKind::kFixed && item.kind != FieldKind::kExponent) || item.width <= 0) {
      return false;
    }
    const std::size_t width = static_cast<std::size_t>(item.width);
    if (line.size() - at < width) return false;
    const std::string_view field = line.substr(at, width);
    at += width;
    if (field.find_first_not_of('*') == std::string_view::npos) continue;
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos || field.find(' ', first) != std::string_view::npos) return false;
    const bool point = field.find('.') != std::string_view::npos;
    if (integer) {
      int value = 0;
      if (point || !ParseIntegerField(field, &value)) return false;
    } else {
      double value = 0.0;
      if (!point || !ParseRealField(field, item.decimals, &value)) return false;
    }
  }
  return at == line.size();
}

namespace {

bool StoreText(std::string_view field, int width, const FieldTarget& target) {
  if (target.type() == FieldTarget::Type::kString) {
    *static_cast<std::string*>(target.pointer()) = std::string(field);
    return true;
  }
  if (target.type() != FieldTarget::Type::kText) return false;
  char* p = static_cast<char*>(target.pointer());
  const std::size_t len = target.size();
  const std::size_t w = static_cast<std::size_t>(width);
  if (len >= w) {
    std::memset(p, ' ', len);
    std::memcpy(p, field.data(), field.size());
  } else {
    std::memcpy(p, field.data() + (w - len), len);
  }
  return true;
}

bool StoreNumber(std::string_view field, const LayoutItem& item, const FieldTarget& target) {
  using T = FieldTarget::Type;
  if (item.kind == FieldKind::kInteger) {
    int v = 0;
    if (!ParseIntegerField(field, &v)) return false;
    switch (target.type()) {
      case T::kInteger: *static_cast<int*>(target.pointer()) = v; return true;
      case T::kFloat: *static_cast<float*>(target.pointer()) = static_cast<float>(v); return true;
      case T::kDouble: *static_cast<double*>(target.pointer()) = v; return true;
      default: return false;
    }
  }
  switch (target.type()) {
    case T::kFloat: return ParseRealField(field, item.decimals, static_cast<float*>(target.pointer()));
    case T::kDouble: return ParseRealField(field, item.decimals, static_cast<double*>(target.pointer()));
    case T::kInteger: {
      double v = 0;
      if (!ParseRealField(field, item.decimals, &v)) return false;
      if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) return false;
      *static_cast<int*>(target.pointer()) = static_cast<int>(v);
      return true;
    }
    default: return false;
  }
}

}  // namespace

namespace {

// Walks the data fields of `line` as ReadFields reads `count` values by `layout`:
// `text_width(i)` gives the width of an A field without a width for value i, and
// `visit(i, item, field)` gets each field (a text field blank-padded to its width, a numeric field
// up to its comma) and returns false to stop. False when the layout is invalid, runs out or needs
// another line, or `visit` stopped.
template <typename TextWidth, typename Visit>
bool WalkReadFields(std::string_view line, const Layout& layout, std::size_t count, TextWidth&& text_width,
                    Visit&& visit) {
  if (!layout.Valid()) return false;
  const auto items = layout.Items();
  std::size_t pos = 0;
  std::size_t idx = 0;
  std::string padded;
  const auto field_at = [&](std::size_t start, std::size_t width) -> std::string_view {
    if (start >= line.size()) return {};
    return line.substr(start, std::min(width, line.size() - start));
  };
  for (std::size_t i = 0; i < count; ++i) {
    while (idx < items.size() && !IsDataItem(items[idx])) {
      const LayoutItem& item = items[idx++];
      if (item.kind == FieldKind::kNewLine) return false;
      pos += static_cast<std::size_t>(item.width);
    }
    if (idx == items.size()) return false;
    const LayoutItem& item = items[idx++];
    if (item.kind == FieldKind::kText) {
      std::size_t width = static_cast<std::size_t>(item.width);
      if (width == 0) width = text_width(i, pos);
      padded.assign(width, ' ');
      const std::string_view got = field_at(pos, width);
      padded.replace(0, got.size(), got);
      pos += width;
      if (!visit(i, item, std::string_view(padded))) return false;
      continue;
    }
    std::string_view field = field_at(pos, static_cast<std::size_t>(item.width));
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      pos += comma + 1;
    } else {
      pos += static_cast<std::size_t>(item.width);
      // A value that fills its field exactly is still separated from the next by its comma.
      if (pos < line.size() && line[pos] == ',') ++pos;
    }
    if (!visit(i, item, field)) return false;
  }
  return true;
}

// The width of an A field without a width at column `pos` of `line`: the rest of the line.
auto RestOfLineWidth(std::string_view line) {
  return [line](std::size_t, std::size_t pos) -> std::size_t { return pos < line.size() ? line.size() - pos : 0; };
}

// The width of an A field without a width, for the value of `targets[i]` at column `pos` of
// `line`: a text target's own width, else the rest of the line.
auto TargetTextWidth(std::string_view line, std::span<const FieldTarget> targets) {
  return [line, targets](std::size_t i, std::size_t pos) -> std::size_t {
    if (targets[i].type() == FieldTarget::Type::kText) return targets[i].size();
    return RestOfLineWidth(line)(i, pos);
  };
}

}  // namespace

bool ReadFields(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets) {
  return WalkReadFields(line, layout, targets.size(), TargetTextWidth(line, targets),
                        [&](std::size_t i, const LayoutItem& item, std::string_view field) {
                          if (item.kind == FieldKind::kText) {
                            return StoreText(field, static_cast<int>(field.size()), targets[i]);
                          }
                          return StoreNumber(field, item, targets[i]);
                        });
}

namespace {

// Why the numeric `field` does not read by `item` into a target of the type of `target` (which
// stays as it is); empty when it reads.
std::string NumberFailure(std::string_view field, const LayoutItem& item, const FieldTarget& target) {
  int whole = 0;
  float single = 0.0f;
  double real = 0.0;
  const FieldTarget scratch = target.type() == FieldTarget::Type::kInteger ? FieldTarget(&whole)
                              : target.type() == FieldTarget::Type::kFloat ? FieldTarget(&single)
                                                                           : FieldTarget(&real);
  if (StoreNumber(field, item, scratch)) return "";
  std::string written(TrimRight(field));
  written.erase(0, std::min(written.size(), written.find_first_not_of(' ')));
  const std::string quoted = "\"" + written + "\" ";
  std::string normal;
  if (!NormalizeReal(field, item.decimals, normal)) return quoted + "is not a number";
  if (item.kind == FieldKind::kInteger && written.find_first_not_of("+-0123456789") != std::string::npos) {
    return quoted + "is not a whole number";
  }
  return quoted + "is out of range";
}

}  // namespace

std::string ReadFieldsFailure(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets) {
  std::string reason;
  WalkReadFields(line, layout, targets.size(), TargetTextWidth(line, targets),
                 [&](std::size_t i, const LayoutItem& item, std::string_view field) {
                   if (item.kind == FieldKind::kText) return true;
                   reason = NumberFailure(field, item, targets[i]);
                   return reason.empty();
                 });
  return reason;
}

SplitNumber FirstSplitNumber(std::string_view line, const Layout& layout, std::size_t count) {
  SplitNumber split;
  const auto text_width = RestOfLineWidth(line);
  WalkReadFields(line, layout, count, text_width, [&](std::size_t i, const LayoutItem& item, std::string_view field) {
    if (item.kind == FieldKind::kText || field.empty()) return true;
    const auto start = static_cast<std::size_t>(field.data() - line.data());
    const std::size_t after = start + field.size();
    if (field.size() < static_cast<std::size_t>(item.width) || field.find(' ') != std::string_view::npos ||
        after >= line.size() || line[after] == ',' || line[after] == ' ') {
      return true;
    }
    const std::size_t end = line.find_first_of(", ", start);
    split = {std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)), i + 1,
             item.width};
    return false;
  });
  return split;
}

FixedColumnsFault FirstFixedColumnsFault(std::string_view line, const Layout& layout, std::size_t count) {
  FixedColumnsFault fault;
  std::size_t numeric = 0;
  const auto is_apart = [](char c) { return c == ' ' || c == ','; };
  WalkReadFields(line, layout, count, RestOfLineWidth(line), [&](std::size_t i, const LayoutItem& item, std::string_view field) {
    if (item.kind == FieldKind::kText) return true;
    ++numeric;
    const std::string_view trimmed = TrimRight(field);
    const std::size_t first = trimmed.find_first_not_of(' ');
    if (first == std::string_view::npos) return true;
    const auto start = static_cast<std::size_t>(field.data() - line.data());
    const std::size_t after = start + field.size();
    const auto found = [&](std::size_t at, std::string_view text, bool shared) {
      fault = {std::string(text), std::string(trimmed.substr(first)), at, numeric, start, item.width, shared,
               i + 1 == count};
      return false;
    };
    if (trimmed.find(' ', first) != std::string_view::npos) return found(start + first, trimmed.substr(first), true);
    if (trimmed.size() < field.size() || after >= line.size() || is_apart(line[after])) return true;
    std::size_t end = after;
    while (end < line.size() && !is_apart(line[end])) ++end;
    const std::string_view typed = line.substr(start + first, end - start - first);
    double read = 0.0;
    double whole = 0.0;
    const bool same = i + 1 == count && item.kind != FieldKind::kInteger &&
                      ParseRealField(field, item.decimals, &read) && ParseRealField(typed, item.decimals, &whole) &&
                      static_cast<float>(read) == static_cast<float>(whole);
    return same ? true : found(start + first, typed, false);
  });
  return fault;
}

std::vector<ImpliedDecimalNumber> ImpliedDecimalNumbers(std::string_view line, const Layout& layout,
                                                        std::size_t count) {
  std::vector<ImpliedDecimalNumber> found;
  const auto text_width = RestOfLineWidth(line);
  WalkReadFields(line, layout, count, text_width, [&](std::size_t, const LayoutItem& item, std::string_view field) {
    if (item.kind == FieldKind::kText) return true;
    if (item.kind == FieldKind::kInteger) {
      int v = 0;
      return ParseIntegerField(field, &v);
    }
    double read = 0.0;
    double written = 0.0;
    if (!ParseRealField(field, item.decimals, &read)) return false;
    if (item.decimals > 0 && field.find('.') == std::string_view::npos && ParseRealField(field, 0, &written) &&
        read != written) {
      const std::string_view text = TrimRight(field);
      found.push_back({std::string(text.substr(text.find_first_not_of(' '))), read});
    }
    return true;
  });
  return found;
}

bool ReadFields(std::string_view line, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  return ReadFields(line, layout, std::span<const FieldTarget>(targets.begin(), targets.size()));
}

}  // namespace torval
