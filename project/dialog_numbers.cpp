#include "project/dialog_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/number_text.h"
#include "records/record_table.h"

namespace torval {

float ReadDialogReal(std::string_view text, float fallback) {
  std::string field(text.substr(0, std::min<std::size_t>(text.size(), 19)));
  field.resize(20, ' ');
  static const Layout layout("(F15.0)");
  float value = 0.0f;
  if (!ReadFields(std::string_view(field).substr(0, 15), layout, {&value})) return fallback;
  return value;
}

std::string DialogNumberText(float value, int decimals) {
  std::array<char, 20> field{};
  FormatReal(field, value, 20, std::clamp(decimals, 0, 12));
  std::string_view text = TrimRight(std::string_view(field.data(), field.size()));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  // A negative value that rounds to zero leaves its sign alone; the field stays empty, as for 0.
  if (text == "-") text = {};
  return std::string(text);
}

namespace {

// A decimal number as its significant digits (no leading or trailing zeros; empty for zero)
// and the power of ten of its last digit.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool operator==(const Decimal&) const = default;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [sign] digits [. digits] [(E|D) [sign] digits] (at least one mantissa digit) into
// `decimal` and into `plain`, the same number with an E exponent for strtof. False for any
// other text.
bool ParseDecimal(std::string_view text, Decimal& decimal, std::string& plain) {
  std::size_t i = 0;
  decimal = Decimal{};
  plain.clear();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    decimal.negative = text[i] == '-';
    plain += text[i++];
  }
  std::string mantissa;
  int point_shift = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      mantissa += c;
      if (point) --point_shift;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    plain += c;
  }
  if (mantissa.empty()) return false;
  long long exponent = 0;
  if (i < text.size()) {
    const char e = text[i];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    plain += 'E';
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      plain += text[i++];
    }
    const std::size_t first = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      plain += text[i];
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == first || i != text.size()) return false;
    if (negative) exponent = -exponent;
  }
  const std::size_t lead = mantissa.find_first_not_of('0');
  if (lead == std::string::npos) {
    decimal.negative = false;  // -0 is 0
    return true;
  }
  std::size_t last = mantissa.find_last_not_of('0');
  decimal.digits = mantissa.substr(lead, last - lead + 1);
  decimal.exponent = static_cast<int>(exponent) + point_shift + static_cast<int>(mantissa.size() - 1 - last);
  return true;
}

// `value` as a message shows it: in fixed point unless that takes many more characters (1e30).
std::string ShownNumber(float value) {
  const std::string fixed = WholeNumberText(value);
  return !fixed.empty() && fixed.size() <= 12 ? fixed : NumberAsTyped(value);
}

// The shortest text that reads back as `value` (fixed point or with an exponent, whichever is
// shorter: "0.0045", "1e+30"); empty for a value that is no finite number.
std::string ShortestText(float value) {
  if (!std::isfinite(value)) return {};
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? std::string(text.data(), end) : std::string();
}

// The digits that a 4-byte real keeps of `value`: those of its shortest text.
Decimal KeptDecimal(float value) {
  Decimal kept;
  std::string unused;
  if (!ParseDecimal(ShortestText(value), kept, unused)) kept.digits = "?";
  return kept;
}

// The digits before the point of a number (0 for a fraction).
int WholeDigits(const Decimal& d) { return std::max(0, static_cast<int>(d.digits.size()) + d.exponent); }

}  // namespace

