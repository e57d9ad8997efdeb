// Fixed-layout text: the one formatter and field reader that every file line and console
// line is built and read with.
//
// A layout is written as a list of fields, for example "(4I4,2F9.1,F9.5)" or
// "' CYCLE NUMBER =',I4":
//   Iw  Iw.m          integer (m: minimum digits)
//   Fw.d              fixed-point real
//   Ew.d  Ew.dEe      exponent real (e: exponent digits)
//   Gw.d  Gw.dEe      general real: fixed point when the magnitude allows, else exponent
//   Aw  A             text of w characters (A: the value's own length)
//   wX                w blanks (written) or w columns skipped (read)
//   'text'            literal text (written; skipped when read); '' stands for one quote
//   /                 a new line
//   $                 (last) the line is left open, so that the next write continues it
//   n(...)  nF9.1     repetition of a group or a field
// Parentheses around the whole list are optional; blanks between items are ignored.
//
// Writing: right-justified, rounded half away from zero, a zero before the point when the
// field has room for it, stars when the value does not fit. Values left over when the layout
// is used up start a new line at the last top-level group (or the start), as list output does.
//
// Reading: a short line reads as blank-padded; blanks inside a numeric field are ignored;
// a blank field reads 0; a comma ends a numeric field early and the next field starts after
// it (also when the value fills the field exactly and the comma follows it); an integer field
// takes sign and digits only; a real field takes sign, digits, point and
// exponent; a real written without a point takes the layout's decimals as implied; any other
// character fails the whole line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"

namespace torval {

enum class FieldKind : std::uint8_t { kInteger, kFixed, kExponent, kGeneral, kText, kBlanks, kLiteral, kNewLine };

struct LayoutItem {
  FieldKind kind = FieldKind::kBlanks;
  int width = 0;           // 0 for A without width
  int decimals = 0;        // F, E, G
  int exponent_digits = 0; // E, G: 0 when not given
  int min_digits = -1;     // I: -1 when not given
  std::string literal;     // kLiteral
};

class Layout {
 public:
  explicit Layout(std::string_view layout);

  bool Valid() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // The layout ends with '$': the line is left open.
  bool KeepsLineOpen() const { return open_end_; }
  std::span<const LayoutItem> Items() const { return items_; }
  // Where the layout starts again when values are left over.
  std::size_t ReversionIndex() const { return reversion_; }

 private:
  std::vector<LayoutItem> items_;
  std::size_t reversion_ = 0;
  bool open_end_ = false;
  std::string error_;
};

// One value to write.
class FieldArg {
 public:
  enum class Type : std::uint8_t { kInteger, kReal, kText };
  FieldArg(int v) : type_(Type::kInteger), i_(v) {}
  FieldArg(long v) : type_(Type::kInteger), i_(v) {}
  FieldArg(long long v) : type_(Type::kInteger), i_(v) {}
  FieldArg(unsigned v) : type_(Type::kInteger), i_(v) {}
  FieldArg(float v) : type_(Type::kReal), r_(v), single_(true) {}
  FieldArg(double v) : type_(Type::kReal), r_(v) {}
  FieldArg(const char* v) : type_(Type::kText), s_(v) {}
  FieldArg(std::string_view v) : type_(Type::kText), s_(v) {}
  FieldArg(const std::string& v) : type_(Type::kText), s_(v) {}
  template <int N>
  FieldArg(const FixedText<N>& v) : type_(Type::kText), s_(v.View()) {}

  Type type() const { return type_; }
  std::int64_t integer() const { return i_; }
  double real() const { return r_; }
  std::string_view text() const { return s_; }
  // A real given as a 4-byte float.
  bool single() const { return single_; }

  // A figure (a shift/e.s.d. ratio, an agreement index) that FormatFieldsShown writes to its
  // layout's decimals, as FormatFieldsWhole does, never with more digits.
  static FieldArg Figure(float v) {
    FieldArg arg(v);
    arg.figure_ = true;
    return arg;
  }
  bool figure() const { return figure_; }

  // A number of a record written anew that keeps the text `typed` it was read from (a value the
  // run did not change): FormatRecordFields writes that text as it stands, in place of `arg`'s
  // digits; every other formatter writes `arg`. The text must outlive the call.
  static FieldArg Typed(FieldArg arg, std::string_view typed) {
    arg.s_ = typed;
    arg.typed_ = true;
    return arg;
  }
  bool typed() const { return typed_; }

