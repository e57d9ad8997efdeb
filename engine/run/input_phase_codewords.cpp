// The codewords of a phase (CSCA, CCEL, CHWT, CASY, CPKS, CSTS): read into the phase
// coefficient slots, cleared where a relaxation factor of 0, a refined wavelength, the Laue
// class or the profile code rules them out, and listed.
#include <array>
#include <string>
#include <string>
#include <vector>

#include "engine/listing.h"
#include "engine/run/kept_records.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "records/field_ranges.h"
#include "spacegroup/laue_class.h"

namespace torval {

namespace {

using PhaseSlots = std::array<float, kPhaseSlots + 1>;

// Reads a codeword record when it is present and `wanted`; otherwise (the record is consumed all
// the same) the targets become 0, and when `why_not` is given, a record whose codewords are not
// all 0 is named as not read, for that reason. Returns 1 after a read error.
int ReadCodewordRecord(std::string_view keyword, bool wanted, std::string_view why_not, std::string_view layout,
                       std::initializer_list<float*> targets) {
  RecordLine data;
  const bool found = FindInputRecord(keyword, data);
  if (found && !wanted && !why_not.empty()) NameCodewordsNotTaken(data, static_cast<int>(targets.size()), why_not);
  if (found && wanted) {
    std::vector<FieldTarget> fields;
    for (float* target : targets) fields.emplace_back(target);
    return ReadRecordValues(data, layout, std::span<const FieldTarget>(fields)) ? 0 : 1;
  }
  for (float* target : targets) *target = 0.0f;
  return 0;
}

// The cell codewords that the Laue class of the symbol fixes, and laueflag. On rhombohedral
// axes the class of the symbol alone ties too little: a*² and 2b*c* cos α* are
// the two free metric terms there, and the other four follow them in the decoding.
void ApplyLaueClassRules(InputReaderState& state, int phase, PhaseSlots& c) {
  const float cross = c[kPhaseG23];
  const int laue = GetLaueClassFromSymbol(state.phase_symbol[static_cast<std::size_t>(phase)]);
  state.laueflag = 0;
  if (laue >= 6) state.laueflag = 1;
  if (laue >= 15) state.laueflag = 2;
  if (g_engine_debug_flag.debug_mode != 0) ListFields("A,I2", {" laueflag = ", state.laueflag});
  switch (laue) {
    case 2:
      c[kPhaseG13] = c[kPhaseG12] = 0.0f;
      break;
    case 3:
      c[kPhaseG23] = c[kPhaseG12] = 0.0f;
      break;
    case 4:
      c[kPhaseG23] = c[kPhaseG13] = 0.0f;
      break;
    case 5:
      c[kPhaseG23] = c[kPhaseG13] = c[kPhaseG12] = 0.0f;
      break;
    default:
      if (laue >= 6) c[kPhaseG22] = c[kPhaseG23] = c[kPhaseG13] = c[kPhaseG12] = 0.0f;
      if (laue >= 15) c[kPhaseG33] = 0.0f;
      break;
  }
  if (IsRhombohedralAxes(g_phase_cells.laue_code[static_cast<std::size_t>(phase)])) {
    c[kPhaseG22] = c[kPhaseG33] = c[kPhaseG13] = c[kPhaseG12] = 0.0f;
    c[kPhaseG23] = cross;
  }
}

// A codeword of the cell the run does not take, read by the CCEL record but cleared by the rules
// of the phase's cell: a term the cell holds at 0, or one that follows another term (b*² a*²,
// on rhombohedral axes the cross terms 2b*c* cos α*) under a different codeword. The record is
// named once, with each such value; a tied value with its leader's codeword draws nothing.
void NameCellCodewordsNotTaken(const InputReaderState& state, int phase, const PhaseSlots& read,
                               const PhaseSlots& taken) {
  const auto p = static_cast<std::size_t>(phase);
  // As typed in the CCEL record (value k is its field k).
  const auto codeword = [&](float value, int slot) {
    return TypedRecordValue(LastInputRecord().line.View(), slot - kPhaseG11, value, false);
  };
  std::string clauses;
  for (int slot = kPhaseG11; slot <= kPhaseG12; ++slot) {
    const auto k = static_cast<std::size_t>(slot);
    if (read[k] == 0.0f || taken[k] != 0.0f) continue;
    const int leader = LeadingMetricSlot(slot, state.laueflag, g_phase_cells.laue_code[p]);
    if (leader != 0 && read[static_cast<std::size_t>(leader)] == read[k]) continue;
    const std::string value = "value " + std::to_string(slot - kPhaseG11 + 1);
    clauses += clauses.empty() ? "" : "; ";
    clauses += "codeword " + codeword(read[k], slot) + " of " + value + " is not taken, ";
    clauses += leader != 0 ? value + " follows value " + std::to_string(leader - kPhaseG11 + 1) + " (codeword " +
                                 codeword(read[static_cast<std::size_t>(leader)], leader) + ")"
                           : "that cell holds " + value + " at 0";
  }
  if (clauses.empty()) return;
  WriteInputRecordNote("is read in part for the cell of " + std::string(state.phase_symbol[p].Trimmed()) + ": " +
                       clauses);
}

// The CSCA codewords `read` (0 when there is no record) that a relaxation factor of 0 drops: the
// scale's (field 1, other parameters) and the overall B's (field 2, thermal parameters). A record
// none of whose codewords other than 0 is taken is named as not read, one of which some are
// taken as read in part.
void NameScaleCodewordsNotTaken(const InputReaderState& state, const PhaseSlots& read) {
  const bool scale_taken = state.relax_other != 0.0f;
  const bool b_taken = state.relax_thermal != 0.0f;
  const float scale = read[kPhaseScale];
  const float b = read[kPhaseOverallB];
  if ((scale == 0.0f || scale_taken) && (b == 0.0f || b_taken)) return;
  if ((scale != 0.0f && scale_taken) || (b != 0.0f && b_taken)) {
    if (!scale_taken) NameCodewordNotTaken(scale, 1, "scale", ZeroRelaxationReason(6));
    if (!b_taken) NameCodewordNotTaken(b, 2, "overall B", ZeroRelaxationReason(4));
    return;
  }
  std::string why;
  if (scale != 0.0f) why = ZeroRelaxationReason(6);
  if (b != 0.0f) why += (why.empty() ? "" : ", and ") + ZeroRelaxationReason(4);
  NameRecordNotTaken(LastInputRecord().line_number, why);
}

void ListPhaseCodewords(const PhaseSlots& c) {
  const int profile = g_engine_controls.profile_code;
  ListFields("/,' OVERALL SCALE FACTOR            =',F8.2", {c[kPhaseScale]});
  ListFields("' OVERALL TEMP. FACTOR            =',F8.2", {c[kPhaseOverallB]});
  if (profile == 3 || profile == 5) {
    ListFields("' UNIT CELL PARAMETERS            =',3F8.2,/,34X,3F8.2",
               {c[kPhaseG11], c[kPhaseG22], c[kPhaseG33], c[kPhaseG23], c[kPhaseG13], c[kPhaseG12]});
    ListFields("' PREFERRED ORIENTATION PARAMETER =',F8.2", {c[kPhasePreferred1]});
    ListFields("' HALFWIDTH ANISOTROPY PARAMETER  =',F8.2", {c[kPhasePreferred2]});
    ListFields("' ASYMMETRY PARAMETER             =',F8.2", {c[kPhaseAsymmetry]});
    WriteListingLine(" VOIGT PEAK WIDTH/SHAPE : ");
    ListFields("' GAUSSIAN COMPONENTS             =',3F8.2", {c[kPhaseU], c[kPhaseV], c[kPhaseW]});
    ListFields("' LORENTZIAN COMPONENTS           =',2F8.2", {c[kPhaseEta0], c[kPhaseEta1]});
    return;
  }
  ListFields("' HALFWIDTH PARAMETERS            =',3F8.2", {c[kPhaseU], c[kPhaseV], c[kPhaseW]});
  ListFields("' UNIT CELL PARAMETERS            =',3F8.2,/,34X,3F8.2",
             {c[kPhaseG11], c[kPhaseG22], c[kPhaseG33], c[kPhaseG23], c[kPhaseG13], c[kPhaseG12]});
  ListFields("' PREFERRED ORIENTATION PARAMETER =',F8.2", {c[kPhasePreferred1]});
  ListFields("' PREFERRED ORIENTATION PARAMETER =',F8.2", {c[kPhasePreferred2]});
  ListFields("' ASYMMETRY PARAMETER             =',F8.2", {c[kPhaseAsymmetry]});
  ListFields("' PEAK SHAPE PARAMETERS           =',3F8.2", {c[kPhaseEta0], c[kPhaseEta1], c[kPhaseEta2]});
  if (profile == 6) {
    ListFields("' RIGHT SIDE HALFWIDTH PARAMETERS  =',3F8.2", {c[kPhaseURight], c[kPhaseVRight], c[kPhaseWRight]});
    ListFields("' RIGHT SIDE PEAK SHAPE PARAMETERS =',3F8.2",
               {c[kPhaseEta0Right], c[kPhaseEta1Right], c[kPhaseEta2Right]});
  }
  ListFields("' STRAIN PARAMETER                =',F8.2", {c[kPhaseStrain]});
  ListFields("' SIZE PARAMETER                  =',F8.2", {c[kPhaseSize]});
}

}  // namespace

int ReadPhaseCodewords(InputReaderState& state, int phase) {
  PhaseSlots& c = g_refinable_parameters.phase_coef[static_cast<std::size_t>(phase)];
  const int profile = g_engine_controls.profile_code;
  const bool other = state.relax_other != 0.0f;
  const bool profile_refined = state.relax_profile != 0.0f;

  // Why the codewords of a group are not taken under a relaxation factor of 0.
  const std::string other_zero = ZeroRelaxationReason(6);
  const std::string profile_zero = ZeroRelaxationReason(5);
  if (ReadCodewordRecord("CSCA", true, "", "2F10.0", {&c[kPhaseScale], &c[kPhaseOverallB]}) != 0) return 1;
  NameScaleCodewordsNotTaken(state, c);
  if (state.relax_thermal == 0.0f) c[kPhaseOverallB] = 0.0f;
  if (!other) c[kPhaseScale] = 0.0f;

  // A refined wavelength fixes the cell, whatever its codewords.
  const bool cell_refined = other && state.wavelength_codeword == 0.0f;
  if (ReadCodewordRecord("CCEL", cell_refined, other ? "" : other_zero, "6F10.0",
                         {&c[kPhaseG11], &c[kPhaseG22], &c[kPhaseG33], &c[kPhaseG23], &c[kPhaseG13],
                          &c[kPhaseG12]}) != 0) {
    return 1;
  }
  const PhaseSlots read = c;
  ApplyLaueClassRules(state, phase, c);
  NameCellCodewordsNotTaken(state, phase, read, c);

  if (ReadCodewordRecord(
          "CHWT", profile_refined, profile_zero, "6F10.0",
          {&c[kPhaseU], &c[kPhaseV], &c[kPhaseW], &c[kPhaseURight], &c[kPhaseVRight], &c[kPhaseWRight]}) != 0) {
    return 1;
  }
  if (ReadCodewordRecord("CASY", profile_refined, profile_zero, "3F10.0",
                         {&c[kPhasePreferred1], &c[kPhaseAsymmetry], &c[kPhasePreferred2]}) != 0) {
    return 1;
  }
  if (profile == 6 || profile == 7) c[kPhaseAsymmetry] = 0.0f;
  if (ReadCodewordRecord("CPKS", profile_refined, profile_zero, "6F10.0",
                         {&c[kPhaseEta0], &c[kPhaseEta1], &c[kPhaseEta2], &c[kPhaseEta0Right], &c[kPhaseEta1Right],
                          &c[kPhaseEta2Right]}) != 0) {
    return 1;
  }
  if (ReadCodewordRecord("CSTS", profile_refined, profile_zero, "6F10.0", {&c[kPhaseStrain], &c[kPhaseSize]}) != 0) return 1;
  if (profile != 6) c[kPhaseEta0Right] = c[kPhaseEta1Right] = c[kPhaseEta2Right] = 0.0f;

  ListPhaseCodewords(c);
  return 0;
}

}  // namespace torval
