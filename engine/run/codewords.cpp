/*
 * Turns the codeword beside a refinable value into a coefficient and a least-squares index, then
 * applies the relaxation factor and the input-time limits to that value. DecodeSlot runs both
 * stages; DecodeCodeword and FinishDecodedValue can also be called apart, so that an index can be
 * adjusted in between. Indices come from a shared counter and a shared map of user parameter
 * numbers, so the order in which slots are decoded settles the numbering.
 */
#include "engine/run/codewords.h"

#include <cmath>

#include "console/console.h"
#include "engine/lsq/parameter_limits.h"
#include "engine/run/input_sections.h"
#include "records/field_ranges.h"

namespace torval {
namespace {

// Gives out the next least-squares index; 0 after a console line when all are taken.
int NewLsIndex() {
  // A reference, so the increment below takes the index for the whole run; counting from 0, the
  // first index is 1, which leaves 0 free to mean failure or a fixed value.
  int& count = g_engine_controls.ls_param_count;
  if (count >= kMaxLsParameters) {
    WriteConsoleLine(" Too many refined parameters: at most 400");
    return 0;
  }
  return ++count;
}

// The codeword in `slot` as the refusal shows it: by F14.4 when it fits, else as typed in the
// record it was read from (FindCodewordSource), else as NumberAsTyped writes it; never as stars.
std::string ShownCodeword(float codeword, const CodewordSource* source) {
  const std::string fixed = FormatFields(Layout("F14.4"), {codeword});
  if (source == nullptr || fixed.find('*') == std::string::npos) return FittedNumber("F14.4", codeword);
  const std::string typed = TypedRecordValue(source->record.line.View(), source->field - 1, codeword, false);
  // Pads typed text to the width of the F14.4 field, with at least one blank so that it never runs
  // into the word before it.
  return std::string(typed.size() < fixed.size() ? fixed.size() - typed.size() : 1, ' ') + typed;
}

// After the refusal's line: the record the codeword was read from, its line and field, and
// `why` it names no parameter, with what to give instead.
void WriteCodewordCause(float codeword, const CodewordSource* source, std::string_view why) {
  if (source == nullptr) return;
  const std::string typed = TypedRecordValue(source->record.line.View(), source->field - 1, codeword, false);
  WriteStopRecordLine(source->record, "the codeword " + typed + " (field " + std::to_string(source->field) + ") " +
                                          std::string(why));
}

}  // namespace

bool CodewordBelowTen(float codeword) {
  // -1 counts as below ten: only +1 exactly has a meaning of its own, and DecodeCodeword refuses
  // -1 as N = 0.
  return codeword != 0.0f && codeword != 1.0f && std::fabs(codeword) < 10.0f;
}

int RefuseCodeword(float codeword, const float* slot) {
  const CodewordSource* source = FindCodewordSource(slot);
  ConsoleFields("A,A,A", {" Codeword", ShownCodeword(codeword, source), " names no parameter"});
  WriteCodewordCause(codeword, source,
                     "names no parameter; give 0 for a fixed value, or ten times a parameter number from 1 to 400 "
                     "plus its factor (11: parameter 1, factor 1)");
  return 1;
}

int DecodeCodeword(float codeword, SlotFamily family, float& coefficient, int& index, const float* slot) {
  coefficient = 0.0f;
  index = 0;
  if (codeword == 0.0f) return 0;
  if (codeword == 1.0f) {
    index = NewLsIndex();
    if (index == 0) return 1;
    coefficient = 1.0f;
    return 0;
  }
  const float magnitude = std::fabs(codeword);
  const float tens = magnitude / 10.0f;
  // A codeword too large for any parameter number is refused before it is converted.
  if (!(tens < 1.0e6f)) return RefuseCodeword(codeword, slot);
  // The guard above is written as a negated "less than" so that a NaN fails it too and never
  // reaches this conversion.
  const int n = static_cast<int>(tens);
  // For -121.5, n is 12 and c is 121.5 - 120 = 1.5, which the next line turns into -1.5.
  float c = magnitude - 10.0f * static_cast<float>(n);
  if (codeword < 0.0f) c = -c;
  if (n >= 1 && n <= kMaxLsParameters) {
    // An entry of 0 means the number has not been met yet. If 121 comes first and gets index 3, a
    // later 120.5 finds 3 here and shares it with coefficient 0.5.
    int& mapped = g_refinable_parameters.param_map[static_cast<std::size_t>(n)];
    if (mapped == 0) {
      mapped = NewLsIndex();
      if (mapped == 0) return 1;
    }
    coefficient = c;
    index = mapped;
    return 0;
  }
  // Must come before the two range tests below, which would otherwise refuse or couple a global
  // value.
  if (n > kMaxLsParameters && family == SlotFamily::kGlobal) return 0;
  if (n > kMaxLsParameters && n < kFirstCouplingNumber) {
    // Past the parameter numbers the engine holds: the run stops, nothing is refined.
    const CodewordSource* source = FindCodewordSource(slot);
    ConsoleFields("A,A,A,I4,A", {" Codeword", ShownCodeword(codeword, source), " names parameter", n,
                                 ": at most 400 parameters are numbered"});
    WriteCodewordCause(codeword, source,
                       "names parameter " + std::to_string(n) +
                           ", beyond the 400 a run numbers; give a parameter number from 1 to 400, or from 501 to 900 "
                           "to tie the value");
    return 1;
  }
  // 5051 gives index 505 and coefficient 1, a tie to user parameter 5; the index is still a
  // coupling number, not a least-squares index.
  if (n >= kFirstCouplingNumber && n <= kLastCouplingNumber) {
    coefficient = c;
    index = n;
    return 0;
  }
  return RefuseCodeword(codeword, slot);
}

RelaxationClass GlobalSlotClass(int slot) {
  return slot >= kGlobalSOverL ? RelaxationClass::kProfile : RelaxationClass::kOther;
}

RelaxationClass PhaseSlotClass(int slot) {
  // The range test relies on the metric slots being numbered consecutively, as does
  // PhaseSlotLimitChecked.
  if (slot == kPhaseScale || (slot >= kPhaseG11 && slot <= kPhaseG12)) return RelaxationClass::kOther;
  if (slot == kPhaseOverallB) return RelaxationClass::kThermal;
  return RelaxationClass::kProfile;
}

RelaxationClass AtomSlotClass(int slot) {
  return (slot <= kAtomZ || slot == kAtomOccupancy) ? RelaxationClass::kAtomic : RelaxationClass::kThermal;
}

float RelaxationFactor(const InputReaderState& state, RelaxationClass cls) {
  switch (cls) {
    case RelaxationClass::kAtomic:
      return state.relax_atomic;
    case RelaxationClass::kThermal:
      return state.relax_thermal;
    case RelaxationClass::kProfile:
      return state.relax_profile;
    case RelaxationClass::kOther:
      break;
  }
  return state.relax_other;
}

bool PhaseSlotLimitChecked(int slot) { return slot < kPhaseG11 || slot > kPhaseG12; }

void FinishDecodedValue(int index, float coefficient, float relaxation, bool limit_check, float& value) {
  // Fixed values (index 0) and coupling numbers leave here untouched.
  if (index < 1 || index > kMaxLsParameters) return;
  const auto i = static_cast<std::size_t>(index);
  // Kept per parameter, not per slot: where several slots share an index, the last one decoded
  // sets the factor.
  g_normal_equations.relaxation[i] = relaxation;
  if (!limit_check || g_refinable_parameters.limit_param[0] <= 0) return;
  float shift = g_normal_equations.rhs[i] * coefficient;
  ApplyParameterLimits(index, shift, g_normal_equations.rhs[i], value);
  value = value + shift;
}

int DecodeSlot(SlotFamily family, float relaxation, bool limit_check, float& value, float& coefficient, int& index) {
  // Decode a slot once only: on a second pass the coefficient would be read as a codeword, and a
  // coefficient of 1 would take a new index.
  const float codeword = coefficient;
  if (DecodeCodeword(codeword, family, coefficient, index) != 0) return 1;
  FinishDecodedValue(index, coefficient, relaxation, limit_check, value);
  return 0;
}

}  // namespace torval
