// Codewords: the real number beside every refinable value that says whether the value is
// fixed, refined on its own, refined together with other values, or tied to another parameter.
//
// The rule for a codeword c:
//   c = 0          fixed; coefficient 0, index 0.
//   c = 1 exactly  a least-squares parameter of its own (a new index, not entered in the map
//                  of user parameter numbers); coefficient 1.
//   otherwise      N = trunc(|c| / 10), coefficient = (|c| − 10N) with the sign of c;
//                  N 1–400: the index given to user parameter N (a new one where N is first
//                  met); N 501–900 on a phase or atom value: the value is tied to user
//                  parameter N − 500, index N (a coupling number); N above 400 on a global
//                  value: fixed, coefficient and index 0. Any other N is refused.
#pragma once

#include "engine/run/input_reader.h"

namespace torval {

enum class SlotFamily { kGlobal, kPhase, kAtom };
enum class RelaxationClass { kAtomic, kThermal, kProfile, kOther };

constexpr int kFirstCouplingNumber = 501;
constexpr int kLastCouplingNumber = 900;

// Steps of the rule that give the coefficient and the index. Gives out least-squares indices
// through g_engine_controls.ls_param_count and g_refinable_parameters.param_map. Returns 0, or
// 1 after a console line when the codeword is refused (no user parameter, a phase or atom N
// from 401 to 500 or above 900, or a 401st least-squares index); coefficient and index are
// then 0. When `slot` (where the codeword was read, FindCodewordSource) is given and a record of
// the run filled it, the refusal shows the codeword as typed there and names that record, its
// line and field, and what to give instead.
int DecodeCodeword(float codeword, SlotFamily family, float& coefficient, int& index, const float* slot = nullptr);
// Whether a codeword names no parameter by its size: below 10 in magnitude, other than 0 and 1.
bool CodewordBelowTen(float codeword);
// The refusal of a codeword that names no parameter, as DecodeCodeword writes it (" Codeword
// -5.0000 names no parameter", then the record it was read into `slot` from). Returns 1.
int RefuseCodeword(float codeword, const float* slot);

// The class of each slot (1-based).
RelaxationClass GlobalSlotClass(int slot);
RelaxationClass PhaseSlotClass(int slot);
RelaxationClass AtomSlotClass(int slot);
// The relaxation factor of a class as RELX gave it.
float RelaxationFactor(const InputReaderState& state, RelaxationClass cls);
// Whether a phase slot takes part in the input-time limit check (all but the metric terms).
bool PhaseSlotLimitChecked(int slot);

// The steps after the index is final: for an index 1–400 the class's relaxation factor goes
// to g_normal_equations.relaxation, and, when `limit_check` is set and the run has limits, the
// value is tested against its parameter's limits with the input-time trial shift
// (g_normal_equations.rhs(index) × coefficient) and moved by the shift that comes back.
void FinishDecodedValue(int index, float coefficient, float relaxation, bool limit_check, float& value);

// The whole rule on one slot whose index needs no further adjustment: `coefficient` holds the
// codeword on entry and the coefficient on return; `index` receives the index. Returns 0 or 1
// as DecodeCodeword.
int DecodeSlot(SlotFamily family, float relaxation, bool limit_check, float& value, float& coefficient, int& index);

}  // namespace torval