 private:
  Type type_;
  std::int64_t i_ = 0;
  double r_ = 0.0;
  std::string_view s_;
  bool single_ = false;
  bool figure_ = false;
  bool typed_ = false;
};

// Builds the text of `values` by `layout`; lines are separated by '\n', and there is no line
// end after the last line. An invalid layout gives "?" and the layout's error.
std::string FormatFields(const Layout& layout, std::span<const FieldArg> values);
std::string FormatFields(const Layout& layout, std::initializer_list<FieldArg> values);
// The same, but a number that does not fit its field is shown whole (NumberAsTyped), right-aligned
// in the field or after one blank, never as stars, and a number that would join the value before
// it (filling its field) stands after a blank; every other value is written as by FormatFields.
// For listing and console lines that show values typed or computed.
std::string FormatFieldsWhole(const Layout& layout, std::initializer_list<FieldArg> values);
// As FormatFieldsWhole, for listing lines of values (parameters as typed or refined): a real that
// its field would show with fewer than five significant digits, and not as itself nor as itself
// to five digits, is shown with the most significant digits (five at least, those that read back
// as it at most) that its field's width takes in fixed form, with a blank before it when they
// can, else whole as a number too wide ("0.0000123", "149.11957", "1.23456e-9"); the blanks
// before a number take up the columns that a wider number before it added. A FieldArg::Figure is
// shown as by FormatFieldsWhole.
std::string FormatFieldsShown(const Layout& layout, std::initializer_list<FieldArg> values);
// A number as a message shows a value typed or computed, whole: the fewest digits that read
// back as `value` (as a 4-byte real when `single`), in fixed form for a decimal exponent from
// -4 to below the digits' count or 6, whichever is more ("1.5406", "100000", "0.0001",
// "1234567"), else as mantissa, "e" and exponent, without a plus sign or leading zeros ("1e20",
// "-2.5e-7", as a user types them); "nan", "inf" or "-inf" for a value that is no finite number.
// Every message that shows a number whole writes it so.
std::string NumberAsTyped(double value, bool single = true);

// One value by a one-field layout ("F14.4") for a message: as the layout writes it when it fits
// its field, else as NumberAsTyped writes it ("1e30"), right-aligned in the field's width, or
// after one blank when it is as wide or wider; never as stars.
std::string FittedNumber(std::string_view layout, double value);
// The same for a whole number by an integer layout ("I4").
std::string FittedNumber(std::string_view layout, int value);

// As FormatFields, for a record line that the record library reads back as a free list of
// numbers, each number in a field as wide as the layout's: every number stands apart from what
// precedes it, never turns into stars, and reads back to the digits its field holds. A real is
// written as the layout writes it when that shows five significant digits or the value itself
// (with fewer decimals when they read as the same number and let it stand apart), else with the
// most significant digits that the field's width takes, in fixed form or else in exponent form
// ("0.0000123", "-4.7712e-4", "1.234e12"), always with a point; failing that, after one blank as
// wide as it needs. A number that fills its field stands after a blank, and the blanks before the
// numbers after it take up the column it added; where the line would then end past the record's
// 80 columns, the numbers keep fewer digits, the first ones keeping the most.
std::string FormatRecordFields(const Layout& layout, std::initializer_list<FieldArg> values);
// The same for a line that must end by column `limit` (at least the layout's own width) so that
// what a writer puts after it fits the record's 80 columns.
std::string FormatRecordFields(const Layout& layout, std::span<const FieldArg> values,
                               std::size_t limit = kRecordWidth);
// As FormatRecordFields, for writers that must not shift the fields after a value: false when a
// value does not fit its field (a number that would be written wider than its width or push the
// fields after it, a text longer than its A field) or the layout is invalid; `misfit` then holds the 0-based index of
// the first such value (the number of values when only the layout failed), and `line` the text
// FormatRecordFields gives, for a message. True with `line` when every value fits.
bool FormatRecordFieldsFitting(const Layout& layout, std::initializer_list<FieldArg> values, std::string& line,
                               std::size_t& misfit);

// One field on its own (used by the formatter; handy for tests and for callers that build a
// line piece by piece).
std::string FormatIntegerField(std::int64_t value, int width, int min_digits = -1);
std::string FormatFixedField(double value, int width, int decimals);
std::string FormatExponentField(double value, int width, int decimals, int exponent_digits = 0);
std::string FormatGeneralField(double value, int width, int decimals, int exponent_digits = 0);

// |a| rounded half away from zero to d decimals (0 <= d <= 100), exactly: the digits before
// and after the point ("0" before the point for magnitudes below 1).
void RoundToDecimals(double a, int d, std::string& int_part, std::string& frac_part);

// Free list form of console lines: a leading blank, then each value in turn: texts as they
// stand, integers right-aligned in 12 columns, reals as G15.7E2 (float) or G24.15E3 (double).
std::string FormatFreeList(std::initializer_list<FieldArg> values);

// One place to read into.
class FieldTarget {
 public:
  enum class Type : std::uint8_t { kInteger, kFloat, kDouble, kText, kString };
  FieldTarget(int* p) : type_(Type::kInteger), p_(p) {}
  FieldTarget(float* p) : type_(Type::kFloat), p_(p) {}
  FieldTarget(double* p) : type_(Type::kDouble), p_(p) {}
  FieldTarget(std::string* p) : type_(Type::kString), p_(p) {}
  FieldTarget(std::span<char> text) : type_(Type::kText), p_(text.data()), n_(text.size()) {}
  template <int N>
  FieldTarget(FixedText<N>* p) : type_(Type::kText), p_(p->Data()), n_(N) {}

