/*
 * Shows console text in a plain text widget and turns lines typed on its last line into answers
 * for a blocking console read. NotesConsole::Write passes output to AppendConsoleText, which notes
 * in g_console_input the column where the output ended. NotesConsole::ReadLine then runs a local
 * event loop until EndTypedLine emits lineEntered, and takes the text from that column on as the
 * answer. Output, typing and pasting each finish with DropOldestLines, which holds the text to its
 * capacity. Text written before the window exists waits in NotesConsole until FlushPending is
 * called.
 */
#include "workbench/notes_window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <vector>

#include "workbench/main_window.h"
#include "workbench/menu_table.h"

namespace torval {

ConsoleInput g_console_input;

namespace {

constexpr int kTabWidth = 8;

// The key sequences of the shortcut table: the notes window leaves them to the frame.
const std::vector<QKeySequence>& FrameKeys() {
  // Built on the first call and kept, so a change to the shortcut table after that is not seen
  // here.
  static const std::vector<QKeySequence> keys = [] {
    std::vector<QKeySequence> list;
    for (const ShortcutEntry& entry : ShortcutTable()) {
      for (const char* text : {entry.keys, entry.second_keys}) {
        if (text != nullptr) list.emplace_back(QString::fromLatin1(text), QKeySequence::PortableText);
      }
    }
    return list;
  }();
  return keys;
}

bool IsFrameKey(const QKeyEvent& event) {
  // Key and modifiers are compared as one value: a shortcut pressed with an extra Shift is not a
  // frame key.
  const QKeySequence pressed(event.keyCombination());
  return std::find(FrameKeys().begin(), FrameKeys().end(), pressed) != FrameKeys().end();
}

// Adds one character as the notes lay it: a Tab as blanks up to the next multiple of 8
// columns, a character outside Latin-1 as '?'. `column` follows.
void LayCharacter(QString& out, char16_t c, int& column) {
  if (c == u'\t') {
    // The loop tests after the first blank because a Tab on a stop must still advance: column 5
    // gets 3 blanks, column 8 gets 8.
    do {
      out += QLatin1Char(' ');
      ++column;
    } while (column % kTabWidth != 0);
    return;
  }
  // This works on single UTF-16 units, so a character stored as a surrogate pair becomes two
  // question marks.
  out += c > 0xFF ? QChar(u'?') : QChar(c);
  ++column;
}

bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
      return true;
    default:
      return false;
  }
}

// The keys that edit the last line or move on it.
bool IsLineKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Insert:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
}

void EnableNotesEditMenu(bool enabled) {
  // Paste is missing from this list because it depends on the clipboard, not on the selection.
  for (const int id : {kCmdCut, kCmdCopy, kCmdDelete}) SetMenuItemEnabled(id, enabled);
}

}  // namespace

NotesWindow::NotesWindow(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // With undo on, the document would record each edit, console output included, and an undo could
  // bring back lines that were dropped.
  setUndoRedoEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setTabChangesFocus(false);
  // A caret one character wide shows as a block, which fits the fixed-width font set above.
  setCursorWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')));
  // A selection shows white on pure blue, whether the window has the keyboard or not.
  QPalette colours = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, QColor(0, 0, 255));
    colours.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
  }
  setPalette(colours);
  connect(this, &QPlainTextEdit::selectionChanged, this, &NotesWindow::KeepSelectionOnOneLine);
}

void NotesWindow::AppendConsoleText(std::string_view text) {
  // Output goes in through a cursor of its own, so the insertion does not depend on where the
  // user's caret stands.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  // Caret and scroll position are sampled before the insertion, because afterwards the old end is
  // no longer the end. Someone reading further up is then not pulled down by new output.
  const bool caret_at_end = textCursor().atEnd();
  QScrollBar* bar = verticalScrollBar();
  const bool view_at_end = bar->value() == bar->maximum();

  // Output clears a selection; the caret stays where it is.
  if (textCursor().hasSelection()) {
    QTextCursor caret = textCursor();
    caret.clearSelection();
    // Setting the cursor signals selectionChanged, which leads to KeepSelectionOnOneLine and so
    // disables Cut, Copy and Delete.
    setTextCursor(caret);
  }

  // Starts from the open last line, so that Tabs line up across calls: after an earlier "abc", a
  // leading Tab lays 5 blanks.
  int column = end.positionInBlock();
  QString chunk;
  chunk.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      chunk += QLatin1Char('\n');
      column = 0;
    } else {
      // Without the cast, a byte such as 0xE9 would be negative where char is signed, widen to
      // 0xFFE9 and be laid as '?'.
      LayCharacter(chunk, static_cast<unsigned char>(c), column);
    }
  }
  end.insertText(chunk);
  DropOldestLines();
  // Read after DropOldestLines, which can shorten the last line itself. A block's length counts
  // its line end, hence the 1: after "Name: " the column is 6.
  g_console_input.input_column = document()->lastBlock().length() - 1;
  if (caret_at_end) moveCursor(QTextCursor::End);
  if (view_at_end) bar->setValue(bar->maximum());
}

