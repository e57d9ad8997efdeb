#include "engine/lsq/parameter_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/cell_esd.h"
#include "engine/lsq/cycle_listing.h"
#include "engine/lsq/parameter_description.h"
#include "engine/lsq/parameter_limits.h"
#include "engine/model/elements.h"
#include "engine/state.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"
#include "records/number_list.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"

namespace torval {

KeptParameterRecords g_kept_parameter_records;
AtomBisoRecords g_atom_biso_records;

void ResetKeptParameterRecords() {
  g_kept_parameter_records.records.clear();
  g_kept_parameter_records.replaced.clear();
}

namespace {

// 2 × the classical electron radius (Å) × 10⁸: with λ in Å and the volume in Å³ the
// absorption sum gives μ in 1/cm.
constexpr float kAbsorptionFactor = 5635.88f;
constexpr int kMaxScatteringSet = 100;

// Shift, e.s.d. and shift/e.s.d. ratio of one value.
struct Shift {
  float shift = 0.0f;
  float esd = 0.0f;
  float ratio = 0.0f;
  bool set_to_zero = false;  // a background coefficient that the shift left below 0.1 was set to 0
};

enum class ShiftKind {
  kLimitedAndReported,  // the limits apply and tracked parameters are reported
  kMetric,              // a reciprocal-metric term: neither
  kBackground,          // as the first, and a new value below 0.1 in magnitude becomes 0
};

// Moves `value` (coefficient `coef`, index field `index`) by its least-squares parameter's
// shift. A value not refined by a parameter of its own keeps its value with shift and e.s.d. 0.
// The shift given back (reported, listed) is the one applied: for a background coefficient set
// to 0, the new value minus the old.
// The first least-squares parameter of the cycle whose e.s.d. is no finite number; 0 for none.
int g_nonfinite_esd_parameter = 0;

void NoteEsd(int index, float esd) {
  if (!std::isfinite(esd) && g_nonfinite_esd_parameter == 0) g_nonfinite_esd_parameter = index;
}

Shift ApplyShiftRule(float& value, float coef, int index, ShiftKind kind) {
  if (index < 1 || index > kMaxLsParameters) return {};
  NormalEquations& ne = g_normal_equations;
  Shift out;
  out.esd = std::fabs(coef) * std::sqrt(std::fabs(ne.A(index, index)));
  NoteEsd(index, out.esd);
  out.shift = ne.rhs[static_cast<std::size_t>(index)] * coef;
  const bool limited = kind != ShiftKind::kMetric;
  if (limited && g_refinable_parameters.limit_param[0] > 0) {
    ApplyParameterLimits(index, out.shift, ne.rhs[static_cast<std::size_t>(index)], value);
  }
  const float old_value = value;
  value += out.shift;
  if (kind == ShiftKind::kBackground && std::fabs(value) < 0.1f && value != 0.0f) {
    value = 0.0f;
    out.shift = value - old_value;
    out.set_to_zero = true;
  }
  if (limited && g_engine_controls.tracked_params[0] > 0) ReportFlaggedParameter(index, value, out.esd, out.shift);
  out.ratio = ShiftEsdRatio(out.shift, out.esd);
  return out;
}

// How many values (atom, phase and global slots) least-squares parameter `index` refines.
int ValuesRefinedBy(int index) {
  const RefinableParameters& rp = g_refinable_parameters;
  const auto uses = [index](const auto& slots) {
    return static_cast<int>(std::count(slots.begin() + 1, slots.end(), index));
  };
  int count = uses(rp.global_param);
  for (int a = 1; a <= kMaxAtoms; ++a) count += uses(rp.atom_param[a]);
  for (int p = 1; p <= kMaxPhases; ++p) count += uses(rp.phase_param[p]);
  return count;
}

// After the global values are moved: a parameter whose every value is a background coefficient
// that was set to 0 keeps, in NormalEquations.rhs, the shift applied to it (of largest magnitude
// among its values) in place of the one computed, so that the cycle's largest shift/e.s.d. and
// the convergence test take what was applied. `shifts` holds the global slots' shifts.
void KeepAppliedBackgroundShifts(const std::array<Shift, kGlobalSlots + 1>& shifts) {
  const RefinableParameters& rp = g_refinable_parameters;
  for (int k = kGlobalBackgroundFirst; k <= kGlobalBackgroundLast; ++k) {
    const int index = rp.global_param[k];
    if (!shifts[k].set_to_zero || index < 1 || index > kMaxLsParameters) continue;
    float applied = 0.0f;
    int zeroed = 0;
    bool all = true;
    for (int j = kGlobalBackgroundFirst; j <= kGlobalBackgroundLast && all; ++j) {
      if (rp.global_param[j] != index) continue;
      all = shifts[j].set_to_zero && rp.global_coef[j] != 0.0f;
      const float parameter_shift = all ? shifts[j].shift / rp.global_coef[j] : 0.0f;
      if (std::fabs(parameter_shift) > std::fabs(applied)) applied = parameter_shift;
      ++zeroed;
    }
    if (all && zeroed == ValuesRefinedBy(index)) g_normal_equations.rhs[static_cast<std::size_t>(index)] = applied;
  }
}

// How a value read from the project is held by the run: the occupancy of an atom on a special
// position is held divided by its site count. Identity for every other value.
using HeldAs = float (*)(std::size_t value, float read, float site_count);
float AsRead(std::size_t, float read, float) { return read; }

// Where what the block's record of `keyword` keeps of `old`, the line it replaces, begins
// (KeptValuesStart after its first `owned` values): CNOM's first value is the scattering-set name
// it writes anew, no note.
std::size_t KeptStart(std::string_view old, std::string_view keyword, int owned) {
  return KeptValuesStart(old, keyword, owned, keyword == "CNOM" ? 1 : 0);
}

// A record of `keyword` that replaces the project's record of slot `slot` (or none), added at the
// end of the block: 80 columns and CR LF, as the record library writes its lines. Each of its
// first `read_values` numbers (those the run read from that record, the texts not counted) that
// the run still holds as it read it keeps the text it was typed with; the numbers written anew
// leave the columns that the values kept after the first `owned` need (KeepValuesAfter, which
// follows).
void AddRecordOver(std::string& block, const Layout& layout, std::initializer_list<FieldArg> values,
                   std::string_view keyword, int slot, int owned, int read_values, HeldAs held_as = AsRead,
                   float site_count = 1.0f) {
  const std::string* old = ReplacedRecordLine(keyword, slot);
  std::vector<FieldArg> args(values.begin(), values.end());
  std::vector<std::string> typed(args.size());
  std::size_t limit = static_cast<std::size_t>(kRecordWidth);
  if (old != nullptr) {
    int number = 0;
    for (std::size_t i = 0; i < args.size() && number < read_values; ++i) {
      const FieldArg& arg = args[i];
      if (arg.type() == FieldArg::Type::kText) continue;
      const std::size_t at = RecordValueStart(*old, keyword, number);
      const std::size_t index = static_cast<std::size_t>(number++);
      if (at == std::string_view::npos || !IsRecordNumberAt(*old, at)) continue;
      typed[i] = old->substr(at, RecordValueEnd(*old, at) - at);
      bool same = false;
      if (arg.type() == FieldArg::Type::kInteger) {
        int read = 0;
        same = ParseIntegerField(typed[i], &read) && read == arg.integer();
      } else {
        float read = 0.0f;
        same = ParseRealField(typed[i], 0, &read) && std::isfinite(read) &&
               held_as(index, read, site_count) == static_cast<float>(arg.real());
      }
      if (same) args[i] = FieldArg::Typed(arg, typed[i]);
    }
    const std::size_t at = KeptStart(*old, keyword, owned);
    const std::size_t kept = at == std::string_view::npos ? 0 : KeptValuesWidth(*old, at);
    if (kept > 0) limit = kept + 1 < limit ? limit - kept - 1 : 0;
  }
  std::string line = FormatRecordFields(layout, std::span<const FieldArg>(args), limit);
  if (line.size() < static_cast<std::size_t>(kRecordWidth)) line.append(kRecordWidth - line.size(), ' ');
  block += line;
  block += "\r\n";
}

float At(const SlotValues& v, int k) { return v[static_cast<std::size_t>(k)]; }

// The phase's atoms: o + 1 … o + count, kept inside the atom table.
struct AtomRange {
  int first = 1;
  int last = 0;
};
AtomRange PhaseAtoms(int phase) { return {AtomsOfPhases(phase - 1) + 1, std::min(AtomsOfPhases(phase), kMaxAtoms)}; }

// Scattering set of an atom, 0 when it names none.
int ScatteringSet(int atom) {
  const int t = g_refinable_parameters.NTYP[static_cast<std::size_t>(atom)];
  return t >= 1 && t <= kMaxScatteringSet ? t : 0;
}

void WritePhaseRecords(std::string& block, int phase, const SlotValues& value, const SlotValues& esd, float mass,
                       float absorption, float f000) {
  static const Layout scal("'SCAL      ',E12.5,F10.3");
  static const Layout sdsc("'SDSC      ',E12.5,F10.3");
  static const Layout cell("'CELL      ',3F10.6,3F10.5");
  static const Layout sdce("'SDCE      ',3F10.6,3F10.5");
  static const Layout phmw("'PHMW      ',I5,3F10.3");
  AddRecordOver(block, scal, {At(value, kPhaseScale), At(value, kPhaseOverallB)}, "SCAL", phase, 2, 2);
  KeepValuesAfter(block, "SCAL", phase, 2);
  AddRecordOver(block, sdsc, {At(esd, kPhaseScale), At(esd, kPhaseOverallB)}, "SDSC", phase, 2, 0);
  KeepValuesAfter(block, "SDSC", phase, 2);
  AddRecordOver(block, cell,
                {At(value, kPhaseG11), At(value, kPhaseG22), At(value, kPhaseG33), At(value, kPhaseG23),
                 At(value, kPhaseG13), At(value, kPhaseG12)},
                "CELL", phase, 6, 6);
  KeepValuesAfter(block, "CELL", phase, 6);
  AddRecordOver(block, sdce,
                {At(esd, kPhaseG11), At(esd, kPhaseG22), At(esd, kPhaseG33), At(esd, kPhaseG23), At(esd, kPhaseG13),
                 At(esd, kPhaseG12)},
                "SDCE", phase, 6, 0);
  KeepValuesAfter(block, "SDCE", phase, 6);
  AddRecordOver(block, phmw,
                {g_phase_operators.operator_count[static_cast<std::size_t>(phase)], mass, absorption, f000}, "PHMW",
                phase, 4, 0);
  KeepValuesAfter(block, "PHMW", phase, 4);
}

// The profile records of phase `phase`. A profile without a right half (any but 6) writes the
// widths and shapes of the left half only, and one without the asymmetry parameter (6 and 7)
// does not take it: the project's values of those stay in their records as they stood.
void WriteProfileRecords(std::string& block, int phase, const SlotValues& value, const SlotValues& esd) {
  static const Layout three("A10,3F10.6");
  static const Layout six("A10,6F10.6");
  static const Layout two("A10,2F10.6");
  const int profile = g_engine_controls.profile_code;
  const bool split = profile == 6;
  const bool asymmetry = profile != 6 && profile != 7;
  // The e.s.d. records are written anew whole; the values keep what the run did not change.
  auto widths = [&](const char* keyword, const SlotValues& v, int a, int b) {
    const std::string_view key(keyword, 4);
    const bool values = &v == &value;
    if (split) {
      AddRecordOver(block, six, {keyword, At(v, a), At(v, a + 1), At(v, a + 2), At(v, b), At(v, b + 1), At(v, b + 2)},
                    key, phase, 6, values ? 6 : 0);
    } else {
      AddRecordOver(block, three, {keyword, At(v, a), At(v, a + 1), At(v, a + 2)}, key, phase, 3, values ? 3 : 0);
    }
    KeepValuesAfter(block, std::string_view(keyword, 4), phase, split ? 6 : 3);
  };
  auto preferred = [&](const char* keyword, const SlotValues& v) {
    AddRecordOver(block, three, {keyword, At(v, kPhasePreferred1), At(v, kPhaseAsymmetry), At(v, kPhasePreferred2)},
                  std::string_view(keyword, 4), phase, 3, &v == &value ? 3 : 0);
    if (!asymmetry) KeepValueAt(block, std::string_view(keyword, 4), phase, 1, 20, 10);
    KeepValuesAfter(block, std::string_view(keyword, 4), phase, 3);
  };
  widths("HWTH      ", value, kPhaseU, kPhaseURight);
  widths("SDHW      ", esd, kPhaseU, kPhaseURight);
  AddRecordOver(block, two, {"STSZ      ", At(value, kPhaseStrain), At(value, kPhaseSize)}, "STSZ", phase, 2, 2);
  KeepValuesAfter(block, "STSZ", phase, 2);
  AddRecordOver(block, two, {"SDTZ      ", At(esd, kPhaseStrain), At(esd, kPhaseSize)}, "SDTZ", phase, 2, 0);
  KeepValuesAfter(block, "SDTZ", phase, 2);
  preferred("ASYM      ", value);
  preferred("SDAS      ", esd);
  widths("PKSH      ", value, kPhaseEta0, kPhaseEta0Right);
  widths("SDPK      ", esd, kPhaseEta0, kPhaseEta0Right);
}

// The site-symmetry count by which the record's occupancy exceeds the engine's; a count below 1
// (never set) counts as 1, so that the occupancy is not written as 0.
float SiteCount(int atom) {
  const int count = g_refinable_parameters.site_code[static_cast<std::size_t>(atom)][1];
  return static_cast<float>(count < 1 ? 1 : count);
}

// An atom's occupancy is held divided by its site count (value 4 of its XYZ record, counted from
// the atom type).
float OccupancyAsHeld(std::size_t value, float read, float site_count) {
  return value == 4 ? read / site_count * site_count : read;
}

// The atoms for which the block writes a record of an atom kind that not every atom needs: BETA
// (betas), SDXY (e.s.d.s of x, y, z, the occupancy and B) and SDBE (e.s.d.s of the betas). The
// run gives the k-th record of such a kind to the k-th atom, so every atom up to the last that
// needs one has one: an atom needs one when the project held its record (it is written anew), or
// when it has a value of the kind to write (a beta not 0, a value refined). The records of the
// atoms after the last are not multiplied, so that a project of as many atoms as the run holds
// still fits the lines of a project.
struct AtomRecordsWritten {
  int beta = 0;
  int sdxy = 0;
  int sdbe = 0;
};

int ReplacedCount(std::string_view keyword, int atoms) {
  int count = 0;
  for (const ReplacedParameterRecord& r : g_kept_parameter_records.replaced) {
    if (std::string_view(r.keyword.data(), r.keyword.size()) == keyword && r.slot <= atoms) ++count;
  }
  return count;
}

AtomRecordsWritten AtomRecordsToWrite() {
  const int atoms = PhaseAtoms(std::clamp(g_engine_controls.phase_count, 0, kMaxPhases)).last;
  const RefinableParameters& rp = g_refinable_parameters;
  AtomRecordsWritten last{ReplacedCount("BETA", atoms), ReplacedCount("SDXY", atoms), ReplacedCount("SDBE", atoms)};
  const auto any = [](const auto& slots, int first, int end, auto test) {
    for (int k = first; k <= end; ++k) {
      if (test(slots[static_cast<std::size_t>(k)])) return true;
    }
    return false;
  };
  const auto set = [](auto value) { return value != 0; };
  for (int a = 1; a <= atoms; ++a) {
    const auto n = static_cast<std::size_t>(a);
    if (any(rp.atom_value[n], kAtomBeta11, kAtomBeta23, set) || any(rp.atom_param[n], kAtomBeta11, kAtomBeta23, set)) {
      last.beta = a;
    }
    if (any(rp.atom_param[n], kAtomX, kAtomOccupancy, set)) last.sdxy = a;
    if (any(rp.atom_param[n], kAtomBeta11, kAtomBeta23, set)) last.sdbe = a;
  }
  return last;
}

void WriteAtomRecords(std::string& block, int atom, const AtomRecordsWritten& written) {
  static const Layout xyz("'XYZ       ',A4,3X,I3,5F9.5,4I3");
  static const Layout beta("'BETA      ',A4,6X,6F9.5");
  const RefinableParameters& rp = g_refinable_parameters;
  const auto& v = rp.atom_value[static_cast<std::size_t>(atom)];
  const auto& site = rp.site_code[static_cast<std::size_t>(atom)];
  const LabelText& label = g_engine_labels.atom_label[static_cast<std::size_t>(atom)];
  AddRecordOver(block, xyz,
                {label, rp.NTYP[static_cast<std::size_t>(atom)], v[kAtomX], v[kAtomY], v[kAtomZ],
                 v[kAtomOccupancy] * SiteCount(atom), v[kAtomB], site[1], site[2], site[3], site[4]},
                "XYZ ", atom, 10, 10, OccupancyAsHeld, SiteCount(atom));
  KeepValuesAfter(block, "XYZ ", atom, 10);
  if (atom <= written.beta) {
    AddRecordOver(block, beta,
                  {label, v[kAtomBeta11], v[kAtomBeta22], v[kAtomBeta33], v[kAtomBeta12], v[kAtomBeta13], v[kAtomBeta23]},
                  "BETA", atom, 6, 6);
    KeepValuesAfter(block, "BETA", atom, 6);
  }
  static const Layout biso("'BISO      ',A4,6X,F10.5");
  if (g_atom_biso_records.read[static_cast<std::size_t>(atom)]) {
    AddRecordOver(block, biso, {label, v[kAtomB]}, "BISO", atom, 1, 1);
    KeepValuesAfter(block, "BISO", atom, 1);
  }
}

void WriteAtomEsdRecords(std::string& block, int atom, const std::array<float, kAtomSlots + 1>& esd,
                         const AtomRecordsWritten& written) {
  static const Layout sdxy("'SDXY      ',A4,6X,5F9.5");
  static const Layout sdbe("'SDBE      ',A4,6X,6F9.5");
  const LabelText& label = g_engine_labels.atom_label[static_cast<std::size_t>(atom)];
  if (atom <= written.sdxy) {
    AddRecordOver(block, sdxy,
                  {label, esd[kAtomX], esd[kAtomY], esd[kAtomZ], esd[kAtomOccupancy] * SiteCount(atom), esd[kAtomB]},
                  "SDXY", atom, 5, 0);
    KeepValuesAfter(block, "SDXY", atom, 5);
  }
  if (atom <= written.sdbe) {
    AddRecordOver(block, sdbe,
                  {label, esd[kAtomBeta11], esd[kAtomBeta22], esd[kAtomBeta33], esd[kAtomBeta12], esd[kAtomBeta13],
                   esd[kAtomBeta23]},
                  "SDBE", atom, 6, 0);
    KeepValuesAfter(block, "SDBE", atom, 6);
  }
}

bool WritesScatteringSet(int t);

// CNOM for each scattering set in use: the name and the two values are written anew; a note of
// the record replaced stays.
void WriteScatteringRecords(std::string& block) {
  static const Layout cnom("'CNOM      ',A2,8X,2F10.4");
  for (int t = 1, r = 0; t <= kMaxScatteringSet; ++t) {
    if (!WritesScatteringSet(t)) continue;
    AddRecordOver(block, cnom,
                  {g_engine_labels.scattering_set_name[static_cast<std::size_t>(t)].View().substr(0, 2),
                   g_scattering_factors.f_prime[static_cast<std::size_t>(t)],
                   g_scattering_factors.f_double_prime[static_cast<std::size_t>(t)]},
                  "CNOM", ++r, 3, 0);
    KeepValuesAfter(block, "CNOM", r, 3);
  }
}

using AtomEsds = std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1>;

// The atom records of phase `phase` (`esd`: their e.s.d.s), then the project's records of the
// phase that the block does not write, after its own.
void WritePhaseAtomRecords(std::string& block, int phase, const AtomEsds& esd, const AtomRecordsWritten& written) {
  const AtomRange atoms = PhaseAtoms(phase);
  for (int a = atoms.first; a <= atoms.last; ++a) WriteAtomRecords(block, a, written);
  for (int a = atoms.first; a <= atoms.last; ++a) WriteAtomEsdRecords(block, a, esd[static_cast<std::size_t>(a)], written);
  block += KeptParameterRecordsText(phase);
}

// A project whose wavelength comes from WAVE needs the record back, refined or not.
bool WritesWaveRecord() { return WavelengthRefined() || g_engine_controls.wavelength_from_wave == 1; }
bool WritesBackgroundRecords() { return g_pattern_setup.background_type < 1; }

void WriteGlobalRecords(std::string& block, const SlotValues& esd) {
  static const Layout four("A10,4F10.6");
  static const Layout wave("'WAVE      ',2F10.6");
  static const Layout five("A10,5F10.1");
  const auto& g = g_refinable_parameters.global_value;
  AddRecordOver(block, four,
                {"ZETT      ", g[kGlobalZero], g[kGlobalDisplacement], At(esd, kGlobalZero), At(esd, kGlobalDisplacement)},
                "ZETT", 1, 4, 2);
  KeepValuesAfter(block, "ZETT", 1, 4);
  AddRecordOver(block, four,
                {"AXID      ", g[kGlobalSOverL], g[kGlobalHOverL], At(esd, kGlobalSOverL), At(esd, kGlobalHOverL)}, "AXID",
                1, 4, 2);
  KeepValuesAfter(block, "AXID", 1, 4);
  if (WavelengthRefined()) {
    AddRecordOver(block, wave, {g[kGlobalWavelength], At(esd, kGlobalWavelength)}, "WAVE", 1, 2, 1);
    KeepValuesAfter(block, "WAVE", 1, 2);
  } else if (WritesWaveRecord()) {
    AddRecordOver(block, wave, {g_engine_controls.wavelength[1], 0.0f}, "WAVE", 1, 2, 1);
    KeepValuesAfter(block, "WAVE", 1, 2);
  }
  if (WritesBackgroundRecords()) {
    for (int k = kGlobalBackgroundFirst, r = 1; k <= kGlobalBackgroundLast; k += 5, ++r) {
      AddRecordOver(block, five, {"BKGR      ", g[k], g[k + 1], g[k + 2], g[k + 3], g[k + 4]}, "BKGR", r, 5, 5);
      KeepValuesAfter(block, "BKGR", r, 5);
    }
    for (int k = kGlobalBackgroundFirst, r = 1; k <= kGlobalBackgroundLast; k += 5, ++r) {
      AddRecordOver(block, five,
                    {"SDBK      ", At(esd, k), At(esd, k + 1), At(esd, k + 2), At(esd, k + 3), At(esd, k + 4)}, "SDBK",
                    r, 5, 0);
      KeepValuesAfter(block, "SDBK", r, 5);
    }
  }
}

bool WritesScatteringSet(int t) { return g_scattering_factors.form_factor[static_cast<std::size_t>(t)][1] != 0.0f; }

}  // namespace

int AtomsOfPhases(int phases) {
  int atoms = 0;
  for (int p = 1; p <= std::min(phases, kMaxPhases); ++p) {
    atoms += std::max(g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(p)], 0);
  }
  return atoms;
}

