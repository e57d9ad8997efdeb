// The phase loop of the input reader, the phase header with its space group, the phase's
// profile and cell records, and the listing of its starting values with the cell set-up.
#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "engine/symmetry/cell_constraints.h"
#include "engine/symmetry/space_group_setup.h"
#include "records/text_utils.h"

namespace torval {

namespace {

using PhaseSlots = std::array<float, kPhaseSlots + 1>;

// All three components zero: the direction was not given.
bool DirectionMissing(float h, float k, float l) { return h == 0.0f && k == 0.0f && l == 0.0f; }

// Reads an optional record by `layout`; `found` tells whether it was there. Returns 1 after a
// read error.
int ReadOptionalRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                       bool& found) {
  RecordLine data;
  found = FindInputRecord(keyword, data);
  if (!found) return 0;
  return ReadRecordValues(data, layout, targets) ? 0 : 1;
}

}  // namespace

int AtomsBeforePhase(int phase) {
  int sum = 0;
  for (int q = 1; q < phase && q <= kMaxPhases; ++q) sum += g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(q)];
  return sum;
}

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
    if (SetUpPhase(state, p) != 0) return 1;
  }
  return 0;
}

int ReadPhaseHeader(InputReaderState& state, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  RecordLine data;
  if (!FindInputRecord("PHTI", data)) data.Assign("Untitled phase");
  g_engine_labels.phase_title[p].Assign(data.View().substr(0, 70));
  ListFields("/,' #### PHASE ',I2,2X,A70", {phase, g_engine_labels.phase_title[p].View().substr(0, 70)});

  if (!FindInputRecord("PHNA", data)) {
    WriteConsoleLine("PHNA record missing");
    return 1;
  }
  auto& po = g_pattern_setup.pref_orientation[p];
  auto& aniso = g_pattern_setup.halfwidth_aniso[p];
  if (!ReadRecordValues(data, "I5,9F5.0",
                        {&g_pattern_setup.atoms_in_phase[p], &po[1], &po[2], &po[3], &aniso[1], &aniso[2], &aniso[3],
                         &po[4], &po[5], &po[6]})) {
    return 1;
  }
  if (DirectionMissing(po[1], po[2], po[3])) po[3] = 1.0f;
  if (DirectionMissing(po[4], po[5], po[6])) po[5] = 1.0f;
  if (DirectionMissing(aniso[1], aniso[2], aniso[3])) {
    for (int i = 1; i <= 3; ++i) aniso[static_cast<std::size_t>(i)] = po[static_cast<std::size_t>(i)];
  }
  ListFields("' NUMBER OF ATOMS              = ',I4", {g_pattern_setup.atoms_in_phase[p]});
  ListFields("' PREFERRED ORIENTATION VECTORS= ',6F8.4", {po[1], po[2], po[3], po[4], po[5], po[6]});
  ListFields("' HALFWIDTH ANISOTROPY VECTOR  = ',3F8.4", {aniso[1], aniso[2], aniso[3]});

  SymbolText& symbol = g_engine_labels.space_group[p];
  if (ReadRequiredRecord("SPGR", "A20", {&symbol}) != 0) return 1;
  for (int i = 0; i < kSymbolWidth; ++i) UpperCaseChar(symbol[i]);
  state.working_symbol = symbol;
  state.phase_symbol[p] = symbol;
  InterpretSpaceGroupSymbol(state.working_symbol);
  g_phase_cells.laue_code[p] = g_current_phase_symmetry.laue_code;
  return 0;
}