void NotesWindow::DropOldestLines() {
  const int excess = CharacterCount() - kNotesCapacity;
  if (excess <= 0) return;
  // Whole lines from the top, as many as needed; a single line longer than the whole buffer
  // keeps its last characters.
  QTextBlock block = document()->firstBlock();
  int removed = 0;
  // Lengths include the line end. With an excess of 10 and first lines of lengths 6 and 7, both go
  // and 13 characters are removed.
  while (removed < excess && block.isValid() && block != document()->lastBlock()) {
    removed += block.length();
    block = block.next();
  }
  // The last line was reached before enough was found, so the rest is cut from its front. With an
  // excess of 10 and one earlier line of length 4, the last line loses 6 characters.
  if (removed < excess) removed = excess;
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(removed, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

int NotesWindow::LineCount() const { return document()->blockCount(); }

std::string NotesWindow::Line(int n) const {
  // Blocks are numbered from 0. A number outside the text gives an invalid block, and the caller
  // gets an empty string.
  const QTextBlock block = document()->findBlockByNumber(n - 1);
  if (!block.isValid()) return {};
  return block.text().toLatin1().toStdString();
}

// Qt counts a closing separator even in an empty document; without the 1 taken off, an empty
// window would hold one character.
int NotesWindow::CharacterCount() const { return document()->characterCount() - 1; }

bool NotesWindow::event(QEvent* event) {
  // Qt asks with ShortcutOverride before it runs a shortcut. The base class would accept editing
  // keys such as Ctrl+C for itself and the frame's command would not run, so the event must not
  // reach it.
  if (event->type() == QEvent::ShortcutOverride && IsFrameKey(*static_cast<QKeyEvent*>(event))) {
    event->ignore();  // the frame's shortcut acts
    return true;
  }
  return QPlainTextEdit::event(event);
}

void NotesWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return;  // Tab is the interrupt, never text
  // The view keys scroll; the caret stays on its line.
  QScrollBar* bar = verticalScrollBar();
  switch (key) {
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    default: break;
  }
  // A modifier pressed on its own (the Ctrl of Ctrl+C) and a key held with Ctrl or Meta lay
  // nothing and leave the caret and the selection where they are: the frame's shortcuts (Copy,
  // Cut, Paste) act on the selection.
  if (IsModifierKey(key)) return;
  const bool control = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
  // The line keys pass even with Ctrl held and act as they do without it: Ctrl+Backspace deletes
  // one character.
  if (control && !IsLineKey(key)) return;
  // Everything else acts on the last line only.
  CaretToLastLine();
  // Must be taken after CaretToLastLine, since textCursor returns a copy that would keep the old
  // position.
  QTextCursor cursor = textCursor();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: EndTypedLine(); return;
    case Qt::Key_Left:
      // Stopping at the line start keeps the caret from stepping onto the line above, which is
      // closed to typing.
      if (!cursor.atBlockStart()) cursor.movePosition(QTextCursor::Left);
      setTextCursor(cursor);
      return;
    case Qt::Key_Right:
      if (!cursor.atBlockEnd()) cursor.movePosition(QTextCursor::Right);
      setTextCursor(cursor);
      return;
    case Qt::Key_Insert:  // opens a blank at the caret
      // A length of 1 is the line end alone, so an empty line gets no blank. The caret then steps
      // back to stand before the new blank.
      if (cursor.block().length() > 1) {
        cursor.insertText(QStringLiteral(" "));
        cursor.movePosition(QTextCursor::Left);
        setTextCursor(cursor);
        DropOldestLines();
      }
      return;
    case Qt::Key_Backspace:
      // At the line start a Backspace would join the last line to the one above. The widget's own
      // caret follows the deletion, so it needs no setting here.
      if (!cursor.atBlockStart()) cursor.deletePreviousChar();
      return;
    case Qt::Key_Delete:
      if (!cursor.atBlockEnd()) cursor.deleteChar();
      return;
    default: break;
  }
  // A character: one Latin-1 byte typed at the caret.
  if (control) return;
  const QString typed = event->text();
  if (typed.isEmpty()) return;
  QString laid;
  int column = cursor.positionInBlock();
  for (const QChar c : typed) {
    // One unsuitable character rejects the whole key text before anything is inserted. Here a
    // character above 0xFF is dropped, while a pasted one becomes '?'.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0xFF) return;
    LayCharacter(laid, c.unicode(), column);
  }
  cursor.insertText(laid);
  setTextCursor(cursor);
  ensureCursorVisible();
  DropOldestLines();
}

