// The range of every numeric field that a run reads, one row per field (or per run of fields
// alike), beside the record kinds: the run's input reader refuses a value outside its field's
// range with the record, its line, the field and the range, and docs/records.md states each row.
// Fields are numbered as the records reference numbers them: the numbers of a record in order,
// a labelled record's label not counted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torval {

// One end of a range: none (any finite number on that side), the value itself included, or the
// value excluded.
enum class RangeEnd : std::uint8_t { kNone, kClosed, kOpen };

struct FieldRange {
  std::string_view keyword;  // four characters, upper case, blank-padded
  int first_field;           // 1-based, the first and last field the row covers
  int last_field;
  std::string_view what;     // "the intensity ratio" (as a message names the field)
  RangeEnd low_end;
  double low;
  RangeEnd high_end;
  double high;
  // When not empty, 0 lies outside the range and the run takes it as this text says ("1"): it
  // goes on and names the record once when the 0 is typed (a field left out reads as 0 unnamed).
  std::string_view zero_taken_as;
  // Whether the field's reader tests the range itself, with its own message (kept as the
  // records reference quotes it) or note, in place of the table's refusal.
  bool reader_tests;
  // What else the records reference says of the range (a capacity, the reader's own test).
  std::string_view note;
  // Whether the reader takes a value outside the range as another value, which it names (an
  // atom type above 100 as 100), in place of refusing it: an editor takes such a value too.
  bool outside_taken_as_other = false;

  constexpr bool Covers(std::string_view k, int field) const {
    return keyword == k && field >= first_field && field <= last_field;
  }
  // Whether `value` lies in the range (a value that is no finite number never does).
  bool Holds(double value) const;
};

namespace field_ranges_detail {
constexpr RangeEnd N = RangeEnd::kNone;
constexpr RangeEnd C = RangeEnd::kClosed;
constexpr RangeEnd O = RangeEnd::kOpen;
}  // namespace field_ranges_detail