int ReadPhaseProfileRecords(InputReaderState& /*state*/, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  PhaseSlots& v = g_refinable_parameters.phase_value[p];
  const int profile = g_engine_controls.profile_code;
  bool found = false;

  if (ReadOptionalRecord("SCAL", "2F15.0", {&v[1], &v[2]}, found) != 0) return 1;
  if (!found) {
    v[1] = 1.0f;
    v[2] = 0.0f;
  }

  if (ReadOptionalRecord("HWTH", "6F10.0", {&v[3], &v[4], &v[5], &v[18], &v[19], &v[20]}, found) != 0) return 1;
  if (!found) {
    v[3] = v[18] = 0.0f;
    v[4] = v[19] = 0.0f;
    v[5] = v[20] = 0.03f;
  }
  if (profile != 6) v[18] = v[19] = v[20] = 0.0f;

  if (ReadOptionalRecord("STSZ", "6F10.0", {&v[24], &v[25]}, found) != 0) return 1;
  if (!found) v[24] = v[25] = 0.0f;

  if (ReadRequiredRecord("CELL", "6F10.0", {&v[6], &v[7], &v[8], &v[9], &v[10], &v[11]}) != 0) return 1;
  for (std::size_t i = 1; i <= 6; ++i) g_phase_cells.cell_as_read[p][i] = v[5 + i];

  if (ReadOptionalRecord("ASYM", "3F10.0", {&v[12], &v[14], &v[13]}, found) != 0) return 1;
  if (!found) {
    v[12] = 1.0f;
    v[14] = 0.0f;
    v[13] = 1.0f;
  }
  if (v[12] <= 0.01f) v[12] = 1.0f;
  if (v[13] <= 0.01f) v[13] = 1.0f;
  if (profile == 6 || profile == 7) v[14] = 0.0f;

  if (ReadOptionalRecord("PKSH", "6F10.0", {&v[15], &v[16], &v[17], &v[21], &v[22], &v[23]}, found) != 0) return 1;
  if (!found) {
    v[15] = v[21] = 0.5f;
    v[16] = v[22] = 0.0f;
    v[17] = v[23] = 0.0f;
  }
  if (profile != 6) v[21] = v[22] = v[23] = 0.0f;
  return 0;
}

namespace {

// The listing of the phase's starting values; the cell still stands in slots 6–11 as read.
void ListInitialPhaseValues(const PhaseSlots& v) {
  const int profile = g_engine_controls.profile_code;
  ListFields("/,' OVERALL SCALE FACTOR             =',F10.7", {v[1]});
  ListFields("' OVERALL TEMP. FACTOR             =',F9.4", {v[2]});
  ListFields("' DIRECT CELL PARAMETERS           =',3F9.4,/,35X,3F9.4", {v[6], v[7], v[8], v[9], v[10], v[11]});
  ListFields("' PREFERRED ORIENTATION PARAMETER  =',F9.4", {v[12]});
  ListFields("' PREFERRED ORIENTATION PARAMETER  =',F9.4", {v[13]});
  ListFields("' ASYMMETRY PARAMETER              =',F9.4", {v[14]});
  switch (profile) {
    case 1:
    case 4:
    case 7:
      ListFields("' HALF-WIDTH PARAMETERS            =',3F9.5", {v[3], v[4], v[5]});
      ListFields("' STRAIN AND SIZE PARAMETERS       =',2F9.5", {v[24], v[25]});
      ListFields("' PSEUDO-VOIGT PEAK SHAPE          =',3F9.5", {v[15], v[16], v[17]});
      break;
    case 2:
      ListFields("' HALF-WIDTH PARAMETERS            =',3F9.5", {v[3], v[4], v[5]});
      ListFields("' PEARSON VII PEAK SHAPE           =',3F9.5", {v[15], v[16], v[17]});
      break;
    case 3:
    case 5:
      WriteListingLine(" VOIGT PEAK WIDTH/SHAPE : ");
      ListFields("' GAUSSIAN HALF-WIDTH PARAMETERS   =',3F9.5", {v[3], v[4], v[5]});
      ListFields("' LORENTZIAN PARAMETERS            =',2F9.5", {v[15], v[16]});
      break;
    case 6:
      ListFields("'  LEFT SIDE HALF-WIDTH PARAMETERS =',3F9.5", {v[3], v[4], v[5]});
      ListFields("' RIGHT SIDE HALF-WIDTH PARAMETERS =',3F9.5", {v[18], v[19], v[20]});
      ListFields("'  LEFT SIDE PEAK SHAPE PARAMETERS =',3F9.5", {v[15], v[16], v[17]});
      ListFields("' RIGHT SIDE PEAK SHAPE PARAMETERS =',3F9.5", {v[21], v[22], v[23]});
      break;
    default:
      break;
  }
}

}  // namespace

int SetUpPhaseCell(InputReaderState& /*state*/, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  PhaseSlots& v = g_refinable_parameters.phase_value[p];
  ListInitialPhaseValues(v);

  CurrentPhaseSymmetry& cps = g_current_phase_symmetry;
  for (std::size_t i = 1; i <= 6; ++i) cps.cell[i] = v[5 + i];
  int error = 0;
  ConstrainCellToLaueClass(error);
  if (error != 0) return 1;
  for (std::size_t i = 1; i <= 6; ++i) g_phase_cells.cell_direct[p][i] = v[5 + i];
  v[6] = cps.gstar[1][1];
  v[7] = cps.gstar[2][2];
  v[8] = cps.gstar[3][3];
  v[9] = cps.gstar[2][3];
  v[10] = cps.gstar[1][3];
  v[11] = cps.gstar[1][2];
  return 0;
}

}  // namespace torval
