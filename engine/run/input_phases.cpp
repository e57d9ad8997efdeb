// The phase loop of the input reader, the phase header with its space group, the phase's
// profile and cell records, and the listing of its starting values with the cell set-up.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_limits.h"
#include "engine/model/profile.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "engine/symmetry/cell_constraints.h"
#include "engine/symmetry/space_group_setup.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"

namespace torval {

namespace {

using PhaseSlots = std::array<float, kPhaseSlots + 1>;

// All three components zero: the direction was not given.
bool DirectionMissing(float h, float k, float l) { return h == 0.0f && k == 0.0f && l == 0.0f; }

// Reads an optional record by `layout`; `found` tells whether it was there, `record` is the
// record found (line number 0 for none). Returns 1 after a read error.
int ReadOptionalRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                       bool& found, FoundRecord& record) {
  RecordLine data;
  found = FindInputRecord(keyword, data);
  record = found ? LastInputRecord() : FoundRecord{};
  if (!found) return 0;
  return ReadRecordValues(data, layout, targets) ? 0 : 1;
}

// The Pearson VII exponent η0 + η1·2θ + η2·(2θ)² of phase values `v` below its least over the
// refinement range, typed or written by an earlier run: named with its record (`found`: the
// PKSH record was read last), or, without one, as the default, with the value the run takes.
void NoteExponentBelowLeast(const PhaseSlots& v, bool found, int phase) {
  float at = 0.0f;
  const float lowest = LowestShapeOverRange(v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2], at);
  if (!(lowest < kLeastPearsonExponent)) return;
  const std::string least = NumberAsTyped(kLeastPearsonExponent);
  const bool constant = v[kPhaseEta1] == 0.0f && v[kPhaseEta2] == 0.0f;
  if (!found) {
    WriteConsoleAndListingLine(" phase " + std::to_string(phase) + " has no PKSH record: its Pearson VII exponent is "
                               "the default " + NumberAsTyped(lowest) + ", below its least " + least +
                               ": the run takes " + least);
    return;
  }
  const std::string_view line = LastInputRecord().line.View();
  WriteInputRecordNote(
      constant ? "gives a Pearson VII exponent of " + TypedRecordValue(line, 0, lowest, false) + " (field 1), below its least " +
                     least + ": the run takes " + least
               : "gives a Pearson VII exponent (fields 1 to 3) that falls to " + NumberAsTyped(lowest) + " at 2theta " +
                     NumberAsTyped(at) + ", below its least " + least + ": the run takes " + least +
                     " where it lies below");
}

// Under the Voigt profiles (3, 5), a Lorentzian width X + Y·|cos φ| of phase `phase` typed below 0
// for some |cos φ| from 0 to 1: the model takes 0 there, where neither X nor Y moves the peak.
// When X (field 1) is refined, the run raises it so that the width is 0 at its lowest and refines
// it from there; else it takes 0 where the width lies below. Named with the PKSH record either way.
void RaiseLorentzWidthBelowZero(int phase) {
  const int profile = g_engine_controls.profile_code;
  if (profile != 3 && profile != 5) return;
  RefinableParameters& rp = g_refinable_parameters;
  auto& v = rp.phase_value[static_cast<std::size_t>(phase)];
  const float at = v[kPhaseEta1] < 0.0f ? 1.0f : 0.0f;
  const float lowest = LeastLorentzWidth(v[kPhaseEta0], v[kPhaseEta1]);
  if (!(lowest < 0.0f)) return;
  const FoundRecord& record = g_value_records.phase[static_cast<std::size_t>(phase)][kShapeRecord];
  const bool refined = IsLeastSquaresJob() && rp.phase_param[phase][kPhaseEta0] != 0 &&
                       rp.phase_coef[phase][kPhaseEta0] != 0.0f;
  const std::string lies = "gives a Lorentzian width X + Y|cos(phi)| (fields 1 and 2) of " + NumberAsTyped(lowest) +
                           " at |cos(phi)| " + NumberAsTyped(at) + ", below 0, which is no width: ";
  std::string what;
  if (refined) {
    const float typed = v[kPhaseEta0];
    v[kPhaseEta0] = typed - lowest;
    what = lies + "the run raises X (field 1) from " + NumberAsTyped(typed) + " to " + NumberAsTyped(v[kPhaseEta0]) +
           ", where the width is 0, and refines it from there";
  } else {
    what = lies + "the run takes 0 where it lies below";
  }
  WriteRecordNote(record, " phase " + std::to_string(phase) + " has no PKSH record", what);
}

