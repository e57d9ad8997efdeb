// Numbers in dialog fields: the lenient reader of the workbench's dialogs, the strict reader of
// the editors (a typed value is taken as typed or refused), and the writers that show a value.
// Texts only; the window side (GetDialogReal, SetDialogReal in workbench/dialog_items.h)
// fetches and sets the fields.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace torval {

// The first 15 of at most 19 characters of `text` read as one real with the field reader's
// F15.0 rules (blanks skipped, a point sets the decimals, E or D exponents, a comma ends the
// field); `fallback` when they do not read as a number. A blank text reads as 0.
float ReadDialogReal(std::string_view text, float fallback);

// `value` with `decimals` (limited to 0..12) decimals, left-adjusted, then trailing zeros and
// one trailing point removed: 1.5 with 3 decimals gives "1.5", 100 with 2 gives "100", 0.5
// with 2 gives ".5" (no zero before the point) and 0 gives "" (an empty field). A value too
// wide for 20 columns gives the formatter's stars.
std::string DialogNumberText(float value, int decimals);

// What a number typed into an editor's field is.
enum class TypedNumberKind {
  kNumber,         // one number: `value` holds it
  kEmpty,          // nothing but blanks: reads 0
  kNotANumber,     // letters, a comma, a blank inside, two numbers, ...
  kTooManyDigits,  // a number with more digits than a 4-byte real keeps (or beyond its range)
};

struct TypedNumber {
  TypedNumberKind kind = TypedNumberKind::kEmpty;
  // kNumber: the number; kTooManyDigits: the real the record readers would take (0 beyond the
  // range).
  float value = 0.0f;
  // kTooManyDigits: the nearest value a 4-byte real keeps, as a message shows a number (empty
  // beyond the range); for a number whose real gains a digit before the point (999999999 kept
  // as 1000000000), the real next to it towards zero (999999936), which needs no more room.
  std::string nearest;
};

// Reads the whole text (leading and trailing blanks aside) as one number: an optional sign,
// digits with at most one point, and an optional exponent (E or D, optional sign, digits).
// The number's value is the one the record readers take for the same text; a number whose
// digits a 4-byte real does not keep (0.123456789, 1e50) is kTooManyDigits, so that no digit
// typed is lost on the way to a record.
TypedNumber ReadTypedNumber(std::string_view text);

// Where the number of a dialog field is written: field `field` (counted as the range table
// counts a record's fields, records/field_ranges.h) of the `keyword` record (four characters,
// blank-padded), which holds `room` characters for it (0: not said), with its point (a real)
// or without (a whole number).
struct RecordPlace {
  std::string_view keyword;
  int field = 0;
  int room = 0;
  bool point = true;
  // Written with an exponent, which holds every number a 4-byte real holds (the room aside).
  bool exponent = false;
  // With `exponent`: a field of the layout Ew.dE2 whose room bounds the digits too, so that the
  // numbers it takes are those whose exponent form fits in the room.
  bool exponent_in_room = false;
  // With `point`: the record's writer writes a whole number without its point ("999999936",
  // not "999999936."), so that a whole number takes all the room for its digits.
  bool whole_without_point = false;
};

// What a refusal of a number typed into an editor's field offers in its place, as its readers and
// record builders make it, for a dialog to try before it offers it (WithOfferChecked): the field
// the refusal names (its label), a value it offers ("212.45679 can be written."), and the two
// ends of the numbers it names the field takes, where both are closed ("It holds numbers from 0
// to 180.", "is outside its range, 0 to 10"), each as the refusal writes it. Empty texts for
// none.
struct RefusalOffer {
  std::string field;
  std::string value;
  std::string low;
  std::string high;
};

// How a refusal offers `value` in place of the number typed: "212.45679 can be written."
std::string OfferText(std::string_view value);

