#include "workbench/notes_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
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
  const QKeySequence pressed(event.keyCombination());
  return std::find(FrameKeys().begin(), FrameKeys().end(), pressed) != FrameKeys().end();
}

}  // namespace

NotesWindow::NotesWindow(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setTabChangesFocus(false);
  setCursorWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')));
}

void NotesWindow::AppendConsoleText(std::string_view text) {
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  const bool caret_at_end = textCursor().atEnd();
  QScrollBar* bar = verticalScrollBar();
  const bool view_at_end = bar->value() == bar->maximum();

  int column = end.positionInBlock();
  QString chunk;
  chunk.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      chunk += QLatin1Char('\n');
      column = 0;
    } else if (c == '\t') {
      do {
        chunk += QLatin1Char(' ');
        ++column;
      } while (column % kTabWidth != 0);
    } else {
      chunk += QChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
      ++column;
    }
  }
  end.insertText(chunk);
  DropOldestLines();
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
  while (removed < excess && block.isValid() && block != document()->lastBlock()) {
    removed += block.length();
    block = block.next();
  }
  if (removed < excess) removed = excess;
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(removed, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

int NotesWindow::LineCount() const { return document()->blockCount(); }

std::string NotesWindow::Line(int n) const {
  const QTextBlock block = document()->findBlockByNumber(n - 1);
  if (!block.isValid()) return {};
  return block.text().toLatin1().toStdString();
}

int NotesWindow::CharacterCount() const { return document()->characterCount() - 1; }

bool NotesWindow::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && IsFrameKey(*static_cast<QKeyEvent*>(event))) {
    event->ignore();  // the frame's shortcut acts
    return true;
  }
  return QPlainTextEdit::event(event);
}

void NotesWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return;  // Tab is the interrupt, never text
  const bool navigation = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End ||
                          key == Qt::Key_Left || key == Qt::Key_Right;
  if (navigation) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // Everything else edits the last line only.
  QTextCursor cursor = textCursor();
  const QTextBlock last = document()->lastBlock();
  if (cursor.hasSelection() || cursor.block() != last) {
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    EndTypedLine();
    return;
  }
  if (key == Qt::Key_Backspace && cursor.positionInBlock() == 0) return;
  if (key == Qt::Key_Delete && cursor.atBlockEnd()) return;
  QPlainTextEdit::keyPressEvent(event);
  DropOldestLines();
}

void NotesWindow::EndTypedLine() {
  const QString line = document()->lastBlock().text();
  QTextCursor cursor = textCursor();
  cursor.clearSelection();
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  DropOldestLines();
  g_console_input.awaiting_input = 0;
  emit lineEntered(line);
}

void NotesWindow::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  const QStringList lines = source->text().split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(lines[i]);
    setTextCursor(cursor);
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
  g_last_pump = Clock::now();
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

void NotesConsole::Write(std::string_view text) {
  NotesWindow* notes = g_window_handles.notes_window;
  if (notes == nullptr) {
    pending_ += text;
    if (pending_.size() > static_cast<std::size_t>(kNotesCapacity)) {
      pending_.erase(0, pending_.size() - static_cast<std::size_t>(kNotesCapacity));
    }
    return;
  }
  notes->AppendConsoleText(text);
  if (Clock::now() - g_last_pump >= kPumpInterval) ProcessEventsNow();
}

int NotesConsole::ReadLine(char* buffer, int capacity) {
  NotesWindow* notes = g_window_handles.notes_window;
  if (notes == nullptr || g_main_loop_state.close_requested != 0) {
    g_console_input.input_column = 0;
    return StoreConsoleLine({}, buffer, capacity);
  }
  g_console_input.awaiting_input = 1;
  QString entered;
  bool got_line = false;
  {
    QEventLoop loop;
    QObject::connect(notes, &NotesWindow::lineEntered, &loop, [&](const QString& line) {
      entered = line;
      got_line = true;
      loop.quit();
    });
    QObject::connect(notes, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (g_window_handles.frame != nullptr) {
      QObject::connect(g_window_handles.frame, &MainWindow::closing, &loop, &QEventLoop::quit);
    }
    loop.exec();
  }
  g_console_input.awaiting_input = 0;
  const int column = g_console_input.input_column;
  g_console_input.input_column = 0;
  // A read ended by closing the program answers with an empty line, whatever was typed.
  if (!got_line || g_main_loop_state.close_requested != 0) return StoreConsoleLine({}, buffer, capacity);
  const QByteArray line = entered.toLatin1();
  const int end = std::min(static_cast<int>(line.size()), capacity - 2);
  const std::string_view typed =
      column < end ? std::string_view(line.constData() + column, static_cast<std::size_t>(end - column))
                   : std::string_view();
  return StoreConsoleLine(typed, buffer, capacity);
}

void NotesConsole::Pump() { ProcessEventsNow(); }

void NotesConsole::WaitQuit() {
  if (g_main_loop_state.main_loop_running != 0) return;
  g_main_loop_state.main_loop_running = 1;
  if (g_window_handles.frame != nullptr && g_window_handles.frame->isVisible()) QCoreApplication::exec();
}

void NotesConsole::FlushPending() {
  if (g_window_handles.notes_window == nullptr || pending_.empty()) return;
  std::string text;
  text.swap(pending_);
  g_window_handles.notes_window->AppendConsoleText(text);
}

NotesConsole& WorkbenchConsole() {
  static NotesConsole console;
  return console;
}

}  // namespace torval