// Under the split pseudo-Voigt (profile 6), a Lorentzian fraction η0 + η1·2θ + η2·(2θ)² of a half
// of phase `phase` typed where the half's height (1 − η)·N_G + η·N_L is at or below 0 and fixed:
// the model takes a Lorentzian there (a refined one is raised in the first cycle). Named with the
// PKSH record.
void NoteSplitFractionWithoutHeight(int phase) {
  if (g_engine_controls.profile_code != 6) return;
  const RefinableParameters& rp = g_refinable_parameters;
  const auto& v = rp.phase_value[static_cast<std::size_t>(phase)];
  const FoundRecord& record = g_value_records.phase[static_cast<std::size_t>(phase)][kShapeRecord];
  const struct {
    int eta0;
    const char* half;
    const char* fields;
  } halves[] = {{kPhaseEta0, "left", "fields 1 to 3"}, {kPhaseEta0Right, "right", "fields 4 to 6"}};
  for (const auto& h : halves) {
    const auto k = static_cast<std::size_t>(h.eta0);
    const bool refined = IsLeastSquaresJob() && rp.phase_param[phase][h.eta0] != 0 && rp.phase_coef[phase][h.eta0] != 0.0f;
    float at = 0.0f;
    const float highest = -LowestShapeOverRange(-v[k], -v[k + 1], -v[k + 2], at);
    if (refined || !(kGaussNorm + (kLorentzNorm - kGaussNorm) * highest <= 0.0f)) continue;
    WriteRecordNote(record, " phase " + std::to_string(phase) + " has no PKSH record",
                    "gives the " + std::string(h.half) + " half a Lorentzian fraction eta (" + h.fields + ") of " +
                        NumberAsTyped(highest) + " at 2theta " + NumberAsTyped(at) +
                        ", where its height (1 - eta) N_G + eta N_L is at or below 0 and the two halves make no "
                        "peak: the run takes a Lorentzian (eta 1) there");
  }
}

}  // namespace

int ReadPhaseLoop(InputReaderState& state) {
  const int count = std::min(g_engine_controls.phase_count, kMaxPhases);
  for (int p = 1; p <= count; ++p) g_reflection_list.reflections_in_phase[static_cast<std::size_t>(p)] = 0;
  for (int p = 1; p <= count; ++p) {
    if (ReadPhaseHeader(state, p) != 0) return 1;
    if (ReadPhaseAtoms(state, p) != 0) return 1;
    if (ReadPhaseProfileRecords(state, p) != 0) return 1;
    if (SetUpPhaseCell(state, p) != 0) return 1;
    if (IsLeastSquaresJob()) {
      if (ReadAtomCodewords(state, p) != 0) return 1;
      if (ReadPhaseCodewords(state, p) != 0) return 1;
      if (DecodePhaseCodewords(state, p) != 0) return 1;
    }
    RaiseLorentzWidthBelowZero(p);
    NoteSplitFractionWithoutHeight(p);
    if (SetUpPhase(state, p) != 0) return 1;
  }
  return 0;
}

float LeastLorentzWidth(float x, float y) { return x + y * (y < 0.0f ? 1.0f : 0.0f); }

void TakeMissingDirections(int phase) {
  auto& po = g_pattern_setup.pref_orientation[static_cast<std::size_t>(phase)];
  auto& aniso = g_pattern_setup.halfwidth_aniso[static_cast<std::size_t>(phase)];
  if (DirectionMissing(po[1], po[2], po[3])) po[3] = 1.0f;
  if (DirectionMissing(po[4], po[5], po[6])) po[5] = 1.0f;
  if (DirectionMissing(aniso[1], aniso[2], aniso[3])) {
    for (int i = 1; i <= 3; ++i) aniso[static_cast<std::size_t>(i)] = po[static_cast<std::size_t>(i)];
  }
}

