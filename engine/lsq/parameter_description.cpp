/*
 * Traces a least-squares parameter index back to the value it refines, then names that value,
 * locates its input record or reads its present number. A linear search over the index tables of
 * the global, phase and atom slots yields a place, and the public functions branch on which slot
 * of that place is nonzero. Coupled values take a separate search with a different order and
 * different bounds. The searches read shared engine state and change none of it, so results follow
 * the index tables as they stand at the call.
 */
#include "engine/lsq/parameter_description.h"

#include <string_view>

#include "console/console.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

struct SlotName {
  std::string_view keyword;
  int number;
};

// The record keyword and position of phase slot s.
SlotName PhaseSlotName(int s) {
  // The range tests work by elimination and rely on ascending slot numbers: each `<=` takes what
  // the tests above it left. The ASYM slots need equality tests because their record order differs
  // from their slot order, the second preferred-orientation value being position 3 and the
  // asymmetry position 2.
  if (s == kPhaseScale) return {" SCAL", 1};
  if (s == kPhaseOverallB) return {" BOVR", 1};
  if (s <= kPhaseW) return {" HWTH", s - kPhaseU + 1};
  if (s <= kPhaseG12) return {" CELL", s - kPhaseG11 + 1};
  if (s == kPhasePreferred1) return {" ASYM", 1};
  if (s == kPhasePreferred2) return {" ASYM", 3};
  if (s == kPhaseAsymmetry) return {" ASYM", 2};
  if (s <= kPhaseEta2) return {" PKSH", s - kPhaseEta0 + 1};
  if (s <= kPhaseWRight) return {" HWTH", s - kPhaseURight + 4};
  if (s <= kPhaseEta2Right) return {" PKSH", s - kPhaseEta0Right + 4};
  if (s <= kPhaseSize) return {" HWTH", s - kPhaseStrain + 7};
  return {"     ", s};  // slots 26–35 hold no value
}

// The keyword and position of atom slot t in its XYZ or BETA record.
SlotName AtomSlotName(int t) {
  if (t <= kAtomZ) return {" XYZ ", t - kAtomX + 1};
  // B comes before occupancy in the slots but after it in the XYZ record, hence positions 5 and 4
  // here.
  if (t == kAtomB) return {" XYZ ", 5};
  if (t == kAtomOccupancy) return {" XYZ ", 4};
  return {" BETA", t - kAtomBeta11 + 1};
}

// The layout's widths add up to 8 + 5 + 2 + 5 = 20 characters, the size of ParameterText. A wider
// field would need a larger text type.
void SetText(ParameterText& text, std::string_view head, const SlotName& name, std::string_view label) {
  static const Layout layout("A8,A5,I2,A5");
  text.AssignCut(FormatFields(layout, {head, name.keyword, name.number, label}));
}

// The first value that least-squares parameter `ls_index` refines: its global slot, else its
// phase and phase slot (of the first `phase_slots`), else its phase, atom (numbered over all
// phases) and atom slot; all 0 when no value carries the index.
struct ParameterPlace {
  // A nonzero `global_slot`, `phase_slot` or `atom_slot` tells which kind of value was found, and
  // at most one of them is set. `phase` is also set for atom values, so it cannot tell phase and
  // atom values apart.
  int global_slot = 0;
  int phase = 0;
  int phase_slot = 0;
  int atom = 0;
  int atom_slot = 0;
};

// Index 0 is not excluded, so it matches the first slot whose index is 0. `phase_slots` bounds the
// phase search: callers that need a record pass kPhaseSize, which keeps the slots without a value
// out of the result.
ParameterPlace FindParameterPlace(int ls_index, int phase_slots) {
  const RefinableParameters& rp = g_refinable_parameters;
  for (int i = 1; i <= kGlobalSlots; ++i) {
    if (rp.global_param[i] == ls_index) return {i};
  }
  const int phase_count = g_engine_controls.phase_count < kMaxPhases ? g_engine_controls.phase_count : kMaxPhases;
  // Atoms are numbered on through the phases: with 3 atoms in phase 1 and 2 in phase 2, phase 2 is
  // searched from atom 4 to atom 5.
  int first_atom = 1;
  for (int p = 1; p <= phase_count; ++p) {
    for (int s = 1; s <= phase_slots; ++s) {
      if (rp.phase_param[p][s] == ls_index) return {0, p, s};
    }
    const int atoms = g_pattern_setup.atoms_in_phase[p];
    for (int a = first_atom; a < first_atom + atoms && a <= kMaxAtoms; ++a) {
      for (int t = 1; t <= kAtomSlots; ++t) {
        if (rp.atom_param[a][t] == ls_index) return {0, p, 0, a, t};
      }
    }
    // A negative count must not move the start back into the atoms of an earlier phase.
    if (atoms > 0) first_atom += atoms;
  }
  return {};
}

}  // namespace

