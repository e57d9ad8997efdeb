// The atoms of a phase (XYZ, BISO, BETA) with the first block of the initial listing, and the
// atom codewords (CXYZ, CBET): the blocking rules, their listing and the atom decoding with the
// occupancy and special-position adjustments.
#include <array>
#include <cmath>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_records.h"
#include "engine/run/codewords.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "records/field_ranges.h"

namespace torval {

namespace {

using AtomSlots = std::array<float, kAtomSlots + 1>;

// The user parameter number that a codeword names: trunc(|c| / 10); 0 below 10 in magnitude.
int NamedParameter(float codeword) {
  const float tens = std::fabs(codeword) / 10.0f;
  if (!(tens < 1.0e6f)) return 1000000;  // beyond every parameter number
  return static_cast<int>(tens);
}

// Refuses a phase whose atoms would not fit the atom list. A run never reaches the second
// refusal (RefuseInputBeyondCapacities refuses more atoms in all phases right after the load); a
// caller of ReadPhaseAtoms or ReadPhaseLoop without it (the reader's own tests) still does.
int CheckAtomRange(const InputReaderState& state, int phase, int first, int count) {
  if (count < 0) {
    ConsoleFields("' Negative number of atoms in phase',I3", {phase});
    WriteStopRecordLine(state.atom_count_record,
                        "the number of atoms " + TypedRecordValue(state.atom_count_record.line.View(), 0, count, true) +
                            " (field 1) counts no atom; give the number of atoms of phase " + std::to_string(phase) +
                            " (0 or more)");
    return 1;
  }
  if (first - 1 + count > kMaxAtoms) {
    ConsoleFields("' Too many atoms: at most',I4,' atoms in all phases'", {kMaxAtoms});
    return 1;
  }
  return 0;
}

// An atom record read last (`keyword`, "BISO") whose label is not that of atom `n` of the atom
// list, atom `rank` of `phase`, to which it goes all the same: named, with `what` it gives ("the
// B").
void NameLabelOfOtherAtom(const LabelText& label, std::size_t n, int rank, int phase, std::string_view keyword,
                          std::string_view what) {
  const std::string_view atom = g_engine_labels.atom_label[n].Trimmed();
  if (label.Trimmed().empty() || label.Trimmed() == atom) return;
  const std::string k(keyword);
  WriteInputRecordNote("is read as " + std::string(what) + " of " + std::string(atom) + ", atom " +
                       std::to_string(rank) + " of phase " + std::to_string(phase) + ": the k-th " + k +
                       " goes to the k-th atom, whatever its label; a refinement writes it back under " +
                       std::string(atom));
}

}  // namespace

int ReadPhaseAtoms(InputReaderState& state, int phase) {
  const int offset = AtomsOfPhases(phase - 1);
  const int count = g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(phase)];
  ListFields("/,' ***INITIAL PARAMETERS***',/", {});
  ListFields("' ATOM  NTYP      X         Y         Z',$", {});
  ListFields("'         B         G'", {});
  if (CheckAtomRange(state, phase, offset + 1, count) != 0) return 1;

