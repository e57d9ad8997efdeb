// Answers for tests: every modal dialog, message box and file dialog of the workbench is opened
// through the helpers of modal_dialogs.h and file_dialogs.h, so that tests can answer it. A test
// installs answerers (AnswererScope) and queues answers; each helper hands the next queued
// answer the live dialog (RunModalDialog), the box's caption and text (ShowWarningBox,
// AskOkCancel, AskYesNoCancel) or the file dialog's title, filter and proposed name. While an
// AnswererScope lives, a dialog without a queued answer is cancelled and counted, so that no
// test waits for a person.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QDialog;

namespace torval {

// Gets the live, shown dialog; fills its fields and presses a button through the widgets a
// user would use (QTest::keyClicks, QTest::mouseClick), or calls done(). A dialog still open
// when the answer returns is cancelled (reject()).
using DialogAnswer = std::function<void(QDialog& dialog)>;

enum class MessageBoxKind { kWarning, kOkCancel, kYesNoCancel, kYesNo };
struct MessageBoxRequest {
  MessageBoxKind kind;
  std::string caption;  // as shown (a warning or OK/Cancel box's cut to 79 characters)
  std::string text;     // as shown: whole, however long
  int default_answer = 1;  // the answer of the default button, the one Enter presses
};
// Returns 1 for OK, 0 for Cancel; for a Yes/No/Cancel or Yes/No box 1 Yes, 2 No, 0 Cancel.
using MessageBoxAnswer = std::function<int(const MessageBoxRequest& request)>;

struct FileDialogRequest {
  bool open;             // open dialog, or save dialog
  std::string title;     // the dialog's title
  std::string filter;    // Qt filter text: "Project File (*.rec);;All Files (*)"
  std::string proposed;  // the directory or file the dialog starts with
};
// Returns the chosen path, or an empty text for Cancel.
using FileDialogAnswer = std::function<std::string(const FileDialogRequest& request)>;

// Installs answering for its lifetime; answers are taken first queued, first used.
class AnswererScope {
 public:
  AnswererScope();
  ~AnswererScope();
  AnswererScope(const AnswererScope&) = delete;
  AnswererScope& operator=(const AnswererScope&) = delete;

  void QueueDialog(DialogAnswer answer);
  void QueueMessageBox(MessageBoxAnswer answer);
  void QueueFileDialog(FileDialogAnswer answer);
  // Shorthands: a message box answered with OK (1) or Cancel (0); a file dialog answered with
  // `path` (empty: Cancel).
  void QueueMessageBoxAnswer(int result);
  void QueueFileAnswer(std::string path);
  // A message box answered as Enter answers it: with its default button.
  void QueueMessageBoxDefault();

  // What was asked, in order, for checks: "box: <caption>: <text>", "dialog: <objectName>",
  // "file: <title> [<filter>]".
  const std::vector<std::string>& Asked() const;
  // Dialogs, boxes and file dialogs that came without a queued answer (each was cancelled).
  int Unanswered() const;
  // Answers queued but never used.
  int Unused() const;
};

// ---------------------------------------------------------------------------------------
// For the helpers that open dialogs, boxes and file dialogs

// Whether an AnswererScope is installed.
bool AnswerersInstalled();
// While answerers are installed: notes the dialog as asked and takes its queued answer into
// `answer`; left empty (and counted as unanswered) when none is queued.
void TakeDialogAnswer(const QDialog& dialog, DialogAnswer& answer);
// While answerers are installed: notes the box as asked and returns its queued answer, or −1
// (counted as unanswered) when none is queued.
int QueuedBoxAnswer(const MessageBoxRequest& request);
// While answerers are installed: notes the file dialog as asked and returns its queued answer,
// or an empty text (counted as unanswered) when none is queued.
std::string QueuedFileAnswer(const FileDialogRequest& request);

}  // namespace torval