bool ParameterBlockWrites(std::string_view keyword) {
  const RecordKind* kind = FindRecordKind(keyword);
  if (kind == nullptr) return false;
  const int phases = std::clamp(g_engine_controls.phase_count, 0, kMaxPhases);
  const bool atoms = phases >= 1 && PhaseAtoms(phases).last >= 1;
  if (kind->writes == RunWrites::kBlock) {
    // For each phase and each atom the input read; the global records always.
    switch (kind->scope) {
      case RecordScope::kPhase:
        return phases >= 1;
      case RecordScope::kAtom:
        return atoms;
      case RecordScope::kProject:
        return true;
    }
  }
  if (kind->writes != RunWrites::kBlockWhenAsked) return false;
  if (keyword == "BISO") {
    for (int a = 1; atoms && a <= PhaseAtoms(phases).last; ++a) {
      if (g_atom_biso_records.read[static_cast<std::size_t>(a)]) return true;
    }
    return false;
  }
  if (keyword == "CNOM") {
    for (int t = 1; t <= kMaxScatteringSet; ++t) {
      if (WritesScatteringSet(t)) return true;
    }
    return false;
  }
  if (keyword == "WAVE") return WritesWaveRecord();
  if (keyword == "BKGR" || keyword == "SDBK") return WritesBackgroundRecords();
  return false;
}