void DescribeParameter(int ls_index, ParameterText& text) {
  // Cleared first, so that the return for an index without a place leaves a blank text and not the
  // caller's old one.
  text.Clear();
  const ParameterPlace at = FindParameterPlace(ls_index, kPhaseSlots);
  if (at.global_slot > 0) {
    const int i = at.global_slot;
    SlotName name = i <= kGlobalDisplacement      ? SlotName{" ZETT", i - kGlobalZero + 1}
                    : i <= kGlobalBackgroundLast ? SlotName{" BKGR", i - kGlobalBackgroundFirst + 1}
                                                 : SlotName{" AXID", i - kGlobalBackgroundLast};
    SetText(text, "        ", name, "     ");
    return;
  }
  if (at.phase == 0) return;
  static const Layout head_layout("'PHASE',I3");
  const std::string head = FormatFields(head_layout, {at.phase});
  if (at.phase_slot > 0) {
    SetText(text, head, PhaseSlotName(at.phase_slot), "     ");
  } else {
    // The label goes into a five-character field, so the leading blank leaves room for four
    // characters of the atom label.
    const std::string label = " " + std::string(g_engine_labels.atom_label[at.atom].View());
    SetText(text, head, AtomSlotName(at.atom_slot), label);
  }
}

namespace {

ParameterSource GlobalSource(int slot) {
  const ValueRecords& r = g_value_records;
  if (slot <= kGlobalDisplacement) {
    // The slot number itself serves as the field number, which holds only while the ZETT values
    // start at global slot 1.
    return {&r.zero, "ZETT", "CZET", slot == kGlobalZero ? "zero shift" : "displacement", slot, 0};
  }
  if (slot <= kGlobalBackgroundLast) {
    // Background coefficients lie five to a record. Coefficient 7 has term 6, so it is in record 6
    // / 5 + 1 = 2, field 6 % 5 + 1 = 2; DescribeParameter instead counts straight through and
    // gives BKGR 7.
    const int term = slot - kGlobalBackgroundFirst;
    return {&r.background[static_cast<std::size_t>(term / 5 + 1)], "BKGR", "CBKG",
            "background coefficient " + std::to_string(term + 1), term % 5 + 1, 0};
  }
  if (slot <= kGlobalHOverL) {
    return {&r.axial, "AXID", "CAXI", slot == kGlobalSOverL ? "S/L" : "H/L", slot - kGlobalSOverL + 1, 0};
  }
  return {&r.wavelength, "WAVE", "CWAV", "wavelength", 1, 0};
}

ParameterSource PhaseSource(int phase, int slot) {
  struct Place {
    PhaseValueRecord record;
    std::string_view keyword;
    std::string_view codeword_keyword;
    const char* what;
    int field;
  };
  // Indexed directly by phase slot, with an unused entry at 0, so the rows must stay in slot
  // order. A row left out would still compile: the later rows would move up a slot and the last
  // entry would have a null `what`, which must not reach std::string.
  static constexpr Place kPlaces[kPhaseSize + 1] = {
      {kScaleRecord, "", "", "", 0},
      {kScaleRecord, "SCAL", "CSCA", "scale", 1},
      {kScaleRecord, "SCAL", "CSCA", "overall B", 2},
      {kWidthRecord, "HWTH", "CHWT", "U", 1},
      {kWidthRecord, "HWTH", "CHWT", "V", 2},
      {kWidthRecord, "HWTH", "CHWT", "W", 3},
      {kCellRecord, "CELL", "CCEL", "a", 1},
      {kCellRecord, "CELL", "CCEL", "b", 2},
      {kCellRecord, "CELL", "CCEL", "c", 3},
      {kCellRecord, "CELL", "CCEL", "alpha", 4},
      {kCellRecord, "CELL", "CCEL", "beta", 5},
      {kCellRecord, "CELL", "CCEL", "gamma", 6},
      {kAsymmetryRecord, "ASYM", "CASY", "first preferred-orientation parameter", 1},
      {kAsymmetryRecord, "ASYM", "CASY", "second preferred-orientation parameter", 3},
      {kAsymmetryRecord, "ASYM", "CASY", "asymmetry", 2},
      {kShapeRecord, "PKSH", "CPKS", "eta0", 1},
      {kShapeRecord, "PKSH", "CPKS", "eta1", 2},
      {kShapeRecord, "PKSH", "CPKS", "eta2", 3},
      {kWidthRecord, "HWTH", "CHWT", "U of the right half", 4},
      {kWidthRecord, "HWTH", "CHWT", "V of the right half", 5},
      {kWidthRecord, "HWTH", "CHWT", "W of the right half", 6},
      {kShapeRecord, "PKSH", "CPKS", "eta0 of the right half", 4},
      {kShapeRecord, "PKSH", "CPKS", "eta1 of the right half", 5},
      {kShapeRecord, "PKSH", "CPKS", "eta2 of the right half", 6},
      {kStrainSizeRecord, "STSZ", "CSTS", "strain", 1},
      {kStrainSizeRecord, "STSZ", "CSTS", "size", 2},
  };
  if (slot < 1 || slot > kPhaseSize) return {};
  const Place& at = kPlaces[slot];
  // The result points into g_value_records and does not copy the record, so later changes to that
  // record show through the pointer. The description is an owned string.
  return {&g_value_records.phase[static_cast<std::size_t>(phase)][at.record], at.keyword, at.codeword_keyword,
          std::string(at.what) + " of phase " + std::to_string(phase), at.field, phase};
}

ParameterSource AtomSource(int phase, int atom, int slot) {
  static constexpr const char* kWhat[kAtomSlots + 1] = {"",    "x",   "y",   "z",   "B",   "occupancy",
                                                        "B11", "B22", "B33", "B12", "B13", "B23"};
  const ValueRecords& r = g_value_records;
  const auto a = static_cast<std::size_t>(atom);
  const std::string what =
      std::string(kWhat[slot]) + " of atom " + std::string(g_engine_labels.atom_label[a].Trimmed());
  if (slot >= kAtomBeta11) return {&r.atom_beta[a], "BETA", "CBET", what, 0, phase, atom};
  if (slot == kAtomB) {
    // B may have been read from the atom's XYZ record or from one of its own; equal line numbers
    // mean the same record. Two line numbers of 0 also compare equal and give XYZ. The codeword
    // keyword is CXYZ in both cases.
    return {&r.atom_b[a], r.atom_b[a].line_number == r.atom_xyz[a].line_number ? "XYZ" : "BISO", "CXYZ", what, 0,
            phase, atom};
  }
  return {&r.atom_xyz[a], "XYZ", "CXYZ", what, 0, phase, atom};
}

}  // namespace