  RefinableParameters& rp = g_refinable_parameters;
  for (int i = 1; i <= count; ++i) {
    const auto n = static_cast<std::size_t>(offset + i);
    AtomSlots& v = rp.atom_value[n];
    auto& site = rp.site_code[n];
    RecordLine data;
    if (!FindInputRecord("XYZ ", data)) {
      WriteRecordMissing("XYZ ", AtomRecordMissing("XYZ ", i, count, phase, offset));
      return 1;
    }
    g_value_records.atom_xyz[n] = g_value_records.atom_b[n] = LastInputRecord();
    if (!ReadRecordValues(data, "A4,6X,I4,5F9.0,4I3",
                          {&g_engine_labels.atom_label[n], &rp.NTYP[n], &v[kAtomX], &v[kAtomY], &v[kAtomZ],
                           &v[kAtomOccupancy], &v[kAtomB], &site[1], &site[2], &site[3], &site[4]})) {
      return 1;
    }
    int& set = rp.NTYP[n];
    const int written = set;
    if (set > kMaxScatteringSets) set = kMaxScatteringSets;
    if (set < 1) set = 1;
    if (set != written) {
      WriteInputRecordNote("gives atom " + std::string(g_engine_labels.atom_label[n].Trimmed()) + " the type " +
                           std::to_string(written) + ", which names no scattering set (1-" +
                           std::to_string(kMaxScatteringSets) + "): it is taken as type " + std::to_string(set));
    }
    // A listed scattering set for each atom type: a type beyond them has no form factor.
    const std::string beyond =
        AtomTypeBeyondSets(g_engine_labels.atom_label[n].Trimmed(), written, g_pattern_setup.scattering_set_count);
    if (!beyond.empty()) {
      WriteConsoleLine(" Atom " + std::string(g_engine_labels.atom_label[n].Trimmed()) + " has the type " +
                       std::to_string(written) + ", beyond the " + std::to_string(g_pattern_setup.scattering_set_count) +
                       " scattering sets listed");
      WriteStopRecordLine(LastInputRecord(), beyond);
      return 1;
    }
    if (v[kAtomOccupancy] < 0.0f) {
      // A refinement of a near-empty site may leave its occupancy just below 0: the run goes on
      // from it as it stands.
      WriteInputRecordNote("gives atom " + std::string(g_engine_labels.atom_label[n].Trimmed()) + " the occupancy " +
                           TypedRecordValue(LastInputRecord().line.View(), 4, v[kAtomOccupancy], false) +
                           " (field 5), below 0: there is no atom on the site; the run takes the value as it stands");
    }
    ++state.set_atom_count[static_cast<std::size_t>(set)];
    if (site[1] < 1) site[1] = 1;
    for (std::size_t c = 2; c <= 4; ++c) {
      if (site[c] < 0 || site[c] > 5) site[c] = 0;
    }
    v[kAtomOccupancy] /= static_cast<float>(site[1]);

    g_atom_biso_records.read[n] = FindInputRecord("BISO", data);
    if (g_atom_biso_records.read[n]) {
      g_value_records.atom_b[n] = LastInputRecord();
      LabelText label;
      if (!ReadRecordValues(data, "A4,6X,6F10.0", {&label, &v[kAtomB]})) return 1;
      NameLabelOfOtherAtom(label, n, i, phase, "BISO", "the B");
    }
    if (FindInputRecord("BETA", data)) {
      g_value_records.atom_beta[n] = LastInputRecord();
      LabelText label;
      if (!ReadRecordValues(data, "A4,6X,6F9.0",
                            {&label, &v[kAtomBeta11], &v[kAtomBeta22], &v[kAtomBeta33], &v[kAtomBeta12],
                             &v[kAtomBeta13], &v[kAtomBeta23]})) {
        return 1;
      }
      NameLabelOfOtherAtom(label, n, i, phase, "BETA", "the betas");
    } else {
      for (std::size_t k = kAtomBeta11; k <= kAtomBeta23; ++k) v[k] = 0.0f;
    }
    ListFields("1X,A4,1X,I4,5F10.5",
               {g_engine_labels.atom_label[n], set, v[kAtomX], v[kAtomY], v[kAtomZ], v[kAtomB], v[kAtomOccupancy]});
  }

  ListFields("/,' ATOM           B11       B22       B33',$", {});
  ListFields("'       B12       B13       B23'", {});
  if (count < 1) WriteListingLine("");
  for (int i = 1; i <= count; ++i) {
    const auto n = static_cast<std::size_t>(offset + i);
    const AtomSlots& v = rp.atom_value[n];
    ListFields("1X,A4,5X,6F10.5", {g_engine_labels.atom_label[n], v[kAtomBeta11], v[kAtomBeta22], v[kAtomBeta33],
                                   v[kAtomBeta12], v[kAtomBeta13], v[kAtomBeta23]});
  }
  return 0;
}