std::string KeptParameterRecordsText(int phase) {
  std::string text;
  for (const KeptParameterRecord& kept : g_kept_parameter_records.records) {
    if (kept.phase != phase) continue;
    text += kept.line;
    if (kept.line.size() < static_cast<std::size_t>(kRecordWidth)) text.append(kRecordWidth - kept.line.size(), ' ');
    text += "\r\n";
    text += kept.lines_after;
  }
  // Lines whose record the block wrote with no slot of its own: never lost.
  for (const ReplacedParameterRecord& r : g_kept_parameter_records.replaced) {
    if (phase == 0 && !r.placed) text += r.lines_after;
  }
  return text;
}

namespace {

// The entry of the project's record that the block's record `keyword` of slot `slot` replaces;
// null when the block writes it anew from no record.
ReplacedParameterRecord* ReplacedRecord(std::string_view keyword, int slot) {
  for (ReplacedParameterRecord& r : g_kept_parameter_records.replaced) {
    if (r.slot == slot && std::string_view(r.keyword.data(), r.keyword.size()) == keyword) return &r;
  }
  return nullptr;
}

}  // namespace

const std::string* ReplacedRecordLine(std::string_view keyword, int slot) {
  const ReplacedParameterRecord* replaced = ReplacedRecord(keyword, slot);
  return replaced == nullptr ? nullptr : &replaced->line;
}