// Every numeric field of the records a run reads.
inline constexpr auto kFieldRanges = [] {
  using namespace field_ranges_detail;
  return std::array<FieldRange, 85>{{
      {"JOBT", 1, 1, "the job code", C, 0, C, 5, "", true, "refused with \" Wrong JOBTYP\""},
      {"JOBT", 2, 2, "the profile function", C, 1, C, 7, "", false, ""},
      {"JOBT", 3, 3, "the number of phases", C, 0, C, 10, "", true,
        "0 is read as 1; below 0 refused by its own message, above 10 as too many"},
      {"JOBT", 4, 4, "the background type", N, 0, N, 0, "", false, ""},
      {"JOBT", 5, 5, "the number of excluded regions", C, 0, N, 0, "", false, "more than 30 are refused as too many"},
      {"JOBT", 6, 6, "the number of atom types", N, 0, N, 0, "", false, ""},
      {"JOBT", 7, 7, "the weighting", C, 0, C, 2, "", false, ""},
      {"JOBT", 8, 8, "the point step", C, 1, N, 0, "1", false, ""},
      {"FRMT", 1, 1, "the format", C, 1, C, 8, "", true, "refused when the pattern is read"},
      {"FRMT", 2, 2, "the background-file factor", C, 0, N, 0, "", false, ""},
      {"UTPT", 1, 1, "the reflections listed", N, 0, N, 0, "", false, "negative: every n-th is listed, and named"},
      {"UTPT", 2, 2, "the correlation limit", N, 0, N, 0, "", false, "outside 50-100 taken as 90, and named"},
      {"DSPL", 1, 14, "the parameter reported", N, 0, N, 0, "", false, "the first below 1 ends the list"},
      {"CWAV", 1, 1, "the wavelength codeword", N, 0, N, 0, "", false, ""},
      {"ELAM", 1, 1, "the wavelength", O, 0, N, 0, "", true, "refused by its own message"},
      {"ELAM", 2, 2, "the second wavelength", C, 0, N, 0, "", true, "refused by its own message"},
      {"ELAM", 3, 3, "the intensity ratio", C, 0, N, 0, "", false, "0: one wavelength"},
      {"WAVE", 1, 1, "the wavelength", O, 0, N, 0, "", true, "refused by its own message"},
      {"RLIM", 1, 1, "the base of a peak", O, 0, N, 0, "", false, ""},
      {"RLIM", 2, 2, "the polarisation", C, 0, C, 1, "", false, ""},
      {"RLIM", 3, 3, "the cylinder muR", C, 0, N, 0, "", false, ""},
      {"RLIM", 4, 4, "the asymmetry limit", C, 0, C, 180, "", false, ""},
      {"RLIM", 5, 5, "the synchrotron polarisation", C, 0, C, 1, "", false, ""},
      {"RLIM", 6, 6, "the incidence angle", C, 0, O, 90, "", false, ""},
      {"RLIM", 7, 7, "the automatic divergence", N, 0, N, 0, "", false, ""},
      {"RLIM", 8, 8, "the flat plate muT", C, 0, N, 0, "", false, ""},
      {"RELX", 1, 1, "the number of cycles", C, 1, N, 0, "", true, "refused by its own message"},
      {"RELX", 2, 2, "the convergence limit", C, 0, N, 0, "", false, ""},
      {"RELX", 3, 6, "the relaxation factor", C, 0, N, 0, "", false, ""},
      {"RELX", 7, 7, "the 2theta start", C, 0, C, 180, "", false, ""},
      {"RELX", 8, 8, "the 2theta step", C, 0, N, 0, "", false, ""},
      {"RELX", 9, 9, "the 2theta end", C, 0, C, 180, "", false, ""},
      {"DAMP", 1, 1, "the damping", N, 0, N, 0, "", false, "below 1 taken as 1, and named"},
      {"LIMP", 1, 1, "the parameter number", C, -400, C, 400, "", false, ""},
      {"LIMP", 2, 2, "the limit", N, 0, N, 0, "", false, ""},
      {"BLOK", 1, 1, "the parameter number", C, 1, C, 400, "", false, ""},
      {"BLOK", 2, 2, "the threshold", N, 0, N, 0, "", false, ""},
      {"BLOK", 3, 3, "the parameter number", C, 1, C, 400, "", false, ""},
      {"EXRG", 1, 2, "the 2theta limit", N, 0, N, 0, "", false, ""},
      {"ANOM", 1, 2, "the dispersion term", N, 0, N, 0, "", false, ""},
      {"AXTB", 1, 4, "the form-factor coefficient", N, 0, N, 0, "", false, ""},
      {"BXTB", 1, 4, "the form-factor coefficient", N, 0, N, 0, "", false, ""},
      {"CXTB", 1, 1, "the form-factor constant", N, 0, N, 0, "", false, ""},
      {"ZETT", 1, 6, "the zero-point value", N, 0, N, 0, "", false, ""},
      {"CZET", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"AXID", 1, 2, "the axial divergence", N, 0, N, 0, "", false, "a refinement may write it below 0"},
      {"AXID", 3, 6, "the unused value", N, 0, N, 0, "", false, ""},
      {"CAXI", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"BKGR", 1, 5, "the background coefficient", N, 0, N, 0, "", false, ""},
      {"CBKG", 1, 5, "the codeword", N, 0, N, 0, "", false, ""},
      {"CRYS", 1, 2, "the crystallinity limit", C, 0, C, 180, "", false, ""},
      {"CRYS", 3, 3, "the crystallinity", N, 0, N, 0, "", false, ""},
      {"ICLT", 1, 1, "the calibration kind", N, 0, N, 0, "", false, ""},
      {"SPLC", 1, 3, "the knot value", N, 0, N, 0, "", false, ""},
      {"POLY", 1, 5, "the coefficient", N, 0, N, 0, "", false, ""},
      {"PHNA", 1, 1, "the number of atoms", C, 0, N, 0, "", true,
        "below 0 refused by its own message, more atoms than a run holds as too many"},
      {"PHNA", 2, 10, "the direction index", N, 0, N, 0, "", false, ""},
      {"SCAL", 1, 1, "the scale", N, 0, N, 0, "", false, "a refinement may write it below 0"},
      {"SCAL", 2, 2, "the overall B", N, 0, N, 0, "", false, ""},
      {"CSCA", 1, 2, "the codeword", N, 0, N, 0, "", false, ""},
      {"HWTH", 1, 6, "the half-width value", N, 0, N, 0, "", false, ""},
      {"CHWT", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"STSZ", 1, 2, "the strain or size", N, 0, N, 0, "", false, ""},
      {"CSTS", 1, 2, "the codeword", N, 0, N, 0, "", false, ""},
      {"CELL", 1, 3, "the cell edge", O, 0, N, 0, "", false, "as typed; a cell of no volume is refused by its own message"},
      {"CELL", 4, 6, "the cell angle", O, 0, O, 180, "", false, "as typed; a cell of no volume is refused by its own message"},
      {"CCEL", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"ASYM", 1, 3, "the orientation or asymmetry", N, 0, N, 0, "", false, ""},
      {"CASY", 1, 3, "the codeword", N, 0, N, 0, "", false, ""},
      {"PKSH", 1, 6, "the peak-shape value", N, 0, N, 0, "", false, ""},
      {"CPKS", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"XYZ ", 1, 1, "the atom type", C, 1, C, 100, "", true, "below 1 taken as 1, above 100 as 100, and named", true},
      {"XYZ ", 2, 4, "the coordinate", N, 0, N, 0, "", false, ""},
      {"XYZ ", 5, 5, "the occupancy", N, 0, N, 0, "", false,
        "a refinement may write it below 0, which means no atom there, and is named once"},
      {"XYZ ", 6, 6, "the B", N, 0, N, 0, "", false, ""},
      {"XYZ ", 7, 7, "the site count", C, 1, C, 192, "1", false, ""},
      {"XYZ ", 8, 10, "the site code", C, 0, C, 5, "", false, ""},
      {"BISO", 1, 6, "the B", N, 0, N, 0, "", false, ""},
      {"BETA", 1, 6, "the beta", N, 0, N, 0, "", false, ""},
      {"CXYZ", 1, 5, "the codeword", N, 0, N, 0, "", false, ""},
      {"CBET", 1, 6, "the codeword", N, 0, N, 0, "", false, ""},
      {"WRES", 1, 1, "the restraint weight", N, 0, N, 0, "", false, "0 or below: no restraint is read"},
      {"CRES", 1, 1, "the restraint weight", C, 0, N, 0, "", false, ""},
      {"CRES", 2, 2, "the target distance", C, 0, N, 0, "", false,
        "0 ends the restraints: neither this group nor a later one is restrained"},
      {"LRES", 1, 6, "the symmetry code", N, 0, N, 0, "", false, ""},
  }};
}();

// The row that covers field `field` (1-based) of `keyword` (four characters, blank-padded),
// nullptr for none.
const FieldRange* FindFieldRange(std::string_view keyword, int field);

// The range as a message and the records reference give it: "1 to 7", "0 or more", "above 0",
// "from 0 to below 90", "any number".
std::string RangeText(const FieldRange& range);

// Why the value of field `field`, typed as `typed`, lies outside `range`: "the intensity ratio
// -5 (field 3) is outside its range, 0 or more".
std::string OutOfRangeReason(const FieldRange& range, int field, std::string_view typed);

// Value `index` (0-based) of the record `line` as it is typed there, when it reads as `value`
// (as a 4-byte real, or as a whole number when `whole`); else `value` as NumberAsTyped writes it.
std::string TypedRecordValue(std::string_view line, int index, double value, bool whole);

}  // namespace torval