namespace {

// CXYZ and CBET of each atom of the phase into the atom coefficient slots.
// The coordinate a tied coordinate of atom `a` follows on its special position (its site codes
// 2 to 5 with a site count above 1, as DecodeAtomCodewords ties them): kAtomX or kAtomY; 0 for a
// coordinate that moves by its own codeword.
int LeadingCoordinate(int a, std::size_t slot) {
  const auto& site = g_refinable_parameters.site_code[static_cast<std::size_t>(a)];
  if (site[1] <= 1) return 0;
  if (slot == kAtomY) return site[2] > 1 && site[3] > 1 ? kAtomX : 0;
  if (slot == kAtomZ && site[4] > 1) return site[2] > 1 ? kAtomX : (site[3] > 1 ? kAtomY : 0);
  return 0;
}

// A CXYZ codeword of a tied coordinate that names another parameter than the coordinate it
// follows is not taken (the tie moves the coordinate by the leader's shift): the record is
// named as read in part, and the codeword cleared, so that a parameter no value then uses is
// not counted. A tied coordinate under its leader's parameter draws nothing.
void DropTiedCoordinateCodewords(int a, AtomSlots& c) {
  static constexpr const char* kNames[] = {"", "x", "y", "z"};
  const auto& site = g_refinable_parameters.site_code[static_cast<std::size_t>(a)];
  for (std::size_t slot = kAtomY; slot <= kAtomZ; ++slot) {
    const int leader = LeadingCoordinate(a, slot);
    if (leader == 0 || c[slot] == 0.0f) continue;
    const float lead = c[static_cast<std::size_t>(leader)];
    const int named = NamedParameter(c[slot]);
    if (lead != 0.0f && named >= 1 && c[slot] != 1.0f && lead != 1.0f && named == NamedParameter(lead)) continue;
    const std::string coordinate = kNames[slot];
    const std::string leading = kNames[leader];
    NameCodewordNotTaken(c[slot], static_cast<int>(slot), coordinate,
                         coordinate + " follows " + leading + " (codeword " +
                             TypedRecordValue(LastInputRecord().line.View(), leader - 1, lead, false) +
                             ") on the special position of atom " +
                             std::string(g_engine_labels.atom_label[static_cast<std::size_t>(a)].Trimmed()) +
                             " (site codes " + std::to_string(site[1]) + " " + std::to_string(site[2]) + " " +
                             std::to_string(site[3]) + " " + std::to_string(site[4]) + ")");
    c[slot] = 0.0f;
  }
}

int ReadAtomCodewordRecords(const InputReaderState& state, int first, int last) {
  RefinableParameters& rp = g_refinable_parameters;
  for (int a = first; a <= last; ++a) {
    AtomSlots& c = rp.atom_coef[static_cast<std::size_t>(a)];
    RecordLine data;
    const bool have_xyz = FindInputRecord("CXYZ", data);
    if (have_xyz && state.relax_atomic == 0.0f) NameCodewordsNotTaken(data, 5, ZeroRelaxationReason(3));
    if (!have_xyz || state.relax_atomic == 0.0f) {
      for (std::size_t k = kAtomX; k <= kAtomOccupancy; ++k) c[k] = 0.0f;
    } else {
      if (!ReadRecordValues(data, "5F10.0", {&c[kAtomX], &c[kAtomY], &c[kAtomZ], &c[kAtomOccupancy], &c[kAtomB]})) {
        return 1;
      }
      if (state.relax_thermal == 0.0f) {
        NameCodewordNotTaken(c[kAtomB], 5, "B", ZeroRelaxationReason(4));
        c[kAtomB] = 0.0f;
      }
      DropTiedCoordinateCodewords(a, c);
    }
    const bool have_beta = FindInputRecord("CBET", data);
    if (have_beta && state.relax_thermal == 0.0f) NameCodewordsNotTaken(data, 6, ZeroRelaxationReason(4));
    if (!have_beta || state.relax_thermal == 0.0f) {
      for (std::size_t k = kAtomBeta11; k <= kAtomBeta23; ++k) c[k] = 0.0f;
    } else {
      if (!ReadRecordValues(
              data, "6F10.0",
              {&c[kAtomBeta11], &c[kAtomBeta22], &c[kAtomBeta33], &c[kAtomBeta12], &c[kAtomBeta13], &c[kAtomBeta23]})) {
        return 1;
      }
    }
  }
  return 0;
}

// The BLOK rules on the atoms of the phase: when the first atom value coded with the control
// parameter lies below the threshold, every atom codeword naming the blocked parameter becomes 0.
void ApplyBlockingRules(const InputReaderState& state, int first, int last) {
  RefinableParameters& rp = g_refinable_parameters;
  for (int k = 1; k <= state.block_count && k <= kMaxParameterBlocks; ++k) {
    const auto rule = static_cast<std::size_t>(k);
    const int control = state.block_control[rule];
    const float* tested = nullptr;
    for (int a = first; a <= last && tested == nullptr; ++a) {
      for (std::size_t j = 1; j <= kAtomSlots; ++j) {
        if (NamedParameter(rp.atom_coef[static_cast<std::size_t>(a)][j]) == control) {
          tested = &rp.atom_value[static_cast<std::size_t>(a)][j];
          break;
        }
      }
    }
    if (tested == nullptr || !(*tested < state.block_threshold[rule])) continue;
    ConsoleFields("'*** Parameter ',I4,' below',A,' ***'", {control, FittedNumber("F8.4", state.block_threshold[rule])});
    const int blocked = state.block_param[rule];
    for (int a = first; a <= last; ++a) {
      for (std::size_t j = 1; j <= kAtomSlots; ++j) {
        float& c = rp.atom_coef[static_cast<std::size_t>(a)][j];
        if (NamedParameter(c) != blocked) continue;
        c = 0.0f;
        ConsoleFields("'    Parameter ',I4,' blocked'", {blocked});
      }
    }
  }
}

void ListAtomCodewords(int first, int last) {
  const RefinableParameters& rp = g_refinable_parameters;
  for (int a = first; a <= last; ++a) {
    const auto n = static_cast<std::size_t>(a);
    const AtomSlots& c = rp.atom_coef[n];
    ListFields("1X,A4,4X,5F10.2",
               {g_engine_labels.atom_label[n], c[kAtomX], c[kAtomY], c[kAtomZ], c[kAtomB], c[kAtomOccupancy]});
  }
  ListFields("/,' ATOM           B11       B22       B33',$", {});
  ListFields("'       B12       B13       B23'", {});
  for (int a = first; a <= last; ++a) {
    const auto n = static_cast<std::size_t>(a);
    const AtomSlots& c = rp.atom_coef[n];
    ListFields("1X,A4,4X,6F10.2", {g_engine_labels.atom_label[n], c[kAtomBeta11], c[kAtomBeta22], c[kAtomBeta33],
                                   c[kAtomBeta12], c[kAtomBeta13], c[kAtomBeta23]});
  }
}

// The factor that special-position code 2 to 5 gives its coordinate along the site's line or
// plane: +1, +2, -1, -2.
float SpecialPositionFactor(int code) {
  switch (code) {
    case 2:
      return 1.0f;
    case 3:
      return 2.0f;
    case 4:
      return -1.0f;
    default:
      return -2.0f;
  }
}

// The atom pass: every slot of every atom of the phase through the codeword rule.
int DecodeAtomCodewords(const InputReaderState& state, int first, int last,
                        std::array<float, kMaxLsParameters + 1>& occupancy_multiplicity) {
  RefinableParameters& rp = g_refinable_parameters;
  const bool debug = g_engine_debug_flag.debug_mode != 0;
  for (int a = first; a <= last; ++a) {
    const auto n = static_cast<std::size_t>(a);
    const int s = rp.site_code[n][1];
    const int cx = rp.site_code[n][2];
    const int cy = rp.site_code[n][3];
    const int cz = rp.site_code[n][4];
    for (int slot = 1; slot <= kAtomSlots; ++slot) {
      const auto j = static_cast<std::size_t>(slot);
      const float codeword = rp.atom_coef[n][j];
      float coefficient = 0.0f;
      int index = 0;
      if (DecodeCodeword(codeword, SlotFamily::kAtom, coefficient, index, &rp.atom_coef[n][j]) != 0) return 1;
      const int named = NamedParameter(codeword);
      const bool shared = codeword != 0.0f && codeword != 1.0f && named >= 1 && named <= kMaxLsParameters;

      if (slot == kAtomOccupancy && shared) {
        // The first occupancy of this phase that names the parameter keeps its own coefficient,
        // also when an earlier phase or another kind of value met the parameter first; later
        // occupancies of the phase follow it in the ratio of the site counts, each by the sign
        // of its own codeword (-101 and 101 move apart, -101 and -101 together).
        float& om = occupancy_multiplicity[static_cast<std::size_t>(named)];
        if (om == 0.0f) {
          om = std::copysign(static_cast<float>(s), codeword);
          if (debug) ListFields("/,A,3I5,F10.2", {"Multiplicity check 1 ", s, named, index, om});
        } else {
          const float sign = codeword < 0.0f ? -1.0f : 1.0f;
          coefficient = sign * std::fabs(om) / static_cast<float>(s);
          if (debug) ListFields("/,A,2I5,2F10.2", {"Multiplicity check 2 ", s, index, om, coefficient});
        }
      }
      // A tied coordinate moves with the coordinate it follows in the ratio of their factors
      // (the site -x, x, x, codes 4 2 2, moves y and z by -1 times x's shift; 2x, x, codes
      // 3 2, moves y by 1/2 times x's), so that the site stays on its line or plane.
      if (slot == kAtomY && s > 1) {
        if (debug) ListFields("/,A,4I5", {"Coupling check ", s, cx, cy, cz});
        if (cx > 1 && cy > 1) {
          index = rp.atom_param[n][kAtomX];
          coefficient = SpecialPositionFactor(cy) / SpecialPositionFactor(cx) * rp.atom_coef[n][kAtomX];
        }
      }
      if (slot == kAtomZ && s > 1 && cz > 1 && (cx > 1 || cy > 1)) {
        const int leader = cx > 1 ? kAtomX : kAtomY;
        index = rp.atom_param[n][leader];
        coefficient = SpecialPositionFactor(cz) / SpecialPositionFactor(cx > 1 ? cx : cy) * rp.atom_coef[n][leader];
      }
      rp.atom_coef[n][j] = coefficient;
      rp.atom_param[n][j] = index;
      FinishDecodedValue(index, coefficient, RelaxationFactor(state, AtomSlotClass(slot)), true, rp.atom_value[n][j]);
    }
  }
  return 0;
}

}  // namespace

int ReadAtomCodewords(InputReaderState& state, int phase) {
  const int first = AtomsOfPhases(phase - 1) + 1;
  const int last = first - 1 + g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(phase)];
  std::array<float, kMaxLsParameters + 1> occupancy_multiplicity{};

  ListFields("/,' ***CODING OF VARIABLES***',/", {});
  ListFields("' ATOM            X         Y         Z',$", {});
  ListFields("'         B         G'", {});
  if (ReadAtomCodewordRecords(state, first, last) != 0) return 1;
  ApplyBlockingRules(state, first, last);
  ListAtomCodewords(first, last);
  return DecodeAtomCodewords(state, first, last, occupancy_multiplicity);
}

}  // namespace torval