namespace {

// The block's last line, without its line end and trailing blanks, taken off the block.
std::string TakeLastLine(std::string& block) {
  std::size_t end = block.size();
  if (end >= 2 && block.compare(end - 2, 2, "\r\n") == 0) end -= 2;
  const std::size_t start = block.rfind('\n', end == 0 ? 0 : end - 1);
  const std::size_t first = start == std::string::npos || start >= end ? 0 : start + 1;
  std::string line(TrimRight(std::string_view(block).substr(first, end - first)));
  block.resize(first);
  return line;
}

// Puts `line` back at the end of the block, filled to 80 columns, with CR LF.
void PutLastLine(std::string& block, std::string line) {
  if (line.size() < static_cast<std::size_t>(kRecordWidth)) line.resize(kRecordWidth, ' ');
  block += line;
  block += "\r\n";
}

}  // namespace

void KeepValuesAfter(std::string& block, std::string_view keyword, int slot, int owned) {
  ReplacedParameterRecord* replaced = ReplacedRecord(keyword, slot);
  if (replaced == nullptr) return;
  const std::size_t at = KeptStart(replaced->line, keyword, owned);
  if (at != std::string_view::npos) {
    std::string line = TakeLastLine(block);
    // The values written give up their blanks where they reach what is kept, so that it keeps
    // its column where they can.
    if (at < static_cast<std::size_t>(kRecordWidth)) NarrowValuesBefore(line, at);
    const std::size_t width = KeptValuesWidth(replaced->line, at);
    if (width > 0 && line.size() >= at && line.size() + 1 + width > static_cast<std::size_t>(kRecordWidth) &&
        !replaced->moved_named) {
      replaced->moved_named = true;
      const std::string_view kept = TrimRight(std::string_view(replaced->line).substr(at, kRecordWidth - at));
      WriteConsoleAndListingLine(" line " + std::to_string(replaced->line_number) + " \"" +
                                 ShownLineText(replaced->line) + "\" holds \"" + std::string(kept) +
                                 "\" after the values a refinement writes, which end in column " +
                                 std::to_string(line.size()) +
                                 ": written after them, it runs past column 80, where no value is read");
    }
    KeepValuesOf(line, replaced->line, at);
    PutLastLine(block, std::move(line));
  }
  block += replaced->lines_after;
  replaced->placed = true;
}

