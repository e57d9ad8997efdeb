// Global parameters and their codewords (ZETT, CZET, AXID, CAXI, CBKG, BKGR), the refinable
// wavelength, and the crystallinity range (CRYS).
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_sections.h"
#include "records/field_ranges.h"

namespace torval {
namespace {

// Reads the first two of up to six values of a record into slots `slot` and `slot + 1` of
// `target`. Returns 1 after the read error.
int ReadPair(const RecordLine& data, std::array<float, kGlobalSlots + 1>& target, int slot) {
  float v[6 + 1] = {};
  // Up to six values are read though two are used, and v[0] stays idle so that the indices match
  // the field numbers. The target is written only after the read has succeeded, so a failed record
  // leaves both slots as they were.
  if (!ReadRecordValues(data, kSixRealsLayout, {&v[1], &v[2], &v[3], &v[4], &v[5], &v[6]})) return 1;
  target[static_cast<std::size_t>(slot)] = v[1];
  target[static_cast<std::size_t>(slot + 1)] = v[2];
  // v ends with this call, so the slot a value now stands in and the place it was read into are
  // handed over together. This is done for values and codewords alike, as ReadPair serves both.
  NoteCodewordCopy(&target[static_cast<std::size_t>(slot)], &v[1]);
  NoteCodewordCopy(&target[static_cast<std::size_t>(slot + 1)], &v[2]);
  return 0;
}

// Reads five values of a record into slots first … first + 4.
int ReadFive(const RecordLine& data, std::array<float, kGlobalSlots + 1>& target, int first) {
  const auto f = static_cast<std::size_t>(first);
  return ReadRecordValues(data, "5F10.0", {&target[f], &target[f + 1], &target[f + 2], &target[f + 3], &target[f + 4]})
             ? 0
             : 1;
}

// Under profile 7, an axial-divergence ratio of AXID (`value`) below 0 and fixed (its codeword in
// `code` 0): no instrument gives it, and the model takes 0 (a refined one is raised to 0 in the
// first cycle). Named with the AXID record.
void NoteFixedAxialRatiosBelowZero(const std::array<float, kGlobalSlots + 1>& value,
                                   const std::array<float, kGlobalSlots + 1>& code) {
  if (g_engine_controls.profile_code != 7) return;
  const FoundRecord& record = g_value_records.axial;
  const struct {
    int slot;
    const char* name;
  } ratios[] = {{kGlobalSOverL, "an S/L"}, {kGlobalHOverL, "an H/L"}};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto slot = static_cast<std::size_t>(ratios[k].slot);
    // A ratio of exactly 0 draws no note, and a nonzero codeword leaves the ratio to the
    // refinement. k counts from 0, so the H/L at k = 1 is named as field 2.
    if (!(value[slot] < 0.0f) || code[slot] != 0.0f) continue;
    WriteRecordNote(record, "AXID",
                    "gives " + std::string(ratios[k].name) + " of " +
                        TypedRecordValue(record.line.View(), static_cast<int>(k), value[slot], false) + " (field " +
                        std::to_string(k + 1) + "), below 0, which no instrument gives: the run takes 0");
  }
}

}  // namespace