// The messages that name an editor's field by its label: a value that does not fit its record
// field (followed by `hint`, what the field can hold, when given), and a text that does not
// read as a number. With the place the record and field are named: "The value of "Alpha 1"
// does not fit its record field (ELAM field 1). 1.5405982 can be written."
std::string NotFittingText(std::string_view field, std::string_view hint = {});
std::string NotFittingText(std::string_view field, std::string_view hint, const RecordPlace& place);
std::string NotANumberText(std::string_view field);
// What an editor says when it opens over records it cannot read, each given by its line number
// and its line as the file holds it (`file`, when given, names the file it stands in) and why it
// does not read (`why`, the reader's refusal, as a run names it), in the order of the lines:
// "Line 9 does not read as its record's numbers: "ZETT      0.02  x 0.0": "x" (column 17) in
// field 2 is not a number.
// The dialog shows defaults in its place, and OK keeps the line as it stands unless a value of
// its record is typed." Empty for no line.
struct UnreadLine {
  int number = 0;
  std::string_view text;
  std::string_view file;
  std::string_view why;
};
std::string UnreadRecordsText(std::span<const UnreadLine> unread);
// One such line alone, without a period: "Line 9 does not read as its record's numbers: "ZETT
// 0.02  x 0.0": "x" (column 17) in field 2 is not a number" (with `file`: "Line 9 of FILE …";
// without `why`, the line's quote ends it).
std::string UnreadLineText(const UnreadLine& line);
// With the record and field: "The value of "Alpha 1" does not read as a number (ELAM field 1)."
std::string NotANumberText(std::string_view field, const RecordPlace& place);

// The text typed into the field `label` read by ReadTypedNumber (empty reads 0): an empty
// result with `value` set, or the message naming the field (`value` unchanged). The whole
// number of a whole-number field: a fraction, or a number beyond the int range, is refused too.
// With the place the message names the record and field, and a number that no value near it
// can stand for (1e39, beyond a 4-byte real) gets the numbers the field takes
// (HoldsNumbersText with the place's room and range); a value it offers instead of the one typed
// (the nearest one, or the whole number nearest) is one the field takes (FieldTakes), else the
// numbers the field takes are named.
std::string ReadFieldReal(std::string_view text, std::string_view label, float& value);
std::string ReadFieldWhole(std::string_view text, std::string_view label, int& value);
// `offer`, when given, gets what the refusal offers (RefusalOffer).
std::string ReadFieldReal(std::string_view text, std::string_view label, float& value, const RecordPlace& place,
                          RefusalOffer* offer = nullptr);
std::string ReadFieldWhole(std::string_view text, std::string_view label, int& value, const RecordPlace& place,
                           RefusalOffer* offer = nullptr);

// Whether the field at `place` takes `value` as a number typed into it: within the range a run
// holds the field to (0 too where the run takes 0 as another value), and, where the room is
// said, written whole in that many characters (a fixed-point field, a whole number without its
// point, an exponent field whose room bounds it).
bool FieldTakes(float value, const RecordPlace& place);

// `value` in a record field of the layout Fw.d (Ew.dEe) with every digit it holds, and with at
// least d decimals (digits) where the field has room for them, so that it reads back as the
// same 4-byte real; `blank_before`: the text before the field ends in a non-blank, so the
// field must start with a blank (a zero before the point gives way to it when the field is
// full). A value below 1 that the fixed form cannot hold so is written in exponent form as a
// user types it, right-adjusted ("3.14159e-9" in F10.x), where that fits. Empty when the field
// cannot hold the value so.
std::string WholeFixedField(float value, int width, int decimals, bool blank_before);
std::string WholeExponentField(float value, int width, int decimals, int exponent_digits, bool blank_before);

// The text nearest to `value` that a field of the layout Fw.d (Ew.dEe) holds, for a value the
// field cannot hold whole (WholeFixedField, WholeExponentField empty): the most decimals
// (digits) that stand after the text before it (StandingField); empty when none does. A value
// that those decimals round to 0 gives the least the field holds on its side of zero
// (".000000001" for 1e-30 in F10.5), so that its range holds it as it holds the value. A value
// below 1 gets the most significant digits that stand in exponent form ("3.1416e-30") where
// they come nearer.
std::string NearestFixedField(float value, int width, bool blank_before);
std::string NearestExponentField(float value, int width, int exponent_digits, bool blank_before);

