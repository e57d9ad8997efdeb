// The helpers that dialogs and commands share: message boxes, modal dialogs, dialog fields,
// list boxes, status-bar parts, file dialogs and starting an external program.
//
// Every modal dialog, message box and file dialog of the workbench is opened through one of
// these helpers, so that tests can answer it: a test installs answerers (AnswererScope) and
// queues answers; each helper hands the next queued answer the live dialog (RunModalDialog),
// the box's caption and text (ShowWarningBox, AskOkCancel) or the file dialog's title, filter
// and proposed name (ShowFileDialog and the Ask…FileName helpers). While an AnswererScope
// lives, a dialog without a queued answer is cancelled and counted, so that no test waits for
// a person.
//
// Dialog controls are found by their object name: name each control DialogItemName(id)
// ("id_<id>"); a name of the form "id_<dialog>_<id>" is found as well.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"

class QDialog;
class QLineEdit;
class QMargins;
class QString;
class QWidget;

namespace torval {

// ---------------------------------------------------------------------------------------
// Answerers for tests

// Gets the live, shown dialog; fills its fields and presses a button through the widgets a
// user would use (QTest::keyClicks, QTest::mouseClick), or calls done(). A dialog still open
// when the answer returns is cancelled (reject()).
using DialogAnswer = std::function<void(QDialog& dialog)>;

enum class MessageBoxKind { kWarning, kOkCancel, kYesNoCancel, kYesNo };
struct MessageBoxRequest {
  MessageBoxKind kind;
  std::string caption;  // as shown (cut to 79 characters)
  std::string text;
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
// Dialogs and message boxes

// Runs `dialog` modally (owned by the frame unless it has a parent) and returns its result
// code: QDialog::Accepted (1), QDialog::Rejected (0) or the code given to done().
int RunModalDialog(QDialog& dialog);

// The default button of a question box, the one Enter presses: Yes (OK), or No (Cancel) for a
// question whose Yes replaces a file the user may have edited.
enum class BoxDefault { kYes, kNo };

// A warning box with one OK button. Caption and text are cut to their first 79 characters and
// their trailing blanks removed. Returns 1.
int ShowWarningBox(std::string_view caption, std::string_view text);
// A question box with OK and Cancel; 1 for OK, 0 for Cancel or a closed box.
int AskOkCancel(std::string_view caption, std::string_view text, BoxDefault default_button = BoxDefault::kYes);

// Moves `window`, keeping its size, to the centre of `parent` (the screen when nullptr):
// left = reference left + (reference width − w) / 2, top likewise, divisions truncated; a
// window then moved, as far as it fits, into the available area of the screen under that
// centre. For a window, w × h and the reference are its frame and its parent's frame, the
// window manager's decorations included. A window not shown yet is placed when it is next
// shown, once its layout has given it its size (so a dialog calls this in its constructor); a
// shown window is placed at once. Until the window manager has framed the window, its
// decorations are taken to be those of its parent's window; should they turn out otherwise,
// the window is centred again once it is framed.
void CenterWindow(QWidget* window, QWidget* parent);

// The window manager's decorations around the top-level `window` (title bar and borders), once
// the window system knows them for certain: when the window is shown on the screen. Before
// that a window may report the frame of a window manager that has not yet framed it. Returns
// false, leaving `decorations` as it is, while they are not known.
bool KnownDecorations(const QWidget& window, QMargins& decorations);

// The decorations to take for `window`: its own once known (KnownDecorations), until then those
// of the window `owner` belongs to, or of the frame window when `owner` is nullptr (the same
// window manager frames them alike), or none while neither is framed.
QMargins ExpectedDecorations(const QWidget& window, const QWidget* owner);

// ---------------------------------------------------------------------------------------
// Dialog fields (by control id; see DialogItemName)

QString DialogItemName(int id);
// The control of `id` in `dialog`, or nullptr.
QWidget* FindDialogItem(QWidget* dialog, int id);

// Enables (flag ≠ 0) or disables the controls first..last.
void EnableDialogItems(QWidget* dialog, int first, int last, int flag);
// values[k] := 1.0 when the k-th button first..last is checked (or partly checked), else 0.0;
// last − first + 1 values are written.
void GetCheckStates(QWidget* dialog, int first, int last, float* values);
// The field read leniently (ReadDialogReal): `old_value` when it is not a number, 0 when empty.
float GetDialogReal(QWidget* dialog, int id, float old_value);
// The field's text, at most min(maximum, 79) characters, trailing blanks and control
// characters removed, blank-padded into `text`; returns its length.
int GetDialogText(QWidget* dialog, int id, std::span<char> text, int maximum);
template <int N>
int GetDialogText(QWidget* dialog, int id, FixedText<N>& text, int maximum = N) {
  return GetDialogText(dialog, id, text.Span(), maximum);
}
// The width a line edit needs to show a number of `characters` characters (digits, sign,
// point, exponent) whole in its font, with its frame and margins.
int NumberFieldWidth(const QLineEdit* edit, int characters);
// Sets the line edit's text and shows it from its first character (unless the user is typing
// in it).
void ShowFieldText(QLineEdit* edit, const QString& text);

// Sets the field to the text without trailing blanks (at most 80 characters); returns the
// length shown.
int SetDialogText(QWidget* dialog, int id, std::string_view text);
// Sets the field to the value with `decimals` decimals and no superfluous zeros
// (DialogNumberText); returns the length shown.
int SetDialogReal(QWidget* dialog, int id, float value, int decimals);
// Adds the text (trailing blanks removed) to the list box `id` (a QListWidget; sorted when its
// sorting is on); returns the new entry's index, or −1.
int AddListBoxString(QWidget* dialog, int id, std::string_view text);

// ---------------------------------------------------------------------------------------
// Status bar and progress bar of the frame

constexpr int kStatusNoBorder = 2;
constexpr int kStatusRaised = 3;
constexpr int kStatusSunken = 1;
// Sets the text (trailing blanks removed) of status-bar part `part` (1–8) in the style given
// (2 no border, 3 raised, otherwise sunken). Returns 1, or 0 without a frame or for a bad part.
int SetStatusBarText(int part, int style, std::string_view text);
// The text of part 1–8 (empty without a frame).
std::string StatusBarText(int part);
// The progress bar (range 0–20): one step on, or back to 0.
void StepProgressBar();
void ResetProgressBar();
int ProgressBarValue();

// ---------------------------------------------------------------------------------------
// File dialogs (none changes the current directory)

// The one place a file dialog is shown. `file` holds the proposed name on entry and receives
// the chosen full path; `file_title` the name without directory. Returns 1 when a file was
// chosen, 0 when cancelled or when the chosen path does not fit the path width (with a status
// line).
int ShowFileDialog(bool open, PathText& file, PathText& file_title, std::string_view filter,
                   std::string_view title);
// Open dialog in `directory` for names with `extension` ("rec"), offering `description`
// ("Project File (*.rec)") and all files. Chosen: `file_name` := the name without directory,
// `directory` := the chosen file's directory with its final '/'; returns 1. Cancelled:
// `file_name` blank, `directory` unchanged; returns 0.
int AskOpenFileName(PathText& directory, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name);
// Save dialog proposing `path`; chosen: `file_name` := the name, `path` := its directory with
// its final '/'; cancelled: `file_name` blank, `path` unchanged.
int AskSaveFileName(PathText& path, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name);

// ---------------------------------------------------------------------------------------
// External programs

// Starts `program` (a name looked up in PATH, or a path) with `arguments`, no shell involved,
// and waits for it to end while the windows repaint (user input waits). Returns its exit
// code; −1 when it cannot be started (status line "Cannot start <program>") or crashed.
int RunAndWait(std::string_view program, const std::vector<std::string>& arguments);

// `file` (a name from the project: a backslash read as '/', trailing blanks removed) as an
// absolute path: a relative name is joined to the current directory (the project's), so that
// no program reads it as an option.
std::string AbsoluteFilePath(std::string_view file);
// Shows `file` in `program` (the settings' editor or viewer): the program gets the file's
// absolute path (AbsoluteFilePath) as its one argument and is waited for as by RunAndWait.
// When it cannot be started the status line "Cannot start <program>; the file is <path>" names
// the file, so that the user can open it another way; when it ends with a code other than 0
// (−1: crashed), "<program> ended with code <code>; the file is <path>". Returns as RunAndWait.
int ShowFileInProgram(std::string_view program, std::string_view file);

// ---------------------------------------------------------------------------------------
// A question with three answers, and a box for the name of a file to be made

constexpr int kAnswerCancel = 0;
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
// A question box with Yes, No and Cancel; the caption and the text are shown whole. Returns
// kAnswerYes, kAnswerNo, or kAnswerCancel (also for a closed box).
int AskYesNoCancel(std::string_view caption, std::string_view text, BoxDefault default_button = BoxDefault::kYes);
// A question box with Yes and No, shown whole; kAnswerYes, or kAnswerNo (also for a closed box).
int AskYesNo(std::string_view caption, std::string_view text, BoxDefault default_button);

// A save-style box for a file that is to be made: it accepts a name that does not exist yet
// and does not itself ask about an existing file (the caller does). As AskSaveFileName
// otherwise: chosen, `file_name` := the name and `path` := its directory with its final '/',
// returns 1; cancelled, returns 0 with `path` unchanged.
int AskNewFileName(PathText& path, std::string_view description, std::string_view extension,
                   std::string_view title, PathText& file_name);

}  // namespace torval
