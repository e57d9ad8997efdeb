// The atom dialogs of the phase dialog: "Edit atomic parameters and codewords" (2320), "Add
// atomic parameters and codewords" (2490), "Delete atom(s)" (2360) and "Move / copy atom(s)"
// (2365). Each works on AtomList and PhaseTable of EditorRequests.current_phase and answers in
// its EditorRequests slot (1 when the atoms changed, else 0).
#pragma once

#include <QDialog>

#include "editors/phase/qt/dialog_parts.h"
#include "import/phase_records.h"
#include "project/project.h"

class QCheckBox;

namespace torval {

// The edit and add dialogs share one layout; the add dialog's ids are the edit dialog's + 170.
class AtomDialogBase : public QDialog {
 protected:
  AtomDialogBase(QWidget* parent, int base_id, bool add);
  int Id(int edit_id) const { return edit_id + offset_; }
  // The label field's stored part (its first four characters); false, with a message box
  // captioned `caption`, when it holds a comma or a control character.
  bool TakeLabel(const char* caption, LabelText& label);
  // Twelve beta fields greyed and zeroed (off) or enabled (on).
  void SetAnisotropic(bool on);

  int offset_ = 0;
  bool anisotropic_ = false;
  QCheckBox* box_ = nullptr;
  KeptFields kept_;
};

class EditAtomDialog : public AtomDialogBase {
 public:
  explicit EditAtomDialog(QWidget* parent = nullptr);
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AnalyseCoordinates();
  void Accept();

  int atom_ = 0;
  Reals1<3> saved_{};
  // The atom's values as the dialog opened: OK checks only the values typed since.
  AtomNumbers shown_{};
  std::array<bool, 4> held_{};
  bool accepted_ = false;
};

class AddAtomDialog : public AtomDialogBase {
 public:
  explicit AddAtomDialog(QWidget* parent = nullptr);

 private:
  void Store(bool insert);

  int add_request_ = -1;  // the selected atom's index, or -1
};

class DeleteAtomsDialog : public QDialog {
 public:
  explicit DeleteAtomsDialog(QWidget* parent = nullptr);
};

class MoveCopyAtomsDialog : public QDialog {
 public:
  explicit MoveCopyAtomsDialog(QWidget* parent = nullptr);

 private:
  void Apply(bool copy);
};

}  // namespace torval