// What a field that cannot hold a typed value can hold, said after NotFittingText: the value
// the nearest text reads as, written as a message writes a number ("-0.413457 can be written.",
// "1000 can be written.", "1.2345679e30 can be written."), or, without one, the numbers a field
// of `room` characters holds (HoldsNumbersText).
std::string FieldHoldsText(std::string_view nearest, int room, bool point);
// The same for the field at `place`: a nearest value outside the range a run holds the field to
// is not offered, and the numbers the field holds are those within that range.
// `offer`, when given, gets the value offered or the ends of the numbers named.
std::string FieldHoldsText(std::string_view nearest, int room, bool point, const RecordPlace& place,
                           RefusalOffer* offer = nullptr);
std::string HoldsAtMostText(int characters);
// The whole numbers that a field of `room` characters holds, as a refusal says them: with
// `point` each is written with its point ("999."), else without ("9999"): "It holds numbers
// from -99 to 999." for 4 characters with the point, "It holds numbers from -999 to 9999."
// without. Each end is one that a 4-byte real keeps, so that the field takes it as typed:
// "It holds numbers from -99999992 to 999999936." for 10 characters with the point.
// HoldsAtMostText for a field with no room for a digit.
std::string HoldsNumbersText(int room, bool point);
// The numbers that the field at `place`, of `room` characters, takes: those it holds within
// the range a run holds it to (FindFieldRange; 0 too where the run takes 0 as another value):
// "It holds numbers from 1 to 99999." for the cycles of RELX, "It holds numbers above 0 up to
// 99999999." for a cell edge.
// `offer`, when given, gets the two ends where both are closed.
std::string HoldsNumbersText(int room, bool point, const RecordPlace& place, RefusalOffer* offer = nullptr);

// The refusal of `value` for the field `label`, which its record writes as field `field` of
// `keyword` (four characters, blank-padded), when the value lies outside the range that a run
// holds that field to (FindFieldRange): "The value of "Alpha2/Alpha1", -5, is outside its
// range, 0 or more (ELAM field 3)."; a range whose 0 the run takes as another value is named
// with it: "0 or more (0 is taken as 1)". Empty when the value lies in the range, when no range
// covers the field, for a 0 that the run takes as another value (zero_taken_as), and for a
// field whose reader takes a value outside as another (FieldRange::outside_taken_as_other: an
// atom type above 100 is taken as 100).
// `offer`, when given, gets the field and the range's two ends where both are closed.
std::string OutOfRangeText(std::string_view label, std::string_view keyword, int field, float value,
                           RefusalOffer* offer = nullptr);

// The refusal of the first of `numbers`, the numbers of a `keyword` record in their order (the
// first is field 1), that lies outside the range of its field (OutOfRangeText); empty when none
// does.
struct LabelledNumber {
  std::string_view label;
  float value;
};
std::string RecordRangeRefusal(std::string_view keyword, std::initializer_list<LabelledNumber> numbers);

// A formatted field as it may stand after the text before it (see above): unchanged when it
// needs no blank before it or starts with one; a full field starting "0." or "-0." without
// its zero; else empty (also for a field of stars).
std::string StandingField(const std::string& field, bool blank_before);

// The shortest text of the 4-byte real as a double: formatting it to any number of decimals
// (digits) gives back the digits of the real, not those of its binary expansion (123.4, not
// 123.400002; 1e30, not 1.000000015e30).
double WholeNumberValue(float value);

// `value` with every digit it holds and no more: the digits of the shortest text that reads
// back as the same 4-byte real, in fixed point ("0.0045", "-12.345678", "20", "0"; 1e30 as 1 and
// 30 zeros, not its binary expansion). A non-finite value gives "".
std::string WholeNumberText(float value);

}  // namespace torval