TypedNumber ReadTypedNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  TypedNumber result;
  if (text.empty()) return result;
  Decimal typed;
  std::string plain;
  if (!ParseDecimal(text, typed, plain)) {
    result.kind = TypedNumberKind::kNotANumber;
    return result;
  }
  const float value = std::strtof(plain.c_str(), nullptr);
  if (!std::isfinite(value)) {
    result.kind = TypedNumberKind::kTooManyDigits;
    return result;
  }
  result.value = value;
  // The digits the real keeps: those of its shortest text, which reads back as the same real.
  const Decimal kept = KeptDecimal(value);
  if (!(kept == typed)) {
    result.kind = TypedNumberKind::kTooManyDigits;
    // A real that gains a digit before the point (999999999 kept as 1000000000) needs more room
    // than the number typed: the one next to it towards zero keeps the digits' count.
    const bool wider = WholeDigits(typed) > 0 && WholeDigits(kept) > WholeDigits(typed);
    result.nearest = ShownNumber(wider ? std::nextafter(value, 0.0f) : value);
    return result;
  }
  result.kind = TypedNumberKind::kNumber;
  return result;
}

std::string OfferText(std::string_view value) { return std::string(value) + " can be written."; }

std::string NotFittingText(std::string_view field, std::string_view hint) {
  std::string text = "The value of \"" + std::string(field) + "\" does not fit its record field.";
  if (!hint.empty()) text += " " + std::string(hint);
  return text;
}

std::string NotFittingText(std::string_view field, std::string_view hint, const RecordPlace& place) {
  std::string text = "The value of \"" + std::string(field) + "\" does not fit its record field (" +
                     std::string(TrimRight(place.keyword)) + " field " + std::to_string(place.field) + ").";
  if (!hint.empty()) text += " " + std::string(hint);
  return text;
}

namespace {

// The range of the field at `place` as the editors take it: with 0 where a run takes 0 as
// another value (a point step of 0 as 1). False when no range covers the field.
bool EditorRange(const RecordPlace& place, FieldRange& range) {
  const FieldRange* found = FindFieldRange(place.keyword, place.field);
  // A reader that takes a value outside as another (an atom type above 100 as 100) takes it.
  if (found == nullptr || found->outside_taken_as_other) return false;
  range = *found;
  if (!range.zero_taken_as.empty() && range.low_end == RangeEnd::kClosed && range.low > 0.0 && range.low <= 1.0) {
    range.low = 0.0;
  }
  return true;
}

std::string AsTyped(std::string_view t);

// What a refusal of the number typed into the field at `place` offers instead, `nearest` (the
// value of `typed` that a 4-byte real keeps, as a message shows it) first: a value that the
// field takes (FieldTakes), as a message shows it; empty when no value near `typed` is.
std::string OfferedInstead(float typed, std::string_view nearest, const RecordPlace& place) {
  const TypedNumber kept = ReadTypedNumber(nearest);
  if (!nearest.empty() && kept.kind == TypedNumberKind::kNumber && FieldTakes(kept.value, place)) {
    return std::string(nearest);
  }
  // The value with the most decimals (digits) that the field's room holds (none for a number
  // beyond a 4-byte real's range).
  if (nearest.empty() || !place.point || place.room <= 0 || !std::isfinite(typed) || (place.exponent && !place.exponent_in_room)) return {};
  const std::string fitted = AsTyped(place.exponent ? NearestExponentField(typed, place.room, 2, false)
                                                    : NearestFixedField(typed, place.room, false));
  float value = 0.0f;
  if (fitted.empty() || !ParseRealField(fitted, 0, &value) || !FieldTakes(value, place)) return {};
  return ShownNumber(value);
}

// The refusal of a number typed into `label` (a real, or a whole number when `whole`), `place`
// naming its record field when given: what it offers instead is taken there (OfferedInstead),
// and goes into `offer` when given.
std::string ReadFieldNumber(std::string_view text, std::string_view label, float& value, const RecordPlace* place,
                            bool whole, RefusalOffer* offer = nullptr) {
  RefusalOffer made;
  made.field = std::string(label);
  const auto refused = [&](std::string_view hint) {
    std::string given(hint);
    if (given.empty() && place != nullptr && place->room > 0) {
      given = HoldsNumbersText(place->room, place->point, *place, &made);
    }
    if (offer != nullptr) *offer = made;
    return place != nullptr ? NotFittingText(label, given, *place) : NotFittingText(label, given);
  };
  const auto offered = [&](std::string value_text, std::string_view lead = {}) {
    if (value_text.empty()) return refused({});
    made.value = value_text;
    return refused(std::string(lead) + OfferText(value_text));
  };
  const TypedNumber read = ReadTypedNumber(text);
  switch (read.kind) {
    case TypedNumberKind::kNumber:
    case TypedNumberKind::kEmpty:
      break;
    case TypedNumberKind::kNotANumber:
      return place != nullptr ? NotANumberText(label, *place) : NotANumberText(label);
    case TypedNumberKind::kTooManyDigits:
      if (place != nullptr) return offered(OfferedInstead(read.value, read.nearest, *place));
      return offered(read.nearest);
  }
  if (whole) {
    const double rounded = std::round(static_cast<double>(read.value));
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) return refused({});
    if (rounded != static_cast<double>(read.value)) {
      if (place != nullptr && !FieldTakes(static_cast<float>(rounded), *place)) return refused({});
      return offered(std::to_string(static_cast<int>(rounded)), "It holds whole numbers: ");
    }
  }
  value = read.value;
  return {};
}