void KeepValueAt(std::string& block, std::string_view keyword, int slot, int index, std::size_t column,
                 std::size_t width) {
  const std::string* old = ReplacedRecordLine(keyword, slot);
  if (old == nullptr) return;
  const std::size_t at = RecordValueStart(*old, keyword, index);
  if (at == std::string_view::npos || !IsRecordNumberAt(*old, at)) return;
  const std::string_view value = std::string_view(*old).substr(at, RecordValueEnd(*old, at) - at);
  std::string line = TakeLastLine(block);
  if (line.size() < column + width) line.resize(column + width, ' ');
  std::string field;
  if (value.size() < width) {
    field = std::string(width - value.size(), ' ') + std::string(value);
  } else {
    field = " " + std::string(value);
    if (line.size() > column + width && line[column + width] != ' ') field += ' ';
  }
  line.replace(column, width, field);
  PutLastLine(block, std::move(line));
}

bool ReadHeldParameterFile(const HeldFile& file, std::string& bytes) {
  static const Layout foreign("' ',A,' was removed or replaced during the run'");
  static const Layout unreadable("' Parameter file not read: ',A");
  if (!file.IsOwnVersion()) {
    WriteConsoleLine(FormatFields(foreign, {file.Path()}));
    return false;
  }
  if (!file.Read(bytes)) {
    WriteConsoleLine(FormatFields(unreadable, {file.Path()}));
    return false;
  }
  return true;
}

