// The console channel of the workbench: engine and tool lines in the notes window in order, the
// console read answered by a line typed there, the buffer rule, and start-up.
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <array>

#include "project/status_line.h"
#include "workbench/dialog_answers.h"
#include "workbench/frame_status_bar.h"
#include "workbench/menu_table.h"
#include "workbench/status_bar_text.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

// ReadConsoleLine does not return until a line is ended or the frame is closed, so a test queues
// its typing with TypeWhenAsked first and calls Read afterwards.
class NotesConsoleTest : public WorkbenchTest {
 protected:
  // Types `text` into the notes window, then Enter when `enter` is set, once the read waits.
  void TypeWhenAsked(const QString& text, bool enter = true) {
    // A zero timer fires once an event loop runs, which here is the one inside the read. `text` is
    // captured by value because this method has returned by then.
    QTimer::singleShot(0, Notes(), [this, text, enter] {
      EXPECT_EQ(g_console_input.awaiting_input, 1);
      QTest::keyClicks(Notes(), text);
      if (enter) QTest::keyClick(Notes(), Qt::Key_Return);
    });
  }
  // `capacity` must not exceed the 200 bytes of `buffer`. The returned count sets the length of
  // the string, and a negative count gives an empty one.
  std::string Read(int capacity = 80) {
    std::array<char, 200> buffer{};
    const int n = ReadConsoleLine(buffer.data(), capacity);
    return std::string(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
  }
  // The min keeps the start iterator inside the vector when the window holds fewer than `n` lines.
  std::vector<std::string> LastLines(std::size_t n) const {
    const std::vector<std::string> all = NotesLines();
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }
};

TEST_F(NotesConsoleTest, ConsoleTextArrivesInOrderWithItsLineEnds) {
  WriteConsoleText("abc\n");
  WriteConsoleText("de");
  WriteConsoleText("f\r\n");
  WriteConsoleText("x\ty\n");
  WriteConsoleText("12345678\tz\rnext\n");
  WriteConsoleLine("last");
  // A tab fills with blanks up to the next multiple of 8: "x" is followed by 7 blanks, "12345678"
  // by 8. "\r\n" ends a line once, and a lone "\r" ends it too. The final "" is the open line
  // after "last".
  EXPECT_EQ(LastLines(7), (std::vector<std::string>{"abc", "def", "x       y", "12345678        z", "next", "last", ""}));
  EXPECT_EQ(g_console_input.input_column, 0);
  WriteConsoleText("prompt: ");
  EXPECT_EQ(g_console_input.input_column, 8);
  WriteConsoleText("\xe9\xb0");  // Latin-1 bytes stay bytes
  EXPECT_EQ(NotesLines().back(), "prompt: \xe9\xb0");
}

TEST_F(NotesConsoleTest, StatusLinesAndEngineLinesInterleaveInOrder) {
  for (int i = 1; i <= 3; ++i) {
    WriteConsoleLine("cycle " + std::to_string(i));
    LogStatus("status " + std::to_string(i));
  }
  std::vector<std::string> seen;
  for (const std::string& line : NotesLines()) {
    // Just the final digit is kept, so whatever the writers put in front of it does not matter.
    if (line.find("cycle") != std::string::npos || line.find("status") != std::string::npos) seen.push_back(line.substr(line.size() - 1));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "1", "2", "2", "3", "3"}));
}

TEST_F(NotesConsoleTest, ReadReturnsTheTypedAnswerAfterThePrompt) {
  WriteConsoleText("(A)LL / (O)ne-by-one / (N)one : ");
  TypeWhenAsked(QStringLiteral("a"));
  // The answer holds the typed text and "\r\n", without the prompt that stands before it on the
  // same line.
  EXPECT_EQ(Read(), "a\r\n");
  EXPECT_EQ(g_console_input.awaiting_input, 0);
  EXPECT_EQ(g_console_input.input_column, 0);

  WriteConsoleText("(A)LL / (O)ne-by-one / (N)one : ");
  TypeWhenAsked(QString());
  EXPECT_EQ(Read(), "\r\n");
}