std::string ReadFieldWholeNumber(std::string_view text, std::string_view label, int& value, const RecordPlace* place,
                                 RefusalOffer* offer = nullptr) {
  float real = 0.0f;
  std::string problem = ReadFieldNumber(text, label, real, place, true, offer);
  if (problem.empty()) value = static_cast<int>(std::round(static_cast<double>(real)));
  return problem;
}

}  // namespace

std::string NotANumberText(std::string_view field) {
  return "The value of \"" + std::string(field) + "\" does not read as a number.";
}

std::string NotANumberText(std::string_view field, const RecordPlace& place) {
  return "The value of \"" + std::string(field) + "\" does not read as a number (" +
         std::string(TrimRight(place.keyword)) + " field " + std::to_string(place.field) + ").";
}

std::string ReadFieldReal(std::string_view text, std::string_view label, float& value) {
  return ReadFieldNumber(text, label, value, nullptr, false);
}

std::string ReadFieldWhole(std::string_view text, std::string_view label, int& value) {
  return ReadFieldWholeNumber(text, label, value, nullptr);
}

std::string ReadFieldReal(std::string_view text, std::string_view label, float& value, const RecordPlace& place,
                          RefusalOffer* offer) {
  return ReadFieldNumber(text, label, value, &place, false, offer);
}

std::string ReadFieldWhole(std::string_view text, std::string_view label, int& value, const RecordPlace& place,
                           RefusalOffer* offer) {
  return ReadFieldWholeNumber(text, label, value, &place, offer);
}

std::string StandingField(const std::string& t, bool blank_before) {
  if (t.empty() || t.find('*') != std::string::npos) return {};
  if (!blank_before || t[0] == ' ') return t;
  if (t.size() > 1 && t[0] == '0' && t[1] == '.') return " " + t.substr(1);
  if (t.size() > 2 && t[0] == '-' && t[1] == '0' && t[2] == '.') return " -" + t.substr(2);
  return {};
}

namespace {

bool ReadsBack(const std::string& text, float value) {
  float back = 0.0f;
  return ParseRealField(text, 0, &back) && back == value;
}

// format(d) for d from max(decimals, exact) down to exact (within least..most): the first that
// stands and reads back as `value`.
template <class Format>
std::string WholeField(const Format& format, float value, int decimals, int least, int most, int exact, bool blank) {
  for (int d = std::min(std::max(decimals, exact), most); d >= std::max(exact, least); --d) {
    const std::string t = StandingField(format(d), blank);
    if (!t.empty() && ReadsBack(t, value)) return t;
  }
  return {};
}

}  // namespace