// JOBT, the wavelength records and RELX must have been read before, since the profile code, the
// wavelength codeword and the relaxation factors steer what is taken here. The value and codeword
// slots of an optional record are set to 0 before it is looked for, so a missing record leaves 0.
// Returns 1 at the first failed read or refused background codeword.
int ReadGlobalParameters(InputReaderState& state) {
  RefinableParameters& r = g_refinable_parameters;
  auto& value = r.global_value;
  auto& code = r.global_coef;
  RecordLine data;
  g_engine_controls.ls_param_count = 0;

  // Zero point and displacement.
  value[kGlobalZero] = value[kGlobalDisplacement] = 0.0f;
  if (FindInputRecord("ZETT", data)) {
    g_value_records.zero = LastInputRecord();
    if (ReadPair(data, value, kGlobalZero) != 0) return 1;
  }
  code[kGlobalZero] = code[kGlobalDisplacement] = 0.0f;
  if (FindInputRecord("CZET", data)) {
    // With a relaxation factor of 0 the record is only named; its codewords never reach code,
    // which stays 0, so the zero point and displacement are fixed.
    if (state.relax_other == 0.0f) {
      NameCodewordsNotTaken(data, 2, ZeroRelaxationReason(6));
    } else if (ReadPair(data, code, kGlobalZero) != 0) {
      return 1;
    }
  }
  ListFields("/,' GLOBAL PARAMETERS AND CODEWORDS ',/", {});
  ListFields("' ZEROPOINT        ',2(F12.6,F12.2)",
             {value[kGlobalZero], code[kGlobalZero], value[kGlobalDisplacement], code[kGlobalDisplacement]});

  // Axial divergence.
  value[kGlobalSOverL] = value[kGlobalHOverL] = 0.0f;
  if (FindInputRecord("AXID", data)) {
    g_value_records.axial = LastInputRecord();
    if (ReadPair(data, value, kGlobalSOverL) != 0) return 1;
  }
  code[kGlobalSOverL] = code[kGlobalHOverL] = 0.0f;
  if (FindInputRecord("CAXI", data)) {
    if (state.relax_profile == 0.0f) {
      NameCodewordsNotTaken(data, 2, ZeroRelaxationReason(5));
    } else if (ReadPair(data, code, kGlobalSOverL) != 0) {
      return 1;
    } else if (g_engine_controls.profile_code != 7) {
      NameCodewordsNotTaken(data, 2,
                            "the axial divergence is refined under profile 7 only (JOBT field 2 is " +
                                std::to_string(g_engine_controls.profile_code) + ")");
    }
  }
  // CAXI is read under other profiles too, so one that fails to read still stops the input. Its
  // codewords are cleared here, before the listing, which so shows the codewords that hold.
  if (g_engine_controls.profile_code != 7) code[kGlobalSOverL] = code[kGlobalHOverL] = 0.0f;
  // Has to follow the codewords: under profile 7, an S/L of -0.01 whose CAXI was not taken because
  // relax_profile is 0 counts as fixed and is named.
  NoteFixedAxialRatiosBelowZero(value, code);
  ListFields("' AXIAL DIVERGENCE ',2(F12.6,F12.2)",
             {value[kGlobalSOverL], code[kGlobalSOverL], value[kGlobalHOverL], code[kGlobalHOverL]});

  // The refinable wavelength.
  if (state.wavelength_codeword > 0.0f) {
    // The refinement starts from the first wavelength as ReadWavelengths left it. A negative
    // codeword chose WAVE without refining and is passed over here.
    value[kGlobalWavelength] = g_engine_controls.wavelength[1];
    code[kGlobalWavelength] = state.wavelength_codeword;
    NoteCodewordCopy(&code[kGlobalWavelength], &state.wavelength_codeword);
    ListFields("' Wavelength will be refined',F10.7,F10.2", {value[kGlobalWavelength], code[kGlobalWavelength]});
  }

  // Background: all codeword records first, then the values.
  for (int k = 1; k <= kBackgroundRecords; ++k) {
    const int first = kGlobalBackgroundFirst + 5 * (k - 1);
    for (int s = first; s < first + 5; ++s) code[static_cast<std::size_t>(s)] = 0.0f;
    if (FindInputRecord("CBKG", data)) {
      if (state.relax_other == 0.0f) {
        NameCodewordsNotTaken(data, 5, ZeroRelaxationReason(6));
      } else if (ReadFive(data, code, first) != 0) {
        return 1;
      }
    }
    // Under a positive background type the BKGR coefficients are a fixed background.
    const bool refinement = state.calculation_only == 0 && state.comparison == 0;
    // The check holds for JOBT codes 0 and 1 only: 2 and 3 set calculation_only, 4 and 5 set
    // comparison. Codewords not taken above are still 0 and cannot stop the run.
    for (int s = first; s < first + 5 && refinement && g_pattern_setup.background_type > 0; ++s) {
      if (code[static_cast<std::size_t>(s)] == 0.0f) continue;
      const int field = s - first + 1;
      // A nonzero codeword in these five slots can only come from the CBKG record just read, so
      // the record found last is still the one to name.
      const FoundRecord& record = LastInputRecord();
      const std::string typed =
          TypedRecordValue(record.line.View(), field - 1, code[static_cast<std::size_t>(s)], false);
      WriteStopRecordLine(record, "codeword " + typed + " (field " + std::to_string(field) +
                                      ") refines a background coefficient, but the background is not refined under a "
                                      "positive background type (JOBT field 4 is " +
                                      std::to_string(g_pattern_setup.background_type) +
                                      "); set the CBKG codewords to 0");
      return 1;
    }
  }
  for (int k = 1; k <= kBackgroundRecords; ++k) {
    const int first = kGlobalBackgroundFirst + 5 * (k - 1);
    for (int s = first; s < first + 5; ++s) value[static_cast<std::size_t>(s)] = 0.0f;
    if (FindInputRecord("BKGR", data)) {
      g_value_records.background[static_cast<std::size_t>(k)] = LastInputRecord();
      if (ReadFive(data, value, first) != 0) return 1;
    }
  }
  for (int k = 1; k <= kBackgroundRecords; ++k) {
    const auto f = static_cast<std::size_t>(kGlobalBackgroundFirst + 5 * (k - 1));
    ListFields("' BACKGROUND    ',5F12.1", {value[f], value[f + 1], value[f + 2], value[f + 3], value[f + 4]});
    ListFields("15X,5F12.1", {code[f], code[f + 1], code[f + 2], code[f + 3], code[f + 4]});
  }
  return 0;
}

int ReadCrystallinityRange(InputReaderState& /*state*/) {
  CrystallinityRange& c = g_crystallinity_range;
  // Cleared first, so a run without CRYS keeps no range from before. HoldCrystallinityToTheRange
  // later trims the limits to the refinement range, and leaves them alone when both are 0.
  c = CrystallinityRange{};
  RecordLine data;
  if (!FindInputRecord("CRYS", data)) return 0;
  if (!ReadRecordValues(data, "3F10.0", {&c.low, &c.high, &c.crystallinity})) {
    // A record that fails partway may have set some of the values; the whole range is cleared
    // again so that no half-read one remains.
    c = CrystallinityRange{};
    return 1;
  }
  ListFields("/,' Crystallity calculation limits ',2F10.2", {c.low, c.high});
  return 0;
}

}  // namespace torval
