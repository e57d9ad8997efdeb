// The "Printing..." box shown while a print job runs: any command in it (Cancel, Enter,
// Escape) asks the job to stop; the box never closes itself, the print command removes it.
// Shared by every print command of the workbench.
#pragma once

#include <QDialog>

namespace torval {

constexpr int kPrintAbortDialog = 200;
constexpr int kPrintAbortText = 101;

struct PrintAbortState {
  int continue_printing = 1;  // 1 while the job may go on; 0 after a command in the box
};
extern PrintAbortState g_print_abort_state;

class PrintAbortBox final : public QDialog {
  Q_OBJECT

 public:
  explicit PrintAbortBox(QWidget* owner);

  void accept() override;
  void reject() override;
  void done(int result) override;
};

// For the length of a print job: continue_printing := 1, the "Printing..." box shown (modeless)
// and the owner disabled; at the end the box goes and the owner is enabled again.
class PrintJobScope {
 public:
  explicit PrintJobScope(QWidget* owner);
  ~PrintJobScope();
  PrintJobScope(const PrintJobScope&) = delete;
  PrintJobScope& operator=(const PrintJobScope&) = delete;

  // Lets window events through (the box's Cancel among them); false once the user cancelled.
  bool KeepGoing();

 private:
  QWidget* owner_;
  PrintAbortBox* box_;
};

}  // namespace torval