namespace {

// `text` right-adjusted in `width` columns, after a blank when `blank_before`; empty when it
// does not fit so or does not read back as `value`.
std::string InWidth(const std::string& text, int width, bool blank_before, float value) {
  const int room = blank_before ? width - 1 : width;
  if (text.empty() || static_cast<int>(text.size()) > room || !ReadsBack(text, value)) return {};
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// A value below 1 in exponent form as a user types it, with `digits` significant digits (0: as
// many as it holds): mantissa, "e" and exponent, no plus sign, no leading zeros, no trailing
// zeros ("3.14159e-9", "1e-30"). Empty for a value of 1 or more, or 0.
std::string SmallExponentText(float value, int digits) {
  if (!std::isfinite(value) || value == 0.0f || !(std::fabs(value) < 1.0f)) return {};
  if (digits <= 0) return NumberAsTyped(value);
  std::array<char, 48> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, WholeNumberValue(value));
  const std::string written(buffer.data());
  const std::size_t e = written.find('e');
  if (e == std::string::npos) return {};
  std::string mantissa = written.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + "e" + std::to_string(std::atoi(written.c_str() + e + 1));
}

}  // namespace

std::string WholeFixedField(float value, int width, int decimals, bool blank_before) {
  const std::string whole = WholeNumberText(value);
  const std::size_t point = whole.find('.');
  const int exact = point == std::string::npos ? 0 : static_cast<int>(whole.size() - point - 1);
  const double shown = WholeNumberValue(value);
  const auto format = [&](int d) { return FormatFixedField(shown, width, d); };
  const std::string fixed = WholeField(format, value, decimals, 0, width - 1, exact, blank_before);
  if (!fixed.empty()) return fixed;
  // A value too small for the fixed form keeps its digits in exponent form, which every reader
  // of a record field reads.
  return InWidth(SmallExponentText(value, 0), width, blank_before, value);
}

std::string WholeExponentField(float value, int width, int decimals, int exponent_digits, bool blank_before) {
  // The significant digits of the value's shortest text.
  const int exact = std::max(1, static_cast<int>(KeptDecimal(value).digits.size()));
  const double shown = WholeNumberValue(value);
  const auto format = [&](int d) { return FormatExponentField(shown, width, d, exponent_digits); };
  return WholeField(format, value, decimals, 1, width, exact, blank_before);
}