TEST_F(NotesConsoleTest, ReadIsCutAtCapacityCountedFromTheLineStart) {
  TypeWhenAsked(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234"));
  // Two of the 10 places go to "\r\n", so the first 8 of the 30 typed characters remain.
  EXPECT_EQ(Read(10), "abcdefgh\r\n");
}

TEST_F(NotesConsoleTest, TypingEditsOnlyTheLastLineAndTabNeverReachesTheText) {
  WriteConsoleLine("engine line");
  // The caret is put on the first line; the keys that follow must still land on the last one.
  QTextCursor top = Notes()->textCursor();
  top.movePosition(QTextCursor::Start);
  Notes()->setTextCursor(top);
  QTest::keyClicks(Notes(), QStringLiteral("xy"));
  QTest::keyClick(Notes(), Qt::Key_Tab);
  // The first two take back "y" and "x"; the third finds an empty line and must not join it to
  // "engine line".
  QTest::keyClick(Notes(), Qt::Key_Backspace);
  QTest::keyClick(Notes(), Qt::Key_Backspace);
  QTest::keyClick(Notes(), Qt::Key_Backspace);  // at column 0: nothing
  QTest::keyClicks(Notes(), QStringLiteral("ok"));
  EXPECT_TRUE(NotesHold("engine line"));
  EXPECT_EQ(NotesLines().back(), "ok");
  EXPECT_EQ(Notes()->toPlainText().indexOf(QLatin1Char('\t')), -1);
  EXPECT_EQ(g_interrupt_flag.interrupt_flag, 1);  // Tab is the interrupt
}

TEST_F(NotesConsoleTest, PastedTextGoesToTheLastLineAndItsLineEndAnswersARead) {
  WriteConsoleText("answer: ");
  // The paste happens while the read waits: "n" lands behind the prompt, the line end completes
  // the answer, and "rest" stays on the new last line.
  QTimer::singleShot(0, Notes(), [this] {
    QTextCursor top = Notes()->textCursor();
    top.movePosition(QTextCursor::Start);
    Notes()->setTextCursor(top);
    QGuiApplication::clipboard()->setText(QStringLiteral("n\nrest"));
    Notes()->paste();
  });
  EXPECT_EQ(Read(), "n\r\n");
  EXPECT_EQ(NotesLines().back(), "rest");
}

TEST_F(NotesConsoleTest, QuitDuringAReadAnswersWithAnEmptyLine) {
  WriteConsoleText("(A)LL / (O)ne-by-one / (N)one : ");
  QTimer::singleShot(0, Notes(), [this] {
    QTest::keyClicks(Notes(), QStringLiteral("a"));  // typed, but never ended with Enter
    // The close comes from inside the read's own event loop, so the read must notice it and
    // return; the unfinished "a" is dropped.
    frame_->close();
  });
  EXPECT_EQ(Read(), "\r\n");
  EXPECT_EQ(g_main_loop_state.close_requested, 1);
  // The quit stays: a later read does not wait.
  EXPECT_EQ(Read(), "\r\n");
}

TEST_F(NotesConsoleTest, FullBufferDropsTheOldestLines) {
  // Six digits and 994 letters make 1000 characters, 1001 with the line separator, so 300 lines
  // come to 300300. Counting from 100000 keeps the numbers six digits wide.
  const std::string line(994, 'x');
  for (int i = 0; i < 300; ++i) WriteConsoleLine(std::to_string(100000 + i) + line);
  EXPECT_LE(Notes()->CharacterCount(), kNotesCapacity);
  // Less than one line of room may be left free: dropping goes by whole lines and stops as soon as
  // the rest fits.
  EXPECT_GT(Notes()->CharacterCount(), kNotesCapacity - 1001);
  const std::vector<std::string> lines = NotesLines();
  // Whole lines remain, the newest last, none missing between.
  const int first = std::stoi(lines.front().substr(0, 6));
  // A first number above 100000 shows that lines were in fact dropped.
  EXPECT_GT(first, 100000);
  // The last entry is the empty open line, so the loop stops before it and the newest text sits at
  // size() - 2.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i], std::to_string(first + static_cast<int>(i)) + line);
  }
  EXPECT_EQ(lines[lines.size() - 2], std::to_string(100000 + 299) + line);
}