  Type type() const { return type_; }
  void* pointer() const { return p_; }
  std::size_t size() const { return n_; }

 private:
  Type type_;
  void* p_;
  std::size_t n_ = 0;
};

// Reads the fields of one line into `targets` in order; returns false when a field cannot be
// read (targets read before it keep their new values) or the layout is invalid or would need
// another line.
bool ReadFields(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets);
bool ReadFields(std::string_view line, const Layout& layout, std::initializer_list<FieldTarget> targets);

// Why ReadFields fails on `line`: the first field that does not read, as written (blanks around
// it dropped), and why: `"nan" is not a number`, `"1e300" is out of range` (beyond its target:
// a 4-byte real or an integer), `"2.5" is not a whole number`. Empty when every field reads, or
// when the layout itself fails (invalid, run out, another line).
std::string ReadFieldsFailure(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets);

// A number of a comma list that ReadFields, reading `count` values by `layout`, splits: it fills
// its numeric field without a blank and runs on past it without a comma, so that the field takes
// its first characters and the next field the rest ("-99999,-5" by 2I5 reads -9999 and 9). The
// first such number: its text as written, its 1-based field and that field's width; field 0
// when there is none.
struct SplitNumber {
  std::string text;
  std::size_t field = 0;
  int width = 0;
};
SplitNumber FirstSplitNumber(std::string_view line, const Layout& layout, std::size_t count);

// A field that ReadFields, reading `count` values by `layout` from `line` in their fixed columns
// (a line whose values are no comma list), does not take as a number typed: one that holds more
// than one number (`shared`: "51 61 71 0" by F10.0), or a number that fills it and runs on past
// its last column (`shared` false), unless that number is the last value read and the field
// reads it to the value typed (the rest of "0.50000000000" by F10.0). `text`: the numbers of the
// field, or the number as written; `at`: its offset in `line`; `field`: the field, numbered
// among the numeric fields (a text field not counted), 0 when there is none; `start` and `width`:
// its offset in `line` and its columns; `read`: what it holds (blanks around dropped); `last`:
// whether it is the last value read.
struct FixedColumnsFault {
  std::string text;
  std::string read;
  std::size_t at = 0;
  std::size_t field = 0;
  std::size_t start = 0;
  int width = 0;
  bool shared = false;
  bool last = false;
};
FixedColumnsFault FirstFixedColumnsFault(std::string_view line, const Layout& layout, std::size_t count);

// A number that ReadFields takes with its layout's implied decimals: its text as written
// (blanks around it dropped) and the value read.
struct ImpliedDecimalNumber {
  std::string text;
  double value = 0.0;
};
// The numbers of `line` that ReadFields, reading `count` values by `layout`, takes with the
// layout's implied decimals: those of a real field with decimals that are written without a
// point and read to another value than they show ("15" by E14.7 reads 1.5E-06; "0" reads 0 and
// is not among them). Up to the first field that does not read, in field order.
std::vector<ImpliedDecimalNumber> ImpliedDecimalNumbers(std::string_view line, const Layout& layout, std::size_t count);

// The numeric field readers on their own. `text` is the field's characters (the comma rule is
// the caller's); `decimals` are the implied decimals.
bool ParseIntegerField(std::string_view text, int* value);
bool ParseRealField(std::string_view text, int decimals, double* value);
bool ParseRealField(std::string_view text, int decimals, float* value);

// The value of a decimal number as a scanner of its own has taken it: an optional '-', digits
// with at most one point, then an optional exponent (e or E, its sign, digits). A value beyond
// the range of a double is infinite with its sign ("1e400"), one too small for it 0
// ("1e-400"). False when the text is not such a number as a whole.
bool DecimalNumberValue(std::string_view text, double* value);

// Whether `line` is a line of numbers as FormatFields writes them with `layout`: its I, F and
// E fields side by side with nothing before, between or after them, each right-aligned and
// readable (a real field with its point), or filled with '*' (a value too wide for its field).
// A layout with any other item never matches.
bool LineFitsNumberLayout(std::string_view line, const Layout& layout);

}  // namespace torval
