// The neutral form of a record: the values that the editors write for a record the project does
// not hold, which its readers take as they take no record at all. A record in that form holds no
// change of the project's values (SameRecordFileValues), and a run passes it over.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace torval {

struct NeutralRecord {
  std::string_view keyword;  // four characters, upper case, blank-padded
  // The values in order (after the label of a labelled record); every value after them is 0,
  // as a number left out at the end of a record reads.
  std::array<float, 7> values;
  // When not empty: the first value is instead the first number of the first record of this
  // keyword in the same file (the wavelength that WAVE holds without a CWAV codeword comes from
  // ELAM), and the record has no neutral form without one.
  std::string_view first_from = {};
};

// Each default as docs/records.md gives it for a missing record. The tools' records (FORD, FLIM,
// DIST, TABL) that no run reads hold the Auxiliaries editor's defaults.
inline constexpr NeutralRecord kNeutralRecords[] = {
    // The Files and Controls editors.
    {"ENVI", {}},
    {"DAMP", {1.0f}},
    {"ICLT", {}},
    // The Globals editor: no zero shift, no axial divergence, no background, no codeword.
    {"ZETT", {}},
    {"CZET", {}},
    {"AXID", {}},
    {"CAXI", {}},
    {"WAVE", {}, "ELAM"},
    {"CWAV", {}},
    {"BKGR", {}},
    {"CBKG", {}},
    // The Auxiliaries editor.
    {"FORD", {6.0f, 500.0f, 0.0f, 999.0f, 1.0f, 0.0f, -2.0f}},
    {"FLIM", {-0.04f, 1.04f, -0.04f, 1.04f, -0.04f, 1.04f}},
    {"DIST", {3.0f, 2.0f, 0.0f, 0.0f}},
    {"TABL", {4.0f, 1.0f, 4.0f, 1.0f}},
    {"CRYS", {}},
    // The phase editor: no preferred orientation, asymmetry, strain, size or anisotropic
    // temperature factor, nothing refined, and no cell contents yet (a run writes PHMW anew).
    {"PHMW", {}},
    {"ASYM", {1.0f, 0.0f, 1.0f}},
    {"CASY", {}},
    {"STSZ", {}},
    {"CSTS", {}},
    {"BETA", {}},
    {"CBET", {}},
};

// Numbers of a record that its reader takes otherwise than as they stand, so that two records of
// the keyword whose numbers differ only there read alike: a PHNA direction left at 0 0 0 reads
// as its default (fields 2-4: the first preferred-orientation direction, 0 0 1; fields 8-10: the
// second, 0 1 0; fields 5-7: the half-width anisotropy direction, the first direction), which
// the phase editor writes out; FRMT's third number, which nothing reads and no editor lets the
// user change, is no value. `numbers` (field 1 first, a missing number read as 0) become the
// values read.
inline void TakeValuesAsRead(std::string_view keyword, std::vector<float>& numbers) {
  if (keyword == "FRMT") {
    numbers.resize(std::min<std::size_t>(numbers.size(), 2));
  } else if (keyword == "PHNA") {
    numbers.resize(std::max<std::size_t>(numbers.size(), 10), 0.0f);
    const auto direction = [&](std::size_t first, const std::array<float, 3>& missing) {
      if (numbers[first] == 0.0f && numbers[first + 1] == 0.0f && numbers[first + 2] == 0.0f) {
        std::copy(missing.begin(), missing.end(), numbers.begin() + static_cast<std::ptrdiff_t>(first));
      }
    };
    direction(1, {0.0f, 0.0f, 1.0f});
    direction(7, {0.0f, 1.0f, 0.0f});
    direction(4, {numbers[1], numbers[2], numbers[3]});
  }
}

// The neutral form of `keyword` (four characters, upper case), or nullptr for a keyword that has
// none.
constexpr const NeutralRecord* FindNeutralRecord(std::string_view keyword) {
  for (const NeutralRecord& record : kNeutralRecords) {
    if (record.keyword == keyword) return &record;
  }
  return nullptr;
}

}  // namespace torval
