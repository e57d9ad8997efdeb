// "Edit parameters and codewords" (dialog 2426): one phase of the project with every value and
// codeword, the space-group field with the cell constraints of its class, volume and density,
// the phase's atom list with its commands, and OK, the three run buttons and Cancel.
#pragma once

#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "editors/phase/cell_constraints.h"
#include "editors/phase/phase_dialog_ids.h"
#include "editors/phase/qt/dialog_parts.h"
#include "records/fixed_text.h"
#include "project/project.h"

class QListWidget;

namespace torval {

// Works on PhaseTable, AtomList and RestraintList for EditorRequests.current_phase and leaves
// 0 (Cancel), 1 (OK) or 2 (a run button, with JobControl.job_code set) in
// EditorRequests.dialog_result.
class PhaseDialog : public QDialog {
 public:
  explicit PhaseDialog(QWidget* parent = nullptr);

  void done(int result) override;

 private:
  void Build();
  void ShowPhase();
  void OnSymbolChanged();
  void ApplyConstraints(const SymbolText& symbol);
  void RebuildAtomList(int select_row);
  int SelectedRow() const;
  void StoreSymbolAndCell();
  // Stores the fields into PhaseTable; a number field refused is named in the result (`offer`
  // getting what that refusal offers), and then no number is stored.
  std::string ReadFields(RefusalOffer& offer);
  void Finish(int result, int run_job);
  // The refusal of the cell that the cell value `offer` (what a refusal of a field offers) holds in
  // place of one typed makes under the phase's group (CellRefusal), or with the reflections a run
  // of the working copy lists (PhaseReachRefusal: a cell edge that needs indices beyond the
  // limits); empty where the run takes it, and for no cell value offered.
  std::string OfferedCellRefusal(const RefusalOffer& offer) const;
  // Atom commands.
  void EditAtom();
  void AddAtom();
  void MoveAtoms();
  void DeleteAtoms();
  void ChangeOrigin();
  void SetupRestraints();

  int phase_ = 1;
  KeptFields kept_;
  // True while the constructor fills the fields: the symbol is shown before the cell, and its
  // constraints wait until the cell is shown.
  bool opening_ = true;
  // The cell fields as they were when editing the symbol began (texts, enabled) and the
  // table's angles then; empty while no edit of the symbol is going on.
  bool have_cell_snapshot_ = false;
  CellDialogFields cell_snapshot_;
  Reals1<6> table_cell_snapshot_{};
  Reals1<6> table_cell_cw_snapshot_{};
  // The texts of the value and codeword fields as the dialog opened, by id: a record that did not
  // read is kept as it stands while none of its fields differs from them.
  std::map<int, QString> opened_texts_;
  void KeepUntypedUnreadRecords();
  SymbolText symbol_read_;
  Reals1<6> cell_read_{};
  QListWidget* atoms_ = nullptr;
};

}  // namespace torval
