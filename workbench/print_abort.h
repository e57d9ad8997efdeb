// The "Printing..." box shared by the printing of the notes and of the graphics window: a
// small modeless box with Cancel, shown while a job is drawn; Cancel clears the
// continue-printing flag, which the printing code consults before it finishes the job.
#pragma once

#include <QDialog>

namespace torval {

class PrintAbortBox;

struct PrintAbortState {
  int continue_printing = 1;
  PrintAbortBox* abort_dialog = nullptr;  // the open "Printing..." box
};
extern PrintAbortState g_print_abort_state;

class PrintAbortBox : public QDialog {
  Q_OBJECT

 public:
  // Opens the box over `owner` (the owner stays enabled) and sets the continue flag.
  explicit PrintAbortBox(QWidget* owner);
  ~PrintAbortBox() override;
};

}  // namespace torval
