// The "Printing..." box shared by the printing of the notes and of the graphics window: a
// small modeless box with Cancel, shown while a job is drawn. Any command in it (Cancel,
// Enter, Escape) clears the continue-printing flag, which the printing code consults; the box
// never closes itself, the print command removes it.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

class QPrinter;

namespace torval {

constexpr int kPrintAbortDialog = 200;
constexpr int kPrintAbortText = 101;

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

  void accept() override;
  void reject() override;
  void done(int result) override;
};

// For the length of a print job: the "Printing..." box shown and the owner disabled, so the
// box is the one window that takes input; at the end the box goes and the owner is enabled.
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

// The file a print to PDF proposes: "<project> <view>.pdf" in the project's directory
// ("quartz pattern.pdf"), or "<view>.pdf" in the current directory while no project is open.
std::string PdfFileProposal(std::string_view view);
// Sets that proposal as the printer's file for the print dialog's "Print to File (PDF)"; a
// printer that was to print on a printer still does (the dialog's choice decides). The job
// keeps its name.
void ProposePdfFile(QPrinter& printer, std::string_view view);

}  // namespace torval