bool ReplaceHeldParameterFile(HeldFile& file, std::string_view bytes) {
  static const Layout failed("' Parameter file not rewritten: ',A");
  if (!file.Replace(bytes, false)) {
    WriteConsoleLine(FormatFields(failed, {file.Path()}) + FailureSuffix(file.Failure()));
    return false;
  }
  return true;
}

int RewriteParameterBlock(HeldFile& file, std::string_view block) {
  std::string bytes;
  if (!ReadHeldParameterFile(file, bytes)) return 0;
  // Everything before the first SCAL record (in either case) stays.
  static constexpr std::array<char, 4> kScaleKeyword = {'S', 'C', 'A', 'L'};
  std::size_t keep = bytes.size();
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line);) {
    if (line.IsRecord() && line.keyword == kScaleKeyword) {
      keep = line.start;
      break;
    }
  }
  bytes.resize(keep);
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
  bytes += block;
  return ReplaceHeldParameterFile(file, bytes) ? 1 : 0;
}

namespace {

// The block WriteCycleResults would write with the values as they stand and no e.s.d.s: the same
// records, each over the project's record it replaces, and the same kept records.
std::string DraftParameterBlock() {
  const RefinableParameters& rp = g_refinable_parameters;
  std::string block;
  for (ReplacedParameterRecord& r : g_kept_parameter_records.replaced) r.placed = false;
  const int phase_count = std::clamp(g_engine_controls.phase_count, 0, kMaxPhases);
  const SlotValues none{};
  for (int p = 1; p <= phase_count; ++p) {
    const SlotValues value = rp.phase_value[static_cast<std::size_t>(p)];
    WritePhaseRecords(block, p, value, none, 0.0f, 0.0f, 0.0f);
    WriteProfileRecords(block, p, value, none);
  }
  WriteScatteringRecords(block);
  static const AtomEsds no_esd{};
  const AtomRecordsWritten written = AtomRecordsToWrite();
  for (int p = 1; p <= phase_count; ++p) WritePhaseAtomRecords(block, p, no_esd, written);
  WriteGlobalRecords(block, none);
  block += KeptParameterRecordsText(0);
  return block;
}

int LineCount(std::string_view bytes) {
  int lines = 0;
  RecordFileLines reader(bytes);
  for (RecordFileLine line; reader.Next(line);) lines = line.number;
  return lines;
}

}  // namespace