namespace {

// The first of format(d), d from `most` down to `least`, that stands.
template <class Format>
std::string NearestField(const Format& format, int least, int most, bool blank) {
  for (int d = most; d >= least; --d) {
    std::string t = StandingField(format(d), blank);
    if (!t.empty()) return t;
  }
  return {};
}

// A field's text as a user types it: no blanks, a zero before a leading point, no zeros after
// the last digit of a fixed-point fraction, no trailing point.
std::string AsTyped(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  if (t.find('.') != std::string_view::npos && t.find_first_of("EeDd") == std::string_view::npos) {
    while (!t.empty() && t.back() == '0') t.remove_suffix(1);
  }
  if (!t.empty() && t.back() == '.') t.remove_suffix(1);
  std::string text(t);
  if (!text.empty() && text[0] == '.') text.insert(0, "0");
  if (text.size() > 1 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
  return text;
}

}  // namespace

std::string NearestFixedField(float value, int width, bool blank_before) {
  const double shown = WholeNumberValue(value);
  int decimals = 0;
  const auto format = [&](int d) {
    decimals = d;
    return FormatFixedField(shown, width, d);
  };
  std::string nearest = NearestField(format, 0, width - 1, blank_before);
  // A value that its decimals round to zero: the least the field holds on its side of zero.
  float read = 0.0f;
  if (!nearest.empty() && value != 0.0f && ParseRealField(nearest, 0, &read) && read == 0.0f) {
    nearest = StandingField(FormatFixedField(std::copysign(std::pow(10.0, -decimals), shown), width, decimals),
                            blank_before);
  }
  // A value below 1: its most significant digits in exponent form, where they come nearer; where
  // no exponent of its own stands in the field, the least value on its side of zero that an
  // exponent form holds there ("1e-9" in four columns for 1e-30).
  const auto nearer = [&](float near) {
    return nearest.empty() || !ParseRealField(nearest, 0, &read) ||
           std::fabs(static_cast<double>(near) - shown) < std::fabs(static_cast<double>(read) - shown);
  };
  for (int digits = 9; digits >= 1; --digits) {
    const std::string exponent = SmallExponentText(value, digits);
    float near = 0.0f;
    if (exponent.empty() || !ParseRealField(exponent, 0, &near)) continue;
    const std::string text = InWidth(exponent, width, blank_before, near);
    if (text.empty()) continue;
    return nearer(near) ? text : nearest;
  }
  if (value != 0.0f && std::fabs(value) < 1.0f) {
    for (int power = 45; power >= 1; --power) {
      const std::string exponent = std::string(value < 0.0f ? "-" : "") + "1e-" + std::to_string(power);
      float near = 0.0f;
      if (!ParseRealField(exponent, 0, &near) || near == 0.0f) continue;
      const std::string text = InWidth(exponent, width, blank_before, near);
      if (text.empty()) continue;
      // The least that stands lies below the value only where the value's own exponent is lower.
      if (std::fabs(near) > std::fabs(value) && nearer(near)) return text;
      break;
    }
  }
  return nearest;
}

std::string NearestExponentField(float value, int width, int exponent_digits, bool blank_before) {
  const double shown = WholeNumberValue(value);
  return NearestField([&](int d) { return FormatExponentField(shown, width, d, exponent_digits); }, 1, width,
                      blank_before);
}

std::string HoldsAtMostText(int characters) {
  return "It holds at most " + std::to_string(characters) + (characters == 1 ? " character." : " characters.");
}

namespace {

// The largest whole number of `digits` digits (1..18) that a 4-byte real keeps: 999999999
// becomes 1000000000 as a real, and 999999936 is the largest of nine digits.
float LargestWhole(int digits) {
  const double nines = std::pow(10.0, digits) - 1.0;
  float largest = static_cast<float>(nines);
  if (static_cast<double>(largest) > nines) largest = std::nextafter(largest, 0.0f);
  return largest;
}

}  // namespace

std::string HoldsNumbersText(int room, bool point) {
  // Digits: the room less the point; a negative number gives one more to its sign.
  const int digits = point ? room - 1 : room;
  if (digits < 1 || digits > 18) return HoldsAtMostText(room);
  const std::string largest = ShownNumber(LargestWhole(digits));
  const std::string smallest = digits > 1 ? ShownNumber(-LargestWhole(digits - 1)) : "0";
  return "It holds numbers from " + smallest + " to " + largest + ".";
}

std::string FieldHoldsText(std::string_view nearest, int room, bool point) {
  // The value the nearest text reads as, written as every message writes a number.
  float value = 0.0f;
  const std::string text = AsTyped(nearest);
  if (text.empty() || !ParseRealField(text, 0, &value)) return HoldsNumbersText(room, point);
  return OfferText(ShownNumber(value));
}

namespace {

// The value of largest magnitude, on the side of zero of `sign`, that an exponent field of
// `room` characters (Ew.dE2) holds whole: a 4-byte real's largest, cut to the digits that stand
// in the room. 0 when the room holds none.
float LargestInExponentRoom(int room, float sign) {
  const double largest = static_cast<double>(std::numeric_limits<float>::max());
  for (int digits = 9; digits >= 1; --digits) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*e", digits - 1, largest);
    float value = std::strtof(text.data(), nullptr);
    if (!std::isfinite(value)) value = std::numeric_limits<float>::max();
    value = std::copysign(value, sign);
    if (!WholeExponentField(value, room, 0, 2, false).empty()) return value;
  }
  return 0.0f;
}

}  // namespace