void NotesWindow::CaretToLastLine() {
  QTextCursor cursor = textCursor();
  // A caret already on the last line stays put, which allows typing in mid-line. A selection is
  // given up even on that line, so typed text is added at the end and does not replace it.
  if (!cursor.hasSelection() && cursor.block() == document()->lastBlock()) return;
  cursor.clearSelection();
  cursor.movePosition(QTextCursor::End);
  setTextCursor(cursor);
}

void NotesWindow::KeepSelectionOnOneLine() {
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) {
    const QTextBlock line = document()->findBlock(cursor.anchor());
    const int first = line.position();
    // The line end is left out of the range. For an anchor line at position 20 with length 11 the
    // range is 20 to 30, and a drag to 45 is pulled back to 30.
    const int last = first + line.length() - 1;
    if (cursor.position() < first || cursor.position() > last) {
      cursor.setPosition(std::clamp(cursor.position(), first, last), QTextCursor::KeepAnchor);
      setTextCursor(cursor);  // signals again, now within the line
      return;
    }
  }
  EnableNotesEditMenu(cursor.hasSelection());
}

std::string NotesWindow::SelectedText() const {
  // A selection across lines would contain Qt's paragraph separator, which Latin-1 cannot hold;
  // KeepSelectionOnOneLine rules that out.
  return textCursor().selectedText().toLatin1().toStdString();
}

void NotesWindow::DeleteSelection() {
  QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return;
  cursor.removeSelectedText();
  setTextCursor(cursor);
}

void NotesWindow::PasteClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data != nullptr) insertFromMimeData(data);
}

void NotesWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextCursor cursor = textCursor();
  cursor.clearSelection();
  // This gives the nearest line even for a click below the text, so the test against box.bottom()
  // is needed further down.
  const QTextBlock line = cursorForPosition(event->position().toPoint()).block();
  const QRectF box = blockBoundingGeometry(line).translated(contentOffset());
  const int char_width = fontMetrics().horizontalAdvance(QLatin1Char('x'));
  const qreal x = event->position().x() - box.left() - document()->documentMargin();
  // Dividing by one width is right only with a fixed-width font and no wrapping: at width 8, x =
  // 35 is column 4.
  const int column = x < 0 ? 0 : static_cast<int>(x / char_width);
  const QString text = line.text();
  if (line.isValid() && event->position().y() < box.bottom() && column <= text.size()) {
    // Grows from the column both ways up to a blank. In "abc def", column 5 selects "def", and
    // column 3, the blank itself, selects "abc" because the character before it belongs to a word.
    int start = column;
    while (start > 0 && text[start - 1] != QLatin1Char(' ')) --start;
    int end = column;
    while (end < text.size() && text[end] != QLatin1Char(' ')) ++end;
    cursor.setPosition(line.position() + start);
    cursor.setPosition(line.position() + end, QTextCursor::KeepAnchor);
  }
  setTextCursor(cursor);
  event->accept();
}

void NotesWindow::EndTypedLine() {
  // The text is saved first, because after insertBlock the last block is the new empty line.
  // Moving to the end before that keeps an Enter in mid-line from splitting the line.
  const QString line = document()->lastBlock().text();
  QTextCursor cursor = textCursor();
  cursor.clearSelection();
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  DropOldestLines();
  g_console_input.awaiting_input = 0;
  // Emitted last, when the text and the input state are settled. It is sent whether or not a read
  // waits; with no listener the line simply stays in the window.
  emit lineEntered(line);
}

