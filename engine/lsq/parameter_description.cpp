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
  if (t == kAtomB) return {" XYZ ", 5};
  if (t == kAtomOccupancy) return {" XYZ ", 4};
  return {" BETA", t - kAtomBeta11 + 1};
}

void SetText(ParameterText& text, std::string_view head, const SlotName& name, std::string_view label) {
  static const Layout layout("A8,A5,I2,A5");
  text.AssignCut(FormatFields(layout, {head, name.keyword, name.number, label}));
}

}  // namespace

void DescribeParameter(int ls_index, ParameterText& text) {
  const RefinableParameters& rp = g_refinable_parameters;
  text.Clear();
  for (int i = 1; i <= kGlobalSlots; ++i) {
    if (rp.global_param[i] != ls_index) continue;
    SlotName name = i <= kGlobalDisplacement      ? SlotName{" ZETT", i - kGlobalZero + 1}
                    : i <= kGlobalBackgroundLast ? SlotName{" BKGR", i - kGlobalBackgroundFirst + 1}
                                                 : SlotName{" AXID", i - kGlobalBackgroundLast};
    SetText(text, "        ", name, "     ");
    return;
  }
  const int phase_count = g_engine_controls.phase_count < kMaxPhases ? g_engine_controls.phase_count : kMaxPhases;
  static const Layout head_layout("'PHASE',I3");
  int first_atom = 1;
  for (int p = 1; p <= phase_count; ++p) {
    const std::string head = FormatFields(head_layout, {p});
    for (int s = 1; s <= kPhaseSlots; ++s) {
      if (rp.phase_param[p][s] == ls_index) {
        SetText(text, head, PhaseSlotName(s), "     ");
        return;
      }
    }
    const int atoms = g_pattern_setup.atoms_in_phase[p];
    for (int a = first_atom; a < first_atom + atoms && a <= kMaxAtoms; ++a) {
      for (int t = 1; t <= kAtomSlots; ++t) {
        if (rp.atom_param[a][t] == ls_index) {
          const std::string label = " " + std::string(g_engine_labels.atom_label[a].View());
          SetText(text, head, AtomSlotName(t), label);
          return;
        }
      }
    }
    if (atoms > 0) first_atom += atoms;
  }
}

float GetCoupledParameterValue(int coupled_index, float factor) {
  const RefinableParameters& rp = g_refinable_parameters;
  const int m = coupled_index - 500;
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
  WriteConsoleLine(FormatFreeList({"  *** WARNING    Reset did not work ", coupled_index, " ***"}));
  return 0.0f;
}

}  // namespace torval
