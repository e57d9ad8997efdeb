/*
 * Carries an origin shift from the dialog's three texts to the atoms of a phase.
 * AcceptOriginShiftFields stores the shift in g_origin_shift and marks the dialog confirmed, and
 * ApplyConfirmedOriginShift adds it only while that mark stands.
 */
#include "editors/phase/origin_change.h"

#include <array>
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

std::string AcceptOriginShiftFields(const std::array<std::string, 4>& fields) {
  static constexpr std::array<const char*, 4> kLabels{"", "x", "y", "z"};
  // Reading into a local first means that a bad z leaves the stored shift and the dialog result as
  // they were.
  Reals1<3> shift{};
  for (int i = 1; i <= 3; ++i) {
    std::string problem = ReadFieldReal(fields[U(i)], kLabels[U(i)], shift[U(i)]);
    if (!problem.empty()) return problem;
  }
  g_origin_shift.origin_shift = shift;
  g_editor_requests.dialog_result = kDialogOk;
  return {};
}

void CancelOriginShiftDialog() { g_editor_requests.dialog_result = kDialogCancel; }

bool ShiftPhaseOrigin(int phase, const Reals1<3>& shift) {
  int first = 0;
  int count = 0;
  // The range is checked before any atom moves, so a failure changes nothing.
  if (!PhaseAtomRange(phase, first, count)) return false;
  for (int j = first; j < first + count; ++j) {
    auto& p = g_atom_list.params[U(j)];
    for (int i = 1; i <= 3; ++i) p[U(i)] += shift[U(i)];
  }
  return true;
}

void ApplyConfirmedOriginShift() {
  // Each call adds the shift again, so it belongs once after each confirmed dialog.
  if (g_editor_requests.dialog_result != kDialogOk) return;
  ShiftPhaseOrigin(g_editor_requests.current_phase, g_origin_shift.origin_shift);
}

}  // namespace torval