TEST_F(NotesConsoleTest, TextWrittenBeforeTheWindowsExistAppearsOnceTheyDo) {
  DestroyWorkbenchWindows();
  WriteConsoleLine("early line");
  CreateWorkbenchWindows();
  EXPECT_TRUE(NotesHold("early line"));
}

TEST_F(NotesConsoleTest, StartUpShowsTheFrameWithTiledWindowsAndTheStatusBar) {
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("TORVAL - Rietveld refinement framework"));
  EXPECT_EQ(frame_->pos(), QPoint(20, 20));
  EXPECT_EQ(frame_->size(), QSize(900, 700));
  // Creation order keeps the notes window at index 0, whichever window is active.
  const QList<QMdiSubWindow*> windows = frame_->MdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Notes"));
  EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("Graphics"));
  // Tiled one above the other, the notes window on top and active.
  EXPECT_EQ(windows[0]->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(windows[0]->geometry().left(), windows[1]->geometry().left());
  EXPECT_EQ(windows[0]->geometry().width(), windows[1]->geometry().width());
  // QRect::bottom() is top + height - 1, so one more is the row where the next window begins;
  // right() works alike for columns.
  EXPECT_EQ(windows[0]->geometry().bottom() + 1, windows[1]->geometry().top());
  EXPECT_EQ(frame_->MdiArea()->activeSubWindow(), windows[0]);
  frame_->OnCommand(kCmdTileVertical);  // side by side
  EXPECT_EQ(windows[0]->geometry().top(), windows[1]->geometry().top());
  EXPECT_EQ(windows[0]->geometry().right() + 1, windows[1]->geometry().left());
  EXPECT_EQ(StatusBarText(4), "Twotheta");
  EXPECT_EQ(StatusBarText(6), "Intensity");
  EXPECT_EQ(g_window_handles.progress_bar->minimum(), 0);
  EXPECT_EQ(g_window_handles.progress_bar->maximum(), 20);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "torval.ini"));
  // Closing a child window does nothing: both live as long as the frame.
  windows[1]->close();
  EXPECT_EQ(frame_->MdiArea()->subWindowList().size(), 2);
}

TEST_F(NotesConsoleTest, UnreadableSettingsFileIsReportedAtStartUp) {
  DestroyWorkbenchWindows();
  std::filesystem::remove(scratch_ / "torval.ini");
  // The link points into a directory that does not exist, so the file can be neither read nor
  // created through it. The old file goes first because create_symlink fails on an existing path.
  std::filesystem::create_symlink(scratch_ / "nowhere" / "torval.ini", scratch_ / "torval.ini");
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  // The error box does not end start-up: a frame is still returned.
  ASSERT_NE(StartWorkbench(std::string()), nullptr);
  EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"box: File Error: Error opening ini-file"}));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_ / "torval.ini"));
}

TEST(StatusBarLayout, PartsAndProgressBarFollowTheStatusBarHeight) {
  const StatusBarLayout layout = ComputeStatusBarLayout(884, 20);
  // Height 20 gives u = 2.5 * 20 = 50. The first two edges are 2.5u and 3.5u, the edges from 714
  // to 864 lie one u apart, and the last is the full width.
  EXPECT_EQ(layout.right_edge, (std::array<int, 8>{125, 175, 659, 714, 764, 814, 864, 884}));
  EXPECT_EQ(layout.progress_left, 150);
  EXPECT_EQ(layout.progress_top, 5);
  // From 150 to the third part's edge at 659 is 509.
  EXPECT_EQ(layout.progress_width, 509);
  EXPECT_EQ(layout.progress_height, 12);
  // 2.5 * 57 = 142.5 and 3.5 * 57 = 199.5 are cut to 142 and 199; with 57.5 they would be 143 and
  // 201.
  const StatusBarLayout taller = ComputeStatusBarLayout(884, 23);  // u = 57, not 57.5
  EXPECT_EQ(taller.right_edge[0], 142);
  EXPECT_EQ(taller.right_edge[1], 199);
}

}  // namespace
}  // namespace torval::test
