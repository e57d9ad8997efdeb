/*
 * Carries out the commands that act on the notes: clipboard, saving as text, printing and the
 * About box. RegisterNotesCommands binds them to their command ids, and from then on control
 * arrives through those handlers. The notes window is looked up afresh through Notes() at each use
 * and may be null, which the functions treat as nothing to do or as zero lines. Saving and
 * printing both read the window line by line, counting from 1, and leave out an empty last line.
 * The file's name lives in g_notes_file between saves.
 */
#include "workbench/notes_commands.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "project/status_line.h"
#include "records/file_ops.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_items.h"
#include "workbench/file_dialogs.h"
#include "workbench/graphics_window.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/notes_window.h"
#include "workbench/print_abort.h"

namespace torval {

// A blank path means the notes have no file yet, which makes SaveNotes ask for one.
NotesFile g_notes_file;

namespace {

constexpr const char* kBoxCaption = "TORVAL";
constexpr int kAboutDialog = 100;
constexpr int kMaxPrintPage = 32767;

NotesWindow* Notes() { return g_window_handles.notes_window; }

// The notes window's caption, on the window and on its MDI frame.
void SetNotesCaption(const QString& caption) {
  NotesWindow* notes = Notes();
  if (notes == nullptr) return;
  notes->setWindowTitle(caption);
  // Inside an MDI area the parent is the sub-window; with another parent, or none, the cast yields
  // null and only the widget's own title is set.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(notes->parentWidget())) sub->setWindowTitle(caption);
}

// Save dialog for the notes file, proposing the current name; `path` and `title` change only
// when a file was chosen. A name without extension gets ".txt".
bool AskNotesFileName(PathText& path, PathText& title) {
  PathText chosen = path;
  PathText chosen_title;
  if (ShowFileDialog(false, chosen, chosen_title, "Text Files (*.txt);;All Files (*)", "") == 0) return false;
  // The dot is sought in the title, not in the path: "notes" becomes "notes.txt", while "notes.v2"
  // stays as it is.
  if (chosen_title.Trimmed().find('.') == std::string_view::npos) {
    PathText with_extension;
    PathText title_with_extension;
    // Both extended names must fit their fixed-length texts before either is used, so path and
    // title cannot end up different.
    if (!with_extension.Assign(chosen.Str() + ".txt") || !title_with_extension.Assign(chosen_title.Str() + ".txt")) {
      LogStatus("File name too long: " + chosen.Str() + ".txt");
      return false;
    }
    chosen = with_extension;
    chosen_title = title_with_extension;
  }
  path = chosen;
  title = chosen_title;
  return true;
}

void PrintFailed() { ShowWarningBox(kBoxCaption, "Printing failed"); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Clipboard

int CopyNotesSelection() {
  if (Notes() == nullptr) return 0;
  const std::string text = Notes()->SelectedText();
  // With nothing selected the clipboard keeps its former content, and the 0 tells
  // CutNotesSelection to delete nothing.
  if (text.empty()) return 0;
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  SetMenuItemEnabled(kCmdPaste, true);
  return 1;
}

int CutNotesSelection() {
  const int copied = CopyNotesSelection();
  // Deletion follows only a successful copy, so the text is on the clipboard before it leaves the
  // window.
  if (copied == 1) DeleteNotesSelection();
  return copied;
}

void PasteIntoNotes() {
  if (Notes() != nullptr) Notes()->PasteClipboard();
}

void DeleteNotesSelection() {
  if (Notes() != nullptr) Notes()->DeleteSelection();
}

// ---------------------------------------------------------------------------------------
// Saving

void SaveNotes(bool ask) {
  // Save As asks even when a name is known. Cancelling returns before anything is written; a
  // chosen name and caption stay in force even if the write then fails.
  if (ask || g_notes_file.path.IsBlank()) {
    if (!AskNotesFileName(g_notes_file.path, g_notes_file.title)) return;
    SetNotesCaption(QString::fromLatin1(g_notes_file.title.Str()));
  }
  WriteNotesFile(NativePath(g_notes_file.path.Trimmed()));
}

int WriteNotesFile(const std::string& path) {
  // The text goes through the writer and counts as saved only after Commit; each failure shows its
  // own box, so SaveNotes can ignore the result.
  SafeFileWriter writer(path);
  if (!writer.Open()) {
    ShowWarningBox(kBoxCaption, "Cannot create file");
    return 0;
  }
  int lines = Notes() != nullptr ? Notes()->LineCount() : 0;
  // Just one empty line is dropped: five lines with an empty fifth are written as four. Without a
  // window the count is 0 and the file is written empty.
  if (lines > 0 && Notes()->Line(lines).empty()) --lines;  // the pending line is not written
  bool ok = true;
  for (int n = 1; n <= lines && ok; ++n) ok = writer.Write(Notes()->Line(n)) && writer.Write("\r\n");
  // After a failed write Commit is not tried, and Abandon gives up what was written so far.
  if (!ok || !writer.Commit()) {
    writer.Abandon();
    ShowWarningBox(kBoxCaption, "I/O error while writing file");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Printing

PrintLineRange NotesPrintRange(int line_count, int lines_per_page, int from_page, int to_page) {
  if (from_page <= 0) return {1, line_count};
  // The products are formed in long long because a large page number times the lines per page
  // could overflow an int.
  const long long first = static_cast<long long>(from_page - 1) * lines_per_page + 1;
  const long long last = std::min<long long>(static_cast<long long>(to_page) * lines_per_page, line_count);
  // A range past the end, such as page 4 in that example (151 > 120), becomes {1, 0}, over which
  // the print loop makes no pass.
  if (first > last) return {1, 0};
  return {static_cast<int>(first), static_cast<int>(last)};
}

PrintResult PrintNotesOn(QPrinter& printer, QWidget* owner) {
  // Copies are laid out here, each from a new page, so the device makes one of each page.
  const int copies = std::max(1, printer.copyCount());
  printer.setCopyCount(1);
  const bool page_range = printer.printRange() == QPrinter::PageRange;
  // Zeros for any choice but a page range make NotesPrintRange return all lines.
  const int from_page = page_range ? printer.fromPage() : 0;
  const int to_page = page_range ? printer.toPage() : 0;

  PrintJobScope job(owner);
  QPainter painter;
  if (!painter.begin(&printer)) {
    PrintFailed();
    return PrintResult::kFailed;
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  painter.setFont(font);
  // The metrics are taken for the printer, so that line heights are in the same device units as
  // the viewport; screen metrics would squeeze the lines together at printer resolution.
  const QFontMetrics metrics(font, &printer);
  const int line_height = std::max(1, metrics.lineSpacing());
  // At least one line per page is assumed, even if the page is lower than a line; with 0 the row
  // test below would ask for a new page before each line.
  const int lines_per_page = std::max(1, painter.viewport().height() / line_height);

  int line_count = Notes() != nullptr ? Notes()->LineCount() : 0;
  if (line_count > 0 && Notes()->Line(line_count).empty()) --line_count;  // the pending line
  const PrintLineRange range = NotesPrintRange(line_count, lines_per_page, from_page, to_page);

  bool failed = false;
  bool cancelled = false;
  for (int copy = 1; copy <= copies && !failed && !cancelled; ++copy) {
    // begin() has already opened the first page, so only later copies ask for one.
    if (copy > 1 && !printer.newPage()) failed = true;
    int row = 0;
    for (int line = range.first; line <= range.last && !failed && !cancelled; ++line) {
      if (row == lines_per_page) {
        if (!printer.newPage()) {
          failed = true;
          break;
        }
        row = 0;
      }
      const std::string text = Notes()->Line(line);
      // drawText takes the baseline, hence the ascent; without it the first row would lie above
      // the page's top edge.
      painter.drawText(0, row * line_height + metrics.ascent(),
                       QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
      ++row;
      cancelled = !job.KeepGoing();
    }
    // Asked once more after each copy, which also gives an empty range a chance to be cancelled.
    if (!cancelled && !job.KeepGoing()) cancelled = true;
  }
  if (failed || cancelled) {
    // The job is aborted while the painter is still active, since end() would otherwise complete
    // it. If both flags are set, failure decides the result.
    printer.abort();
    painter.end();
    // A file printed only in part is not left behind.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
      QFile::remove(printer.outputFileName());
    }
    if (failed) PrintFailed();
    return failed ? PrintResult::kFailed : PrintResult::kCancelled;
  }
  // The output is finished in end(), so an error can still appear here after every line was drawn.
  if (!painter.end() || printer.printerState() == QPrinter::Error) {
    PrintFailed();
    return PrintResult::kFailed;
  }
  return PrintResult::kPrinted;
}

void PrintNotes(QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  // These settings precede the dialog, which starts from them and stores the user's choices in the
  // same printer, where PrintNotesOn reads copies and page range.
  printer.setFromTo(1, 1);
  printer.setCopyCount(1);
  printer.setCollateCopies(true);
  printer.setDocName(QStringLiteral("TORVAL Notes"));
  ProposePdfFile(printer, "notes");
  QPrintDialog dialog(&printer, owner);
  dialog.setMinMax(1, kMaxPrintPage);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  if (RunModalDialog(dialog) != QDialog::Accepted) return;
  PrintNotesOn(printer, owner);
}

// ---------------------------------------------------------------------------------------
// About

int ShowAboutBox() {
  QDialog box(g_window_handles.frame);
  // The object name comes out as "dialog_100", which identifies the box independently of its
  // title.
  box.setObjectName(QStringLiteral("dialog_%1").arg(kAboutDialog));
  box.setWindowTitle(QStringLiteral("About TORVAL"));
  auto* layout = new QVBoxLayout(&box);
  for (const char* line : {"TORVAL", "Rietveld refinement framework", "", "Engine, workbench and tools:",
                           "the TORVAL developers", "Crystallographic data from the users' own files",
                           "Written in C++ with Qt 6", "Released for research and teaching"}) {
    auto* label = new QLabel(QString::fromLatin1(line), &box);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), &box);
  ok->setObjectName(DialogItemName(1));
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignCenter);
  QObject::connect(ok, &QPushButton::clicked, &box, [&box] { box.done(1); });
  const int result = RunModalDialog(box);
  return result == QDialog::Rejected ? 1 : result;  // closing the box ends it as OK does
}

// ---------------------------------------------------------------------------------------

void RegisterNotesCommands() {
  RegisterCommandHandler(kCmdSaveNotes, [] { SaveNotes(false); });
  RegisterCommandHandler(kCmdSaveNotesAs, [] { SaveNotes(true); });
  RegisterCommandHandler(kCmdPrint, [] {
    QMdiArea* area = g_window_handles.mdi_client;
    const QMdiSubWindow* top = area != nullptr ? area->activeSubWindow() : nullptr;
    // Graphics are printed only if the active sub-window holds the graphics window; with no active
    // sub-window the notes are printed. The null test keeps an empty sub-window from matching a
    // missing graphics window.
    if (top != nullptr && g_window_handles.graphics_window != nullptr &&
        top->widget() == g_window_handles.graphics_window) {
      PrintGraphics(g_window_handles.frame);
    } else {
      PrintNotes(g_window_handles.frame);
    }
  });
  RegisterCommandHandler(kCmdAbout, [] { ShowAboutBox(); });
  RegisterCommandHandler(kCmdCut, [] { CutNotesSelection(); });
  RegisterCommandHandler(kCmdCopy, [] { CopyNotesSelection(); });
  RegisterCommandHandler(kCmdPaste, [] { PasteIntoNotes(); });
  RegisterCommandHandler(kCmdDelete, [] { DeleteNotesSelection(); });
}

}  // namespace torval
