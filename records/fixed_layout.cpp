#include "records/fixed_layout.h"

#include <algorithm>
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

// A number written where nothing but blanks may precede it and stars may not stand.
bool StandsApart(std::string_view text, std::string_view before) {
  if (text.empty() || text.find('*') != std::string_view::npos) return false;
  return text.front() == ' ' || before.empty() || before.back() == ' ' || before.back() == '\n';
}

// The number of a record field in a form the record readers take back as the same value: as
// the layout writes it when it stands apart from what precedes it; else with fewer decimals in
// the same width; else in exponent form in the same width; else as wide as it needs, after a
// blank (the record library reads the numbers of a record as a free list).
std::string FormatRecordItem(const LayoutItem& item, const FieldArg& value, std::string_view before) {
  std::string text = FormatItem(item, value);
  if (StandsApart(text, before) || value.type() == FieldArg::Type::kText) return text;
  if (item.kind == FieldKind::kInteger) return " " + std::to_string(value.integer());
  // A real field keeps its point, so that no reader takes implied decimals.
  const double r = value.type() == FieldArg::Type::kInteger ? static_cast<double>(value.integer()) : value.real();
  if (!std::isfinite(r)) return " " + text;
  const int width = item.width;
  if (item.kind == FieldKind::kFixed) {
    for (int d = item.decimals - 1; d >= 0; --d) {
      text = FormatFixedField(r, width, d);
      if (StandsApart(text, before)) return text;
    }
  }
  for (int d = width - 1; d >= 1; --d) {  // as many digits as the width takes
    text = FormatExponentField(r, width, d);
    if (StandsApart(text, before)) return text;
  }
  // Wider than the field: the layout's decimals, or seven digits for a magnitude past 1e9.
  const std::string wide = item.kind == FieldKind::kFixed && std::fabs(r) < 1.0e9
                               ? FormatFixedField(r, 40, std::min(item.decimals, 20))
                               : FormatExponentField(r, 40, 7);
  return " " + wide.substr(wide.find_first_not_of(' '));
}

// `misfit` (records only): receives the index of the first value that does not fit its field
// (a number written wider, a text longer than its A field); stays as it was when all fit.
// `text`, a numeric field as its layout item writes `value`, or, when the value does not fit
// (stars), the value whole (NumberAsTyped), right-aligned in the field or after one blank.
std::string WholeWhenStarred(const std::string& text, const FieldArg& value) {
  if (text.find('*') == std::string::npos) return text;
  std::string whole;
  if (value.type() == FieldArg::Type::kInteger) {
    whole = std::to_string(value.integer());
  } else if (value.type() == FieldArg::Type::kReal) {
    whole = NumberAsTyped(value.real(), value.single());
  } else {
    return text;
  }
  whole.insert(0, whole.size() < text.size() ? text.size() - whole.size() : 1, ' ');
  return whole;
}

std::string FormatFieldsWith(const Layout& layout, std::span<const FieldArg> values, bool record,
                             std::size_t* misfit = nullptr, bool whole = false) {
  if (!layout.Valid()) return "?";
  const auto items = layout.Items();
  bool has_data = false;
  for (const auto& item : items) has_data = has_data || IsDataItem(item);
  std::string out;
  std::size_t idx = 0;
  std::size_t vi = 0;
  while (true) {
    if (idx == items.size()) {
      if (vi == values.size() || !has_data) break;
      out.push_back('\n');
      idx = layout.ReversionIndex();
      continue;
    }
    const LayoutItem& item = items[idx];
    switch (item.kind) {
      case FieldKind::kBlanks: out.append(static_cast<std::size_t>(item.width), ' '); break;
      case FieldKind::kLiteral: out.append(item.literal); break;
      case FieldKind::kNewLine: out.push_back('\n'); break;
      default:
        if (vi == values.size()) return out;
      {
        std::string text =
            record && IsNumericItem(item) ? FormatRecordItem(item, values[vi], out) : FormatItem(item, values[vi]);
        if (whole && IsNumericItem(item)) text = WholeWhenStarred(text, values[vi]);
        if (misfit != nullptr && *misfit == values.size() && item.width > 0) {
          const bool wide = IsNumericItem(item) ? static_cast<int>(text.size()) > item.width
                            : values[vi].type() == FieldArg::Type::kText
                                ? TrimmedLength(values[vi].text()) > item.width
                                : false;
          if (wide) *misfit = vi;
        }
        out.append(text);
        ++vi;
      }
        break;
    }
    ++idx;
  }
  return out;
}

}  // namespace

std::string FormatFields(const Layout& layout, std::span<const FieldArg> values) {
  return FormatFieldsWith(layout, values, false);
}

std::string FormatFieldsWhole(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFieldsWith(layout, std::span<const FieldArg>(values.begin(), values.size()), false, nullptr, true);
}

std::string FormatRecordFields(const Layout& layout, std::initializer_list<FieldArg> values) {
  return FormatFieldsWith(layout, std::span<const FieldArg>(values.begin(), values.size()), true);
}

bool FormatRecordFieldsFitting(const Layout& layout, std::initializer_list<FieldArg> values, std::string& line,
                               std::size_t& misfit) {
  const std::span<const FieldArg> list(values.begin(), values.size());
  std::size_t first = list.size();
  line = FormatFieldsWith(layout, list, true, &first);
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
  if (std::isinf(value)) return value < 0.0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  const auto [end, error] = single ? std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                   static_cast<float>(value), std::chars_format::scientific)
                                   : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                   std::chars_format::scientific);
  if (error != std::errc()) return "?";
  // The shortest digits that read back as the value, and their decimal exponent.
  const std::string_view written(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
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