ParameterSource FindParameterSource(int ls_index) {
  const ParameterPlace at = FindParameterPlace(ls_index, kPhaseSize);
  if (at.global_slot > 0) return GlobalSource(at.global_slot);
  if (at.phase_slot > 0) return PhaseSource(at.phase, at.phase_slot);
  if (at.atom > 0) return AtomSource(at.phase, at.atom, at.atom_slot);
  return {};
}

float HeldParameterValue(int ls_index) {
  const RefinableParameters& rp = g_refinable_parameters;
  const ParameterPlace at = FindParameterPlace(ls_index, kPhaseSize);
  if (at.global_slot > 0) return rp.global_value[at.global_slot];
  // The six cell slots are answered from cell_direct, not from phase_value, so that the result is
  // a cell constant. The offset turns the first of these slots into index 1.
  if (at.phase_slot >= kPhaseG11 && at.phase_slot <= kPhaseG12) {
    return g_phase_cells.cell_direct[static_cast<std::size_t>(at.phase)][at.phase_slot - kPhaseG11 + 1];
  }
  if (at.phase_slot > 0) return rp.phase_value[at.phase][at.phase_slot];
  if (at.atom > 0) return rp.atom_value[at.atom][at.atom_slot];
  return 0.0f;
}

// All phase values are searched before any atom, whereas FindParameterPlace finishes a phase's
// atoms before going on to the next phase. A parameter shared by an atom of phase 1 and a slot of
// phase 2 therefore gives the phase 2 value here. The loops run to the array capacities, not to
// the phase and atom counts in use, so indices left in unused entries can match too.
float GetCoupledParameterValue(int coupled_index, float factor) {
  const RefinableParameters& rp = g_refinable_parameters;
  const int m = coupled_index - 500;
  // Index 503 gives m = 3. The lower bound matters because m = 0 would otherwise match the first
  // fixed value.
  if (m >= 1 && m <= kMaxLsParameters) {
    for (int p = 1; p <= kMaxPhases; ++p) {
      for (int s = 1; s <= kPhaseSlots; ++s) {
        if (rp.phase_param[p][s] == m) return factor * rp.phase_value[p][s];
      }
    }
    for (int a = 1; a <= kMaxAtoms; ++a) {
      for (int t = 1; t <= kAtomSlots; ++t) {
        if (rp.atom_param[a][t] == m) return factor * rp.atom_value[a][t];
      }
    }
  }
  // Reached when m is out of range or no phase or atom value carries it. The caller cannot tell
  // this 0 from a genuine value of 0; only the console line shows the difference.
  WriteConsoleLine(FormatFreeList({"  *** WARNING    Reset did not work ", coupled_index, " ***"}));
  return 0.0f;
}

}  // namespace torval