std::string HoldsNumbersText(int room, bool point, const RecordPlace& place, RefusalOffer* offer) {
  const int digits = point && !place.whole_without_point ? room - 1 : room;
  if (!place.exponent && (digits < 1 || digits > 18)) return HoldsAtMostText(room);
  const bool in_room = place.exponent && place.exponent_in_room && room > 0;
  const float largest = !place.exponent ? LargestWhole(digits)
                        : in_room       ? LargestInExponentRoom(room, 1.0f)
                                        : std::numeric_limits<float>::max();
  const float smallest = !place.exponent ? (digits > 1 ? -LargestWhole(digits - 1) : 0.0f)
                         : in_room       ? LargestInExponentRoom(room, -1.0f)
                                         : -largest;
  std::string low = ShownNumber(smallest);
  std::string high = ShownNumber(largest);
  bool low_open = false;
  bool high_open = false;
  FieldRange range;
  if (EditorRange(place, range)) {
    if (range.low_end != RangeEnd::kNone && range.low >= smallest && range.low < largest) {
      low = ShownNumber(static_cast<float>(range.low));
      low_open = range.low_end == RangeEnd::kOpen;
    }
    if (range.high_end != RangeEnd::kNone && range.high <= largest && range.high > smallest) {
      high = ShownNumber(static_cast<float>(range.high));
      high_open = range.high_end == RangeEnd::kOpen;
      // Below an open end the field holds the largest value of the most decimals that stands
      // in its room and that a 4-byte real keeps below the end (179.99998 below 180): "below
      // 180" would hold 179.9999999 too, which the field refuses.
      for (int d = 9; high_open && place.point && d >= 0; --d) {
        const double unit = std::pow(10.0, -d);
        const auto below = static_cast<float>((std::ceil(range.high / unit) - 1.0) * unit);
        if (static_cast<double>(below) < range.high && (range.low_end == RangeEnd::kNone || below > range.low) &&
            FieldTakes(below, place)) {
          high = ShownNumber(below);
          high_open = false;
        }
      }
    }
  }
  if (offer != nullptr && !low_open && !high_open) {
    offer->low = low;
    offer->high = high;
  }
  const std::string from = low_open ? "above " + low : "from " + low;
  const std::string to = low_open ? (high_open ? " and below " : " up to ") : (high_open ? " to below " : " to ");
  return "It holds numbers " + from + to + high + ".";
}

bool FieldTakes(float value, const RecordPlace& place) {
  if (!std::isfinite(value)) return false;
  FieldRange range;
  if (EditorRange(place, range) && !range.Holds(static_cast<double>(value))) return false;
  if (place.room <= 0) return true;
  if (place.exponent) return !place.exponent_in_room || !WholeExponentField(value, place.room, 0, 2, false).empty();
  const double whole = static_cast<double>(value);
  const bool whole_fits = std::fabs(whole) < 1e15 && std::round(whole) == whole &&
                          std::to_string(static_cast<long long>(whole)).size() <= static_cast<std::size_t>(place.room);
  if (!place.point) return whole_fits;
  return (place.whole_without_point && whole_fits) || !WholeFixedField(value, place.room, 0, false).empty();
}

std::string FieldHoldsText(std::string_view nearest, int room, bool point, const RecordPlace& place,
                           RefusalOffer* offer) {
  float value = 0.0f;
  const std::string text = AsTyped(nearest);
  FieldRange range;
  const bool ranged = EditorRange(place, range);
  if (text.empty() || !ParseRealField(text, 0, &value) || (ranged && !range.Holds(static_cast<double>(value)))) {
    return HoldsNumbersText(room, point, place, offer);
  }
  if (offer != nullptr) offer->value = ShownNumber(value);
  return OfferText(ShownNumber(value));
}

