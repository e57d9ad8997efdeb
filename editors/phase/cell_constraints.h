// Cell constraints of the Laue class: the angles that the class fixes (90 or 120 degrees,
// codeword 0), lengths made equal to a, and which cell fields stay editable.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "editors/phase/phase_dialog_ids.h"
#include "engine/run/input_refusals.h"
#include "records/fixed_text.h"

namespace torval {

// The cell fields as the phase dialog holds them: texts and enabled states, [k] for control id
// kCellFieldFirstId - 1 + k (k = 1..kCellFieldCount).
struct CellDialogFields {
  std::array<std::string, kCellFieldCount + 1> text{};
  std::array<bool, kCellFieldCount + 1> enabled{};
  std::string& Text(int id) { return text[static_cast<std::size_t>(id - kCellFieldFirstId + 1)]; }
  bool& Enabled(int id) { return enabled[static_cast<std::size_t>(id - kCellFieldFirstId + 1)]; }
};

// The code ApplyCellSymmetryConstraints takes for a symbol on rhombohedral axes (R 3 R, R -3 C R):
// a = b = c and alpha = beta = gamma.
constexpr int kRhombohedralAxesCode = 17;

// The constraint code of `symbol` as typed: its Laue code (1..16, lower case allowed), or
// kRhombohedralAxesCode when it names a group on rhombohedral axes.
int CellConstraintCode(const SymbolText& symbol);

// Applies the constraints of `laue_code` (1..16, from GetLaueClassFromSymbol) to the fields and
// to the angles and angle codewords of `phase` in PhaseTable. Lengths tied to a show a's text as
// it stands (and alpha's, for angles tied to alpha) and reach PhaseTable only when the dialog
// reads its fields.
void ApplyCellSymmetryConstraints(CellDialogFields& fields, int phase, int laue_code);

// The cell of `phase` in PhaseTable as the phase dialog's OK takes it when nothing was typed:
// every value and codeword shown whole, the constraints of the phase's space group applied
// (ApplyCellSymmetryConstraints), and each field whose text they changed read back, so that
// lengths tied to a take a's value and their codewords 0.
void ApplyCellSymmetryConstraintsUnedited(int phase);

// The refusals of the space group symbol and of the cell of `phase` in PhaseTable that a run
// refuses when it sets up the phase: a symbol the space group library does not read (with the
// reason it gives); a cell that describes no cell under the group (the run's own test,
// ConstrainCell), whose symbol reads. Empty when the run takes it.
std::string SymbolRefusal(int phase);
std::string CellRefusal(int phase);
// ReflectionReachLostBy on the working copy (ProjectFiles.work_file, its pattern placed in the
// project directory): the stop a run of it meets as it lists and assigns the reflections once
// `change` has changed its records, where the working copy as it stands meets none; kNone
// otherwise, and when it does not read.
ReflectionTrial WorkingCopyReachLostBy(const std::function<void(ReflectionReachRecords&)>& change, int phase_count = 0);
// The refusal of the phases in PhaseTable, with JobControl as it stands, with which a run of the
// working copy stops as it lists and assigns the reflections (a cell that needs indices beyond
// 127, too many reflections, no reflection, a phase of several without one), where the working
// copy as it stands runs on (ReflectionReachLostBy), named for `phase`, the phase edited. Empty
// when the run goes on, or the working copy's run stops there too.
std::string PhaseReachRefusal(int phase);

}  // namespace torval