void NotesWindow::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  // The limit applies before the split, so line ends use it up too, CR LF counting as two.
  const QString text = source->text().left(kNotesPasteLimit);
  // "\r\n" ends one line, as a lone "\r" or "\n" does: a line feed kept in the text would
  // be a character no saved file could show.
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    CaretToLastLine();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    int column = cursor.positionInBlock();
    QString laid;
    for (const QChar c : lines[i]) LayCharacter(laid, c.unicode(), column);
    cursor.insertText(laid);
    setTextCursor(cursor);
    // Only pieces followed by a line end are entered: "a\nb" enters "a" and leaves "b" open on the
    // last line for further typing.
    if (i + 1 < lines.size()) EndTypedLine();
  }
  DropOldestLines();
}

// ---------------------------------------------------------------------------------------

namespace {

// Console writes let events through (a repaint among them) at most 25 times a second.
using Clock = std::chrono::steady_clock;
constexpr auto kPumpInterval = std::chrono::milliseconds(40);
Clock::time_point g_last_pump{};

void ProcessEventsNow() {
  // The time is set before the events run, so a Write made by one of their handlers finds a fresh
  // time and does not start another round at once.
  g_last_pump = Clock::now();
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

void NotesConsole::Write(std::string_view text) {
  NotesWindow* notes = g_window_handles.notes_window;
  if (notes == nullptr) {
    pending_ += text;
    if (pending_.size() > static_cast<std::size_t>(kNotesCapacity)) {
      // The front is cut, so the latest kNotesCapacity bytes survive.
      pending_.erase(0, pending_.size() - static_cast<std::size_t>(kNotesCapacity));
    }
    return;
  }
  notes->AppendConsoleText(text);
  if (Clock::now() - g_last_pump >= kPumpInterval) ProcessEventsNow();
}

int NotesConsole::ReadLine(char* buffer, int capacity) {
  NotesWindow* notes = g_window_handles.notes_window;
  // With no window, or with the program closing, no line can be expected, so the read answers
  // empty at once and does not wait.
  if (notes == nullptr || g_main_loop_state.close_requested != 0) {
    g_console_input.input_column = 0;
    return StoreConsoleLine({}, buffer, capacity);
  }
  g_console_input.awaiting_input = 1;
  QString entered;
  bool got_line = false;
  {
    // The connections have the loop as receiver and end with it at the closing brace; the lambda
    // refers to locals and must not be called after that.
    QEventLoop loop;
    QObject::connect(notes, &NotesWindow::lineEntered, &loop, [&](const QString& line) {
      entered = line;
      got_line = true;
      loop.quit();
    });
    // Without this and the closing signal below, the read would wait for an Enter that can no
    // longer come.
    QObject::connect(notes, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (g_window_handles.frame != nullptr) {
      QObject::connect(g_window_handles.frame, &MainWindow::closing, &loop, &QEventLoop::quit);
    }
    loop.exec();
  }
  g_console_input.awaiting_input = 0;
  // Read after the loop, because output written during the wait moves the column.
  const int column = g_console_input.input_column;
  g_console_input.input_column = 0;
  // A read ended by closing the program answers with an empty line, whatever was typed.
  if (!got_line || g_main_loop_state.close_requested != 0) return StoreConsoleLine({}, buffer, capacity);
  const QByteArray line = entered.toLatin1();
  // The limit counts from the start of the line, prompt included. With capacity 80 and "Name: abc"
  // at column 6, the answer is "abc"; if the line became shorter than the column, it is empty.
  const int end = std::min(static_cast<int>(line.size()), capacity - 2);
  const std::string_view typed =
      column < end ? std::string_view(line.constData() + column, static_cast<std::size_t>(end - column))
                   : std::string_view();
  return StoreConsoleLine(typed, buffer, capacity);
}

void NotesConsole::Pump() { ProcessEventsNow(); }

void NotesConsole::WaitQuit() {
  // A second call, or one made while the main loop runs, returns at once, so the loop is not
  // nested. Without a visible frame there is nothing to close, and exec is not entered.
  if (g_main_loop_state.main_loop_running != 0) return;
  g_main_loop_state.main_loop_running = 1;
  if (g_window_handles.frame != nullptr && g_window_handles.frame->isVisible()) QCoreApplication::exec();
}

void NotesConsole::FlushPending() {
  if (g_window_handles.notes_window == nullptr || pending_.empty()) return;
  std::string text;
  // Emptied before the text is handed over, so the same text cannot be delivered twice.
  text.swap(pending_);
  g_window_handles.notes_window->AppendConsoleText(text);
}

NotesConsole& WorkbenchConsole() {
  static NotesConsole console;
  return console;
}

}  // namespace torval
