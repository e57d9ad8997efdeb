#include "editors/phase/origin_change.h"

#include <cstddef>

#include "editors/phase/dialog_fields.h"
#include "editors/phase/phase_atoms.h"

namespace torval {

OriginShift g_origin_shift;

void ResetOriginShift() { g_origin_shift = OriginShift{}; }

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::array<std::string, 4> OriginShiftFieldTexts() {
  std::array<std::string, 4> fields{};
  for (int i = 1; i <= 3; ++i) fields[U(i)] = DialogRealText(g_origin_shift.origin_shift[U(i)], 6);
  return fields;
}

void AcceptOriginShiftFields(const std::array<std::string, 4>& fields) {
  for (int i = 1; i <= 3; ++i) g_origin_shift.origin_shift[U(i)] = ReadDialogReal(fields[U(i)], 0.0f);
  g_editor_requests.dialog_result = kDialogOk;
}

void CancelOriginShiftDialog() { g_editor_requests.dialog_result = kDialogCancel; }

bool ShiftPhaseOrigin(int phase, const Reals1<3>& shift) {
  int first = 0;
  int count = 0;
  if (!PhaseAtomRange(phase, first, count)) return false;
  for (int j = first; j < first + count; ++j) {
    auto& p = g_atom_list.params[U(j)];
    for (int i = 1; i <= 3; ++i) p[U(i)] += shift[U(i)];
  }
  return true;
}

void ApplyConfirmedOriginShift() {
  if (g_editor_requests.dialog_result != kDialogOk) return;
  ShiftPhaseOrigin(g_editor_requests.current_phase, g_origin_shift.origin_shift);
}

}  // namespace torval
