/*
 * Lets a print job be cancelled while it is being drawn. A PrintJobScope shows the box, disables
 * the owner and handles events whenever KeepGoing is called; a click on Cancel during that call
 * clears the shared flag, which the same call then returns as false. Each new box sets the flag
 * back to 1, so jobs must not overlap. The remaining functions propose the path for printing to
 * PDF.
 */
#include "workbench/print_abort.h"

#include <QCoreApplication>
#include <QLabel>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "project/project.h"
#include "workbench/dialog_items.h"
#include "workbench/external_programs.h"

namespace torval {

PrintAbortState g_print_abort_state;

PrintAbortBox::PrintAbortBox(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("dialog_%1").arg(kPrintAbortDialog));
  setWindowTitle(QStringLiteral("TORVAL"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Printing..."), this);
  text->setObjectName(DialogItemName(kPrintAbortText));
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(DialogItemName(1));
  cancel->setDefault(true);
  layout->addWidget(cancel, 0, Qt::AlignCenter);
  connect(cancel, &QPushButton::clicked, this, &PrintAbortBox::reject);
  g_print_abort_state.continue_printing = 1;
  g_print_abort_state.abort_dialog = this;
}

// The pointer is cleared only if it still names this box, so a newer box stays registered.
PrintAbortBox::~PrintAbortBox() {
  if (g_print_abort_state.abort_dialog == this) g_print_abort_state.abort_dialog = nullptr;
}

// None of the three calls QDialog's own version, so the box stays visible until its scope deletes
// it.
void PrintAbortBox::accept() { g_print_abort_state.continue_printing = 0; }
void PrintAbortBox::reject() { g_print_abort_state.continue_printing = 0; }
void PrintAbortBox::done(int) { g_print_abort_state.continue_printing = 0; }

PrintJobScope::PrintJobScope(QWidget* owner) : owner_(owner), box_(new PrintAbortBox(owner)) {
  box_->show();
  if (owner_ != nullptr) owner_->setEnabled(false);
  box_->setEnabled(true);  // a window of its own: it stays usable while its owner is disabled
  // Gives the box a chance to be painted before drawing occupies the thread.
  QCoreApplication::processEvents();
}

// The owner must outlive the scope: as the box's parent it would delete the box too.
PrintJobScope::~PrintJobScope() {
  delete box_;
  if (owner_ != nullptr) owner_->setEnabled(true);
}

bool PrintJobScope::KeepGoing() {
  QCoreApplication::processEvents();
  return g_print_abort_state.continue_printing != 0;
}

// With a project open but its base name blank, the result is the view's name alone, still in the
// project's directory.
std::string PdfFileProposal(std::string_view view) {
  const bool project_open = !g_project_files.project_file.IsBlank();
  const std::string_view base = project_open ? g_project_files.base_name.Trimmed() : std::string_view();
  std::string name = base.empty() ? std::string(view) : std::string(base) + " " + std::string(view);
  name += ".pdf";
  std::string directory = project_open ? g_project_files.project_dir.Str() : std::string();
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return AbsoluteFilePath(directory + name);
}

void ProposePdfFile(QPrinter& printer, std::string_view view) {
  const QPrinter::OutputFormat format = printer.outputFormat();
  const std::string path = PdfFileProposal(view);
  // The path is held as bytes in the file system's encoding, hence decodeName.
  printer.setOutputFileName(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
  // Naming a file turns the job into a PDF job; the dialog still starts on the printer.
  if (format != QPrinter::PdfFormat) printer.setOutputFormat(format);
}

}  // namespace torval