int RefinedRecordsLines(int result_records) {
  std::string bytes;
  if (!ReadHeldParameterFile(g_temp_parameter_file, bytes)) return -1;
  // The block replaces the file from its first SCAL record on (RewriteParameterBlock).
  int before = -1;
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line);) {
    if (line.IsRecord() && line.keyword == std::array<char, 4>{'S', 'C', 'A', 'L'}) {
      before = line.number - 1;
      break;
    }
  }
  if (before < 0) before = LineCount(bytes);
  return before + LineCount(DraftParameterBlock()) + result_records;
}

int WriteCycleResults(int cycle) {
  EngineControls& controls = g_engine_controls;
  RefinableParameters& rp = g_refinable_parameters;
  const float wavelength = controls.wavelength[1];
  const float f = kAbsorptionFactor * wavelength;

  const int tracked = std::clamp(controls.tracked_params[0], 0, kMaxTrackedParams);
  for (int i = 1; i <= tracked; ++i) {
    controls.tracked_params[static_cast<std::size_t>(i)] = std::abs(controls.tracked_params[static_cast<std::size_t>(i)]);
  }
  ListCycleHeader(cycle);

  std::string block;
  g_nonfinite_esd_parameter = 0;
  for (ReplacedParameterRecord& r : g_kept_parameter_records.replaced) r.placed = false;
  // σ of every atom value of this cycle.
  static std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1> atom_esd;
  atom_esd = {};
  const int phase_count = std::clamp(controls.phase_count, 0, kMaxPhases);

  for (int p = 1; p <= phase_count; ++p) {
    const AtomRange atoms = PhaseAtoms(p);
    ListPhaseHeader(p);
    const float operators = static_cast<float>(g_phase_operators.operator_count[static_cast<std::size_t>(p)]);
    float mass = 0.0f;
    float absorption = 0.0f;
    float f000 = 0.0f;
    SlotValues value{};
    SlotValues ratio{};
    for (int a = atoms.first; a <= atoms.last; ++a) {
      auto& v = rp.atom_value[static_cast<std::size_t>(a)];
      for (int k = kAtomX; k <= kAtomOccupancy; ++k) {
        const Shift s = ApplyShiftRule(v[k], rp.atom_coef[a][k], rp.atom_param[a][k], ShiftKind::kLimitedAndReported);
        atom_esd[a][k] = s.esd;
        value[k] = v[k];
        ratio[k] = s.ratio;
      }
      ListAtomLine(a, value, ratio);
      const int t = ScatteringSet(a);
      if (t != 0) {
        const int z = GetElementNumber(g_engine_labels.scattering_set_name[static_cast<std::size_t>(t)].View().substr(0, 2));
        const float weight = GetAtomicWeight(z);
        const float q = operators * v[kAtomOccupancy];
        mass += q * weight;
        absorption += q * g_scattering_factors.f_double_prime[static_cast<std::size_t>(t)] * f;
        f000 += static_cast<float>(GetElectronCount(z)) * q;
      }
    }
    ListAnisotropicHeading();
    for (int a = atoms.first; a <= atoms.last; ++a) {
      auto& v = rp.atom_value[static_cast<std::size_t>(a)];
      for (int k = kAtomBeta11; k <= kAtomBeta23; ++k) {
        const Shift s = ApplyShiftRule(v[k], rp.atom_coef[a][k], rp.atom_param[a][k], ShiftKind::kLimitedAndReported);
        atom_esd[a][k] = s.esd;
        value[k] = v[k];
        ratio[k] = s.ratio;
      }
      ListAnisotropicLines(a, value, ratio);
    }

    SlotValues shift{};
    SlotValues esd{};
    ratio = {};
    auto& pv = rp.phase_value[static_cast<std::size_t>(p)];
    for (int k = 1; k <= kPhaseSlots; ++k) {
      const ShiftKind kind = k >= kPhaseG11 && k <= kPhaseG12 ? ShiftKind::kMetric : ShiftKind::kLimitedAndReported;
      const Shift s = ApplyShiftRule(pv[k], rp.phase_coef[p][k], rp.phase_param[p][k], kind);
      shift[k] = s.shift;
      esd[k] = s.esd;
      ratio[k] = s.ratio;
    }

    CellMatrix cov;
    CellVector cell{};
    auto& direct = g_phase_cells.cell_direct[static_cast<std::size_t>(p)];
    if (!CalcCellEsd(cov, cell, p)) {
      static const Layout no_cell("' Warning: the refined metric of phase',I3,' gives no cell; cell kept'");
      WriteConsoleLine(FormatFields(no_cell, {p}));
      for (int m = 1; m <= 6; ++m) {
        cell[m] = direct[m];
        cov(m, m) = 0.0f;
      }
    }
    value = pv;
    std::array<float, 6> listed{};
    for (int m = 1; m <= 6; ++m) {
      const int k = kPhaseG11 - 1 + m;  // the slot of the metric term that stands for cell constant m
      shift[k] = cell[m] - direct[m];
      if (rp.phase_coef[p][k] != 0.0f) direct[m] = cell[m];
      value[k] = direct[m];
      esd[k] = cov(m, m);
      listed[static_cast<std::size_t>(m - 1)] = direct[m];
      const int index = rp.phase_param[p][k];
      if (index != 0) NoteEsd(index, cov(m, m));
      if (index != 0 && controls.tracked_params[0] > 0) ReportFlaggedParameter(index, direct[m], cov(m, m), shift[k]);
      ratio[k] = ShiftEsdRatio(shift[k], cov(m, m));
    }
    const float volume = ComputeCellVolume(listed);
    absorption = volume > 0.0f ? absorption / volume : 0.0f;

    ListPhaseParameters(value, ratio);
    WritePhaseRecords(block, p, value, esd, mass, absorption, f000);
    ListProfileParameters(value, ratio, esd, wavelength);
    WriteProfileRecords(block, p, value, esd);
  }

  WriteScatteringRecords(block);

  const AtomRecordsWritten written = AtomRecordsToWrite();
  for (int p = 1; p <= phase_count; ++p) {
    const AtomRange atoms = PhaseAtoms(p);
    for (int a = atoms.first; a <= atoms.last; ++a) {
      for (int k = 1; k <= kAtomSlots; ++k) {
        if (rp.atom_param[a][k] > kMaxLsParameters) {
          rp.atom_value[a][k] = GetCoupledParameterValue(rp.atom_param[a][k], rp.atom_coef[a][k]);
        }
      }
    }
    WritePhaseAtomRecords(block, p, atom_esd, written);
    for (int k = 1; k <= kPhaseSlots; ++k) {
      if (rp.phase_param[p][k] > kMaxLsParameters) {
        rp.phase_value[p][k] = GetCoupledParameterValue(rp.phase_param[p][k], rp.phase_coef[p][k]);
      }
    }
  }

  SlotValues value{};
  SlotValues ratio{};
  SlotValues esd{};
  std::array<Shift, kGlobalSlots + 1> global_shift{};
  for (int k = 1; k <= kGlobalSlots; ++k) {
    const ShiftKind kind =
        k >= kGlobalBackgroundFirst && k <= kGlobalBackgroundLast ? ShiftKind::kBackground : ShiftKind::kLimitedAndReported;
    const float before = rp.global_value[k];
    const Shift s = ApplyShiftRule(rp.global_value[k], rp.global_coef[k], rp.global_param[k], kind);
    if (k == kGlobalWavelength && WavelengthRefined() && !(rp.global_value[k] > 0.0f && std::isfinite(rp.global_value[k]))) {
      // A wavelength of 0 or less is no wavelength (WAVE refuses it): as a cell that the metric no
      // longer gives, the wavelength stays where it was.
      static const Layout no_wave("' Warning: the refined wavelength would be ',A,', not above 0; wavelength kept at ',A");
      WriteConsoleLine(FormatFields(no_wave, {NumberAsTyped(rp.global_value[k]), NumberAsTyped(before)}));
      rp.global_value[k] = before;
    }
    global_shift[k] = s;
    value[k] = rp.global_value[k];
    ratio[k] = s.ratio;
    esd[k] = s.esd;
  }
  KeepAppliedBackgroundShifts(global_shift);
  ListGlobalParameters(value, ratio);
  WriteGlobalRecords(block, esd);
  block += KeptParameterRecordsText(0);
  if (WavelengthRefined()) controls.wavelength[1] = controls.wavelength[2] = rp.global_value[kGlobalWavelength];

  ListResiduals();

  if (g_nonfinite_esd_parameter != 0) {
    // No record is written with a number its readers cannot read: the file keeps the records of
    // the last cycle that gave every e.s.d., and the run goes on to what stops it.
    static const Layout no_esd("' Warning: the e.s.d. of ',A,' is no finite number; the parameter file keeps "
                               "the records of the cycle before'");
    ParameterText text;
    DescribeParameter(g_nonfinite_esd_parameter, text);
    WriteConsoleLine(FormatFields(no_esd, {text.Trimmed()}));
    return 0;
  }
  if (g_engine_file_names.params_file.IsBlank()) return 0;
  return RewriteParameterBlock(g_temp_parameter_file, block) == 1 ? 0 : 1;
}

}  // namespace torval
