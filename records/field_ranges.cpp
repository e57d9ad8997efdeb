// The ranges of the numeric fields a run reads: lookup, test and the text that names a range.
#include "records/field_ranges.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/fixed_layout.h"
#include "records/record_values.h"

namespace torval {

bool FieldRange::Holds(double value) const {
  // A NaN fails every comparison below and would pass as in range, and an infinity would pass an
  // end of kind kNone.
  if (!std::isfinite(value)) return false;
  if (low_end == RangeEnd::kClosed && value < low) return false;
  if (low_end == RangeEnd::kOpen && value <= low) return false;
  if (high_end == RangeEnd::kClosed && value > high) return false;
  if (high_end == RangeEnd::kOpen && value >= high) return false;
  return true;
}

// The first row that covers the field wins: RELX field 4 finds the row for fields 3 to 6. The
// pointer refers to the constant table, so it stays valid and the caller does not own it.
const FieldRange* FindFieldRange(std::string_view keyword, int field) {
  for (const FieldRange& range : kFieldRanges) {
    if (range.Covers(keyword, field)) return &range;
  }
  return nullptr;
}

std::string RangeText(const FieldRange& range) {
  const std::string low = NumberAsTyped(range.low, false);
  const std::string high = NumberAsTyped(range.high, false);
  using E = RangeEnd;
  const E l = range.low_end;
  const E h = range.high_end;
  // Ends of kind kNone go first because their number is only a filler 0 that must not be shown.
  // Below these tests both ends are closed or open.
  if (l == E::kNone && h == E::kNone) return "any number";
  if (h == E::kNone) return l == E::kClosed ? low + " or more" : "above " + low;
  if (l == E::kNone) return h == E::kClosed ? high + " or less" : "below " + high;
  if (l == E::kClosed && h == E::kClosed) return low + " to " + high;
  if (l == E::kClosed) return "from " + low + " to below " + high;
  if (h == E::kClosed) return "above " + low + " up to " + high;
  return "above " + low + " and below " + high;
}

std::string OutOfRangeReason(const FieldRange& range, int field, std::string_view typed) {
  return std::string(range.what) + " " + std::string(typed) + " (field " + std::to_string(field) +
         ") is outside its range, " + RangeText(range);
}

std::string TypedRecordValue(std::string_view line, int index, double value, bool whole) {
  const std::size_t at = RecordValueStart(line, line.substr(0, 4), index);
  if (at != std::string_view::npos) {
    const std::string typed(line.substr(at, RecordValueEnd(line, at) - at));
    char* end = nullptr;
    const double read = std::strtod(typed.c_str(), &end);
    // Both sides are narrowed to float because a typed 0.1 read as a double differs from a value
    // that was stored as a 4-byte real.
    const bool same = whole ? read == value : static_cast<float>(read) == static_cast<float>(value);
    // The end tests turn away text that strtod reads only in part, such as 1.5D3, where it stops
    // at the D.
    if (end != typed.c_str() && *end == '\0' && same) return typed;
  }
  if (whole) return std::to_string(static_cast<long long>(value));
  return NumberAsTyped(value);
}

}  // namespace torval