std::string OutOfRangeText(std::string_view label, std::string_view keyword, int field, float value,
                           RefusalOffer* offer) {
  const FieldRange* range = FindFieldRange(keyword, field);
  if (range == nullptr || range->Holds(static_cast<double>(value))) return {};
  if (value == 0.0f && !range->zero_taken_as.empty()) return {};
  // A reader that takes a value outside as another, and names it, takes it.
  if (range->outside_taken_as_other) return {};
  // A range whose 0 the run takes as another value: the editors take that 0.
  FieldRange taken = *range;
  std::string zero;
  if (!range->zero_taken_as.empty()) {
    EditorRange({keyword, field}, taken);
    zero = " (0 is taken as " + std::string(range->zero_taken_as) + ")";
  }
  if (offer != nullptr) {
    offer->field = std::string(label);
    if (taken.low_end == RangeEnd::kClosed && taken.high_end == RangeEnd::kClosed) {
      offer->low = NumberAsTyped(taken.low, false);
      offer->high = NumberAsTyped(taken.high, false);
    }
  }
  return "The value of \"" + std::string(label) + "\", " + ShownNumber(value) + ", is outside its range, " +
         RangeText(taken) + zero + " (" + std::string(TrimRight(keyword)) + " field " + std::to_string(field) + ").";
}

std::string RecordRangeRefusal(std::string_view keyword, std::initializer_list<LabelledNumber> numbers) {
  int field = 0;
  for (const LabelledNumber& number : numbers) {
    std::string refused = OutOfRangeText(number.label, keyword, ++field, number.value);
    if (!refused.empty()) return refused;
  }
  return {};
}

double WholeNumberValue(float value) {
  const std::string shortest = ShortestText(value);
  return shortest.empty() ? static_cast<double>(value) : std::strtod(shortest.c_str(), nullptr);
}

std::string WholeNumberText(float value) {
  if (!std::isfinite(value)) return {};
  // The digits of the shortest text in fixed point: zeros, not the binary expansion, fill a
  // large value's places (1e30 gives 1 and 30 zeros, as it reads back).
  const Decimal kept = KeptDecimal(value);
  if (kept.digits.empty()) return "0";
  const int size = static_cast<int>(kept.digits.size());
  const int whole = size + kept.exponent;
  std::string text = kept.negative ? "-" : "";
  if (kept.exponent >= 0) {
    text += kept.digits + std::string(static_cast<std::size_t>(kept.exponent), '0');
  } else if (whole > 0) {
    text += kept.digits.substr(0, static_cast<std::size_t>(whole)) + "." + kept.digits.substr(static_cast<std::size_t>(whole));
  } else {
    text += "0." + std::string(static_cast<std::size_t>(-whole), '0') + kept.digits;
  }
  return text;
}

}  // namespace torval

namespace torval {

std::string UnreadLineText(const UnreadLine& line) {
  return "Line " + std::to_string(line.number) + (line.file.empty() ? "" : " of " + std::string(line.file)) +
         " does not read as its record's numbers: \"" + ShownLineText(line.text) + "\"" +
         (line.why.empty() ? std::string() : ": " + ShownLineText(line.why));
}

std::string UnreadRecordsText(std::span<const UnreadLine> unread) {
  // In the order of the files' lines.
  std::vector<UnreadLine> lines(unread.begin(), unread.end());
  std::stable_sort(lines.begin(), lines.end(), [](const UnreadLine& a, const UnreadLine& b) {
    return a.file == b.file && a.number < b.number;
  });
  std::string text;
  for (const UnreadLine& line : lines) text += UnreadLineText(line) + ".\n";
  if (text.empty()) return text;
  const bool one = lines.size() == 1;
  return text + (one ? "The dialog shows defaults in its place, and OK keeps the line as it stands unless a value of "
                       "its record is typed."
                     : "The dialog shows defaults in their place, and OK keeps each line as it stands unless a value "
                       "of its record is typed.");
}

}  // namespace torval