int ReadPhaseHeader(InputReaderState& state, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  RecordLine data;
  if (!FindInputRecord("PHTI", data)) data.Assign("Untitled phase");
  g_engine_labels.phase_title[p].Assign(data.View().substr(0, 70));
  ListFields("/,' #### PHASE ',I2,2X,A70", {phase, g_engine_labels.phase_title[p].View().substr(0, 70)});

  if (!FindInputRecord("PHNA", data)) {
    WriteRecordMissing("PHNA", PhaseRecordMissing("PHNA", phase));
    return 1;
  }
  auto& po = g_pattern_setup.pref_orientation[p];
  auto& aniso = g_pattern_setup.halfwidth_aniso[p];
  if (!ReadRecordValues(data, kPhaseCountsLayout,
                        {&g_pattern_setup.atoms_in_phase[p], &po[1], &po[2], &po[3], &aniso[1], &aniso[2], &aniso[3],
                         &po[4], &po[5], &po[6]})) {
    return 1;
  }
  state.atom_count_record = LastInputRecord();
  g_value_records.phase[p][kAtomCountRecord] = state.atom_count_record;
  TakeMissingDirections(phase);
  ListFields("' NUMBER OF ATOMS              = ',I4", {g_pattern_setup.atoms_in_phase[p]});
  ListFields("' PREFERRED ORIENTATION VECTORS= ',6F8.4", {po[1], po[2], po[3], po[4], po[5], po[6]});
  ListFields("' HALFWIDTH ANISOTROPY VECTOR  = ',3F8.4", {aniso[1], aniso[2], aniso[3]});

  SymbolText& symbol = g_engine_labels.space_group[p];
  if (ReadRequiredRecord("SPGR", kSymbolLayout, {&symbol}, phase) != 0) return 1;
  state.symbol_record = LastInputRecord();
  for (int i = 0; i < kSymbolWidth; ++i) UpperCaseChar(symbol[i]);
  state.working_symbol = symbol;
  state.phase_symbol[p] = symbol;
  const PassedOverCharacters passed = InterpretSpaceGroupSymbol(state.working_symbol);
  // A symbol refused as a whole is named when the phase stops on it (SetUpPhaseCell); control
  // bytes are named with the line when the project is loaded.
  std::string named = passed.characters;
  std::erase_if(named, [](char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7F'; });
  if (!named.empty() && g_current_phase_symmetry.unique_axis <= 3) {
    std::string shown;
    for (std::size_t i = 0; i < named.size(); ++i) {
      // A byte of a character beyond ASCII on its own is shown by its code.
      std::array<char, 8> code{};
      std::snprintf(code.data(), code.size(), "<%02X>", static_cast<unsigned char>(named[i]));
      const std::string one = static_cast<unsigned char>(named[i]) < 0x80 ? std::string(1, named[i]) : code.data();
      shown += std::string(i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + "\"" + one + "\"";
    }
    WriteInputRecordNote("is read as " + std::string(passed.read_as.Trimmed()) + ": " + shown +
                         (named.size() == 1 ? " is no part of a space-group symbol and is"
                                            : " are no part of a space-group symbol and are") +
                         " passed over");
  }
  g_phase_cells.laue_code[p] = g_current_phase_symmetry.laue_code;
  return 0;
}

int ReadPhaseProfileRecords(InputReaderState& /*state*/, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  PhaseSlots& v = g_refinable_parameters.phase_value[p];
  const int profile = g_engine_controls.profile_code;
  auto& records = g_value_records.phase[p];
  bool found = false;

  if (ReadOptionalRecord("SCAL", "2F15.0", {&v[kPhaseScale], &v[kPhaseOverallB]}, found,
                         records[kScaleRecord]) != 0) return 1;
  if (!found) {
    v[kPhaseScale] = 1.0f;
    v[kPhaseOverallB] = 0.0f;
  }

  if (ReadOptionalRecord("HWTH", kSixRealsLayout,
                         {&v[kPhaseU], &v[kPhaseV], &v[kPhaseW], &v[kPhaseURight], &v[kPhaseVRight], &v[kPhaseWRight]},
                         found, records[kWidthRecord]) != 0) {
    return 1;
  }
  if (!found) {
    v[kPhaseU] = v[kPhaseURight] = 0.0f;
    v[kPhaseV] = v[kPhaseVRight] = 0.0f;
    v[kPhaseW] = v[kPhaseWRight] = kMissingWidthW;
  }
  if (profile != 6) v[kPhaseURight] = v[kPhaseVRight] = v[kPhaseWRight] = 0.0f;

  if (ReadOptionalRecord("STSZ", kSixRealsLayout, {&v[kPhaseStrain], &v[kPhaseSize]}, found,
                         records[kStrainSizeRecord]) != 0) return 1;
  if (!found) v[kPhaseStrain] = v[kPhaseSize] = 0.0f;

  if (ReadRequiredRecord("CELL", kSixRealsLayout,
                         {&v[kPhaseG11], &v[kPhaseG22], &v[kPhaseG33], &v[kPhaseG23], &v[kPhaseG13],
                          &v[kPhaseG12]},
                         phase) != 0) {
    return 1;
  }
  records[kCellRecord] = LastInputRecord();
  for (std::size_t i = 1; i <= 6; ++i) g_phase_cells.cell_as_read[p][i] = v[kPhaseG11 - 1 + i];

  if (ReadOptionalRecord("ASYM", "3F10.0", {&v[kPhasePreferred1], &v[kPhaseAsymmetry], &v[kPhasePreferred2]},
                         found, records[kAsymmetryRecord]) != 0) {
    return 1;
  }
  if (!found) {
    v[kPhasePreferred1] = 1.0f;
    v[kPhaseAsymmetry] = 0.0f;
    v[kPhasePreferred2] = 1.0f;
  }
  // A preferred-orientation parameter of 0.01 or less means none: it is taken, and written back,
  // as 1.
  const std::array<std::pair<std::size_t, int>, 2> preferred = {{{kPhasePreferred1, 1}, {kPhasePreferred2, 3}}};
  for (const auto& [slot, field] : preferred) {
    if (v[slot] > 0.01f) continue;
    if (found) {
      WriteInputRecordNote("gives phase " + std::to_string(phase) + " the preferred-orientation parameter r" +
                           std::to_string(field == 1 ? 1 : 2) + " " +
                           TypedRecordValue(records[kAsymmetryRecord].line.View(), field - 1, v[slot], false) +
                           " (field " + std::to_string(field) +
                           "), 0.01 or less: it is taken as 1 (no preferred orientation), and a refinement writes 1");
    }
    v[slot] = 1.0f;
  }
  if (profile == 6 || profile == 7) v[kPhaseAsymmetry] = 0.0f;

  if (ReadOptionalRecord("PKSH", kSixRealsLayout,
                         {&v[kPhaseEta0], &v[kPhaseEta1], &v[kPhaseEta2], &v[kPhaseEta0Right], &v[kPhaseEta1Right],
                          &v[kPhaseEta2Right]},
                         found, records[kShapeRecord]) != 0) {
    return 1;
  }
  if (!found) {
    v[kPhaseEta0] = v[kPhaseEta0Right] = kMissingShapeEta0;
    v[kPhaseEta1] = v[kPhaseEta1Right] = 0.0f;
    v[kPhaseEta2] = v[kPhaseEta2Right] = 0.0f;
  }
  if (profile != 6) v[kPhaseEta0Right] = v[kPhaseEta1Right] = v[kPhaseEta2Right] = 0.0f;
  if (profile == 2) NoteExponentBelowLeast(v, found, phase);
  return 0;
}

namespace {

// The listing of the phase's starting values; the cell still stands in the metric slots as read.
void ListInitialPhaseValues(const PhaseSlots& v) {
  const int profile = g_engine_controls.profile_code;
  ListFields("/,' OVERALL SCALE FACTOR             =',F10.7", {v[kPhaseScale]});
  ListFields("' OVERALL TEMP. FACTOR             =',F9.4", {v[kPhaseOverallB]});
  ListFields("' DIRECT CELL PARAMETERS           =',3F9.4,/,35X,3F9.4",
             {v[kPhaseG11], v[kPhaseG22], v[kPhaseG33], v[kPhaseG23], v[kPhaseG13], v[kPhaseG12]});
  ListFields("' PREFERRED ORIENTATION PARAMETER  =',F9.4", {v[kPhasePreferred1]});
  ListFields("' PREFERRED ORIENTATION PARAMETER  =',F9.4", {v[kPhasePreferred2]});
  ListFields("' ASYMMETRY PARAMETER              =',F9.4", {v[kPhaseAsymmetry]});
  switch (profile) {
    case 1:
    case 4:
    case 7:
      ListFields("' HALF-WIDTH PARAMETERS            =',3F9.5", {v[kPhaseU], v[kPhaseV], v[kPhaseW]});
      ListFields("' STRAIN AND SIZE PARAMETERS       =',2F9.5", {v[kPhaseStrain], v[kPhaseSize]});
      ListFields("' PSEUDO-VOIGT PEAK SHAPE          =',3F9.5", {v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2]});
      break;
    case 2:
      ListFields("' HALF-WIDTH PARAMETERS            =',3F9.5", {v[kPhaseU], v[kPhaseV], v[kPhaseW]});
      ListFields("' PEARSON VII PEAK SHAPE           =',3F9.5", {v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2]});
      break;
    case 3:
    case 5:
      WriteListingLine(" VOIGT PEAK WIDTH/SHAPE : ");
      ListFields("' GAUSSIAN HALF-WIDTH PARAMETERS   =',3F9.5", {v[kPhaseU], v[kPhaseV], v[kPhaseW]});
      ListFields("' LORENTZIAN PARAMETERS            =',2F9.5", {v[kPhaseEta0], v[kPhaseEta1]});
      break;
    case 6:
      ListFields("'  LEFT SIDE HALF-WIDTH PARAMETERS =',3F9.5", {v[kPhaseU], v[kPhaseV], v[kPhaseW]});
      ListFields("' RIGHT SIDE HALF-WIDTH PARAMETERS =',3F9.5", {v[kPhaseURight], v[kPhaseVRight], v[kPhaseWRight]});
      ListFields("'  LEFT SIDE PEAK SHAPE PARAMETERS =',3F9.5", {v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2]});
      ListFields("' RIGHT SIDE PEAK SHAPE PARAMETERS =',3F9.5",
                 {v[kPhaseEta0Right], v[kPhaseEta1Right], v[kPhaseEta2Right]});
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// The cell constants typed in the CELL record of phase `phase` (`typed`, the metric slots) that
// the space group sets otherwise (CurrentPhaseSymmetry.cell: a fixed angle, an edge tied to
// another), named with the value the run computes with and writes to the working copy.
void NoteCellValuesTheGroupSets(const PhaseSlots& typed, int phase) {
  static const char* const kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  const CurrentPhaseSymmetry& cps = g_current_phase_symmetry;
  const FoundRecord& record = g_value_records.phase[static_cast<std::size_t>(phase)][kCellRecord];
  for (std::size_t i = 1; i <= 6; ++i) {
    const float was = typed[kPhaseG11 - 1 + i];
    const float used = cps.cell[i];
    if (!(std::fabs(used - was) > 1e-6f * std::fabs(used))) continue;
    WriteRecordNote(record, " phase " + std::to_string(phase) + " has no CELL record",
                    "gives " + std::string(kNames[i - 1]) + " " +
                        TypedRecordValue(record.line.View(), static_cast<int>(i) - 1, was, false) + " (field " +
                        std::to_string(i) + "), which the space group sets to " + NumberAsTyped(used) +
                        ": the run takes " + NumberAsTyped(used) +
                        (IsLeastSquaresJob() ? " and writes it to the working copy" : ""));
  }
}

}  // namespace

int SetUpPhaseCell(InputReaderState& state, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  PhaseSlots& v = g_refinable_parameters.phase_value[p];
  ListInitialPhaseValues(v);

  CurrentPhaseSymmetry& cps = g_current_phase_symmetry;
  for (std::size_t i = 1; i <= 6; ++i) cps.cell[i] = v[kPhaseG11 - 1 + i];
  int error = 0;
  ConstrainCellToLaueClass(error);
  if (error != 0) {
    // A refused symbol, or a cell refused with the values the space group leaves (the record
    // shows them as written).
    if (cps.unique_axis > 3) {
      WriteStopRecordLine(state.symbol_record, "no space group is read from this symbol");
    } else {
      WriteStopRecordLine(g_value_records.phase[p][kCellRecord],
                          "a cell needs edges above 0, angles between 0 and 180 and a volume above 0");
    }
    return 1;
  }
  NoteCellValuesTheGroupSets(v, phase);
  for (std::size_t i = 1; i <= 6; ++i) g_phase_cells.cell_direct[p][i] = cps.cell[i];
  v[kPhaseG11] = cps.gstar[1][1];
  v[kPhaseG22] = cps.gstar[2][2];
  v[kPhaseG33] = cps.gstar[3][3];
  v[kPhaseG23] = cps.gstar[2][3];
  v[kPhaseG13] = cps.gstar[1][3];
  v[kPhaseG12] = cps.gstar[1][2];
  return 0;
}

}  // namespace torval
