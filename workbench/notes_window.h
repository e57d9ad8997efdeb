// The notes window: the workbench's console. Status lines, engine and tool output are appended
// at its end; a console read waits for a line typed on its last line and ended with Enter.
//
// The text holds at most kNotesCapacity characters; when appending would pass that, the
// oldest lines go, so that output never stops.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

#include "console/console.h"

namespace torval {

constexpr int kNotesCapacity = 262144;  // characters, line ends counted as one
constexpr int kNotesPasteLimit = 1024;  // characters taken from the clipboard by one paste

// Console input state shared by the notes window and the console read.
struct ConsoleInput {
  int awaiting_input = 0;  // 1 while a console read waits for a line
  int input_column = 0;    // column on the last line after the last console output
};
extern ConsoleInput g_console_input;

class NotesWindow : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NotesWindow(QWidget* parent = nullptr);

  // Appends console text (Latin-1 bytes): "\n", "\r\n" and a lone "\r" end a line, a Tab lays
  // blanks up to the next multiple of 8 columns; then input_column := the end column.
  void AppendConsoleText(std::string_view text);

  // Lines held and the text of line n (1-based, Latin-1).
  int LineCount() const;
  std::string Line(int n) const;
  // Characters held (line ends count one each).
  int CharacterCount() const;

  // The selected span (always within one line), as Latin-1 bytes; empty when none.
  std::string SelectedText() const;
  // Removes the selected span; the lines after it keep their contents.
  void DeleteSelection();
  // Pastes the clipboard's text (at most kNotesPasteLimit characters) as insertFromMimeData.
  void PasteClipboard();

 signals:
  // A line typed by the user was ended with Enter; `line` is its whole text.
  void lineEntered(const QString& line);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Pasted text (middle button, drag) goes to the end of the last line; its line ends end
  // lines as Enter does.
  // A Tab becomes blanks up to the next multiple of 8 columns; characters outside Latin-1 become
  // '?'; only the first kNotesPasteLimit characters are taken.
  void insertFromMimeData(const QMimeData* source) override;
  // A double click selects the word (a run of non-blanks) at the mouse on its line.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void DropOldestLines();
  // Keeps a selection within the line where it began, and sets the Edit items to match.
  void KeepSelectionOnOneLine();
  // Moves the caret to the end of the last line unless it stands on that line.
  void CaretToLastLine();
  // Enter: the last line is ended wherever the caret stands on it.
  void EndTypedLine();
};

// The console channel of the workbench: writes go to the notes window, reads wait there, and
// the pump lets window events through. Before the notes window exists, writes are kept and
// appear once it does.
class NotesConsole final : public ConsoleChannel {
 public:
  void Write(std::string_view text) override;
  int ReadLine(char* buffer, int capacity) override;
  void Pump() override;
  void WaitQuit() override;

  // Hands the text kept so far to the notes window (called when it is made).
  void FlushPending();

 private:
  std::string pending_;
};

// The one NotesConsole of the program, installed with InstallConsoleChannel at start-up.
NotesConsole& WorkbenchConsole();

}  // namespace torval
