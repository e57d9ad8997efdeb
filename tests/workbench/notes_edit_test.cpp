// The notes window as a user edits it: typing on the last line, output appended meanwhile, the
// one-line selection with the Edit items, the clipboard, Save Notes and printing to PDF.
#include <QAbstractPrintDialog>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>

#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/menu_table.h"
#include "workbench/notes_commands.h"
#include "workbench/print_abort.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

class NotesEditTest : public WorkbenchTest {
 protected:
  // The base class comes first because it makes the window that Notes() returns. The notes file is
  // a global that outlives a test; left set, it would let Save Notes write to an earlier test's
  // file without asking.
  void SetUp() override {
    WorkbenchTest::SetUp();
    g_notes_file = NotesFile{};
    Notes()->clear();
    Notes()->setFocus();
  }

  // The caret's line (1-based) and column.
  std::pair<int, int> Caret() const {
    const QTextCursor cursor = Notes()->textCursor();
    return {cursor.blockNumber() + 1, cursor.positionInBlock()};
  }
  void Key(Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(Notes(), key);
  }
  // The centre of the character cell at `column` of `line` (1-based), in viewport coordinates.
  QPoint Cell(int line, int column) const {
    // `column` may be at most the line's length, since a larger one would run on into the next
    // line. cursorRect gives the caret's place at the left edge of the cell, so half a character
    // is added to hit its middle. Nothing is scrolled, so the line has to be in view.
    QTextCursor cursor(Notes()->document()->findBlockByNumber(line - 1));
    cursor.setPosition(cursor.block().position() + column);
    const QRect rect = Notes()->cursorRect(cursor);
    const int width = Notes()->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    return {rect.left() + width / 2, rect.center().y()};
  }
  bool Enabled(int id) const { return frame_->MenuAction(id)->isEnabled(); }
  // The move halfway along the starting line comes before the jump to the end point, so the drag
  // is under way before it can leave that line.
  void Drag(int line, int from_column, int to_line, int to_column) {
    QWidget* view = Notes()->viewport();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, Cell(line, from_column));
    QTest::mouseMove(view, Cell(line, (from_column + to_column) / 2));
    QTest::mouseMove(view, Cell(to_line, to_column));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, Cell(to_line, to_column));
  }
};

TEST_F(NotesEditTest, TypingEditsTheLastLineAtTheCaret) {
  QTest::keyClicks(Notes(), QStringLiteral("abc"));
  // From column 3 two steps left give column 1, between "a" and "b".
  Key(Qt::Key_Left, 2);
  QTest::keyClicks(Notes(), QStringLiteral("X"));  // at column 1
  EXPECT_EQ(NotesLines().back(), "aXbc");
  EXPECT_EQ(Caret().second, 2);
  Key(Qt::Key_Delete);  // removes 'b'
  EXPECT_EQ(NotesLines().back(), "aXc");
  // Two steps would reach the end; the others must not leave the line. Delete then finds nothing,
  // and Backspace takes the "c".
  Key(Qt::Key_Right, 5);  // stops at the line's end
  Key(Qt::Key_Delete);    // nothing after the caret
  Key(Qt::Key_Backspace);
  EXPECT_EQ(NotesLines().back(), "aX");
  Key(Qt::Key_Left, 5);
  Key(Qt::Key_Backspace);  // column 0: nothing
  Key(Qt::Key_Insert);     // opens a blank, the caret stays
  EXPECT_EQ(NotesLines().back(), " aX");
  EXPECT_EQ(Caret().second, 0);
  Key(Qt::Key_Tab);  // the interrupt's key lays nothing
  EXPECT_EQ(NotesLines().back(), " aX");
  // Latin-1 letters are laid as their byte; others lay nothing.
  for (const char* typed : {"\xc3\xa9", "\xe2\x82\xac"}) {
    // The events are built by hand to carry text outside ASCII: U+00E9 has the Latin-1 byte 0xE9,
    // while U+20AC has none. The caret is still at column 0, so the letter goes in front of the
    // blank.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(typed));
    QApplication::sendEvent(Notes(), &press);
  }
  EXPECT_EQ(NotesLines().back(), "\xe9 aX");
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);
  // Enter ends the whole line wherever the caret is: here it stood after the first letter, yet "
  // aX" was not carried to the next line.
  EXPECT_EQ(NotesLines(), (std::vector<std::string>{"\xe9 aX", "", ""}));
  EXPECT_EQ(Caret(), std::make_pair(3, 0));
}

TEST_F(NotesEditTest, OutputIsAppendedAtTheEndAndTheTypedCaretStays) {
  WriteConsoleText("prompt: ");
  QTest::keyClicks(Notes(), QStringLiteral("ab"));
  Key(Qt::Key_Left);
  // Output goes to the end of the line, not to the caret before "b". "prompt: abx" is 11
  // characters long, so the tab adds 5 blanks to reach column 16.
  WriteConsoleText("x\ty\n");
  WriteConsoleText("next");
  EXPECT_EQ(NotesLines(), (std::vector<std::string>{"prompt: abx     y", "next"}));
  // The prompt takes 8 columns and "a" one more, which gives column 9.
  EXPECT_EQ(Caret(), std::make_pair(1, 9));  // still between 'a' and 'b'
  QTest::keyClicks(Notes(), QStringLiteral("Z"));  // typing goes to the last line
  EXPECT_EQ(NotesLines().back(), "nextZ");
}

TEST_F(NotesEditTest, ViewKeysScrollAndLeaveTheCaretOnTheLastLine) {
  // 200 ended lines and the open one after them make 201, the line on which the caret must still
  // be at the end.
  for (int i = 1; i <= 200; ++i) WriteConsoleLine("line " + std::to_string(i));
  QScrollBar* bar = Notes()->verticalScrollBar();
  // Home and End go to the top and bottom of the whole text, not of the line, and the scroll bar
  // counts in lines.
  Key(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 1);
  Key(Qt::Key_PageDown);
  // One line of tolerance allows for a page step that keeps a line in view or counts a partly
  // visible one.
  EXPECT_NEAR(bar->value(), 1 + bar->pageStep(), 1);
  Key(Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  Key(Qt::Key_Up);
  EXPECT_EQ(bar->value(), bar->maximum() - 1);
  EXPECT_EQ(Caret(), std::make_pair(201, 0));
}

TEST_F(NotesEditTest, DragSelectsWithinOneLineAndTheEditItemsFollow) {
  WriteConsoleLine("0123456789");
  WriteConsoleLine("second line");
  EXPECT_FALSE(Enabled(kCmdCut));
  EXPECT_FALSE(Enabled(kCmdPaste));
  // The end column is not included: from 2 to 5 selects the characters at 2, 3 and 4.
  Drag(1, 2, 1, 5);
  EXPECT_EQ(Notes()->SelectedText(), "234");
  for (const int id : {kCmdCut, kCmdCopy, kCmdDelete}) EXPECT_TRUE(Enabled(id)) << id;
  // Paste does not follow the selection; it becomes available once there is text on the clipboard,
  // as the copy test shows.
  EXPECT_FALSE(Enabled(kCmdPaste));
  // A drag onto another line keeps to the line where it began.
  Drag(1, 6, 2, 3);
  EXPECT_EQ(Notes()->SelectedText(), "6789");
  // A click selects nothing; output clears a selection.
  QTest::mouseClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(1, 3));
  EXPECT_EQ(Notes()->SelectedText(), "");
  EXPECT_FALSE(Enabled(kCmdCopy));
  Drag(2, 0, 2, 6);
  EXPECT_TRUE(Enabled(kCmdCopy));
  // The output goes to another line than the selected one, and the selection is dropped all the
  // same, which turns the three items off again.
  WriteConsoleText("more");
  EXPECT_EQ(Notes()->SelectedText(), "");
  for (const int id : {kCmdCut, kCmdCopy, kCmdDelete}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(NotesEditTest, DoubleClickSelectsTheRunOfNonBlanks) {
  WriteConsoleLine("abc d.f");
  // The line is 7 characters long. Column 7, just past its end, still takes "d.f"; the blank at 3
  // takes the word before it; column 9 is too far out and selects nothing. The dot does not split
  // a run.
  const struct {
    int column;
    const char* selected;
  } cases[] = {{4, "d.f"}, {5, "d.f"}, {6, "d.f"}, {7, "d.f"}, {3, "abc"}, {0, "abc"}, {9, ""}};
  const int width = Notes()->fontMetrics().horizontalAdvance(QLatin1Char('x'));
  for (const auto& c : cases) {
    // Cell accepts columns up to the line's length, so points further right are reached by adding
    // whole character widths: column 9 is cell 7 plus two widths.
    const QPoint at = Cell(1, std::min(c.column, 7)) + QPoint((c.column - std::min(c.column, 7)) * width, 0);
    QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Notes()->SelectedText(), c.selected) << c.column;
  }
}

TEST_F(NotesEditTest, CopyCutDeleteAndPasteGoThroughTheClipboard) {
  WriteConsoleLine("abc def");
  QTest::keyClicks(Notes(), QStringLiteral("typed"));
  QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(1, 5));
  frame_->MenuAction(kCmdCopy)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("def"));
  EXPECT_TRUE(Enabled(kCmdPaste));
  EXPECT_EQ(NotesLines()[0], "abc def");

  QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(1, 1));
  frame_->MenuAction(kCmdCut)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  EXPECT_EQ(NotesLines()[0], " def");
  EXPECT_FALSE(Enabled(kCmdCut));

  // Delete empties the line but does not remove it, so the list still has two entries.
  QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(2, 2));
  frame_->MenuAction(kCmdDelete)->trigger();
  EXPECT_EQ(NotesLines(), (std::vector<std::string>{" def", ""}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));  // Delete keeps it

  // Paste goes to the last line; "\r\n" ends a line once; a Tab lays blanks.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("one\r\ntwo\tx\xe2\x82\xac"));
  // "two" ends at column 3, so the tab lays 5 blanks. The character without a Latin-1 byte becomes
  // "?" here, whereas typing it lays nothing.
  frame_->MenuAction(kCmdPaste)->trigger();
  EXPECT_EQ(NotesLines(), (std::vector<std::string>{" def", "one", "two     x?"}));
  // Only the first 1024 characters of a long text.
  Key(Qt::Key_Return);
  // The Enter before this gives the paste an empty line, so the last line holds the pasted
  // characters and nothing else.
  QGuiApplication::clipboard()->setText(QString(1500, QLatin1Char('z')));
  QTest::keyClick(Notes(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(NotesLines().back(), std::string(1024, 'z'));
}

// Ctrl+C, Ctrl+X and Ctrl+V pressed as a user does (Ctrl first) act on the selection as the
// Edit notes items do; a modifier alone and Ctrl+A leave the selection as it is.
TEST_F(NotesEditTest, CtrlKeysDoWhatTheEditItemsDo) {
  WriteConsoleLine("abc def");
  QTest::keyClicks(Notes(), QStringLiteral("typed"));
  // With an empty clipboard at the start, the text found later and the enabled Paste item must
  // both come from Ctrl+C.
  QGuiApplication::clipboard()->clear();
  QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(1, 5));
  QTest::keyClick(Notes(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("def"));
  EXPECT_EQ(Notes()->SelectedText(), "def");
  EXPECT_EQ(NotesLines()[0], "abc def");
  EXPECT_TRUE(Enabled(kCmdPaste));

  for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt}) QTest::keyClick(Notes(), key);
  // Ctrl+A must neither select the whole text nor type an "a" on the last line.
  QTest::keyClick(Notes(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Notes()->SelectedText(), "def");
  EXPECT_EQ(NotesLines().back(), "typed");

  QTest::mouseDClick(Notes()->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(1, 1));
  QTest::keyClick(Notes(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  EXPECT_EQ(NotesLines()[0], " def");
  EXPECT_FALSE(Enabled(kCmdCut));

  QTest::keyClick(Notes(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(NotesLines().back(), "typedabc");
}

TEST_F(NotesEditTest, SaveNotesWritesCrLfLinesAndNamesTheWindow) {
  // The text mixes both line ends and leaves "c" open; the file gets "\r\n" throughout, after "c"
  // as well.
  WriteConsoleText("a\r\nbb\nc");
  const std::filesystem::path file = scratch_ / "session.txt";
  AnswererScope answers;
  // Answers are queued before the command is triggered, because the question is asked and answered
  // within trigger().
  answers.QueueFileAnswer(file.string());
  frame_->MenuAction(kCmdSaveNotes)->trigger();
  EXPECT_EQ(ReadFileBytes(file), "a\r\nbb\r\nc\r\n");
  // The title is the file's name without its directory.
  EXPECT_EQ(frame_->MdiArea()->subWindowList(QMdiArea::CreationOrder)[0]->windowTitle(), QStringLiteral("session.txt"));
  // Again: no question, the same file; a pending empty line is not written.
  WriteConsoleText("\r\nd\r\n");
  frame_->MenuAction(kCmdSaveNotes)->trigger();
  EXPECT_EQ(ReadFileBytes(file), "a\r\nbb\r\nc\r\nd\r\n");
  EXPECT_EQ(answers.Unanswered(), 0);
  // Save As: asked again; a name without extension gets ".txt"; Cancel writes nothing.
  answers.QueueFileAnswer((scratch_ / "second").string());
  frame_->MenuAction(kCmdSaveNotesAs)->trigger();
  EXPECT_EQ(ReadFileBytes(scratch_ / "second.txt"), "a\r\nbb\r\nc\r\nd\r\n");
  // An empty file answer stands for Cancel; the title must then stay that of the last file saved.
  answers.QueueFileAnswer("");
  frame_->MenuAction(kCmdSaveNotesAs)->trigger();
  EXPECT_EQ(g_notes_file.title.Str(), "second.txt");
  // The three are the first Save and the two Save As commands; the second plain Save added none.
  EXPECT_EQ(answers.Asked().size(), 3U);
  // No temporary file may be left beside the saved ones, neither after a save nor after the
  // cancelled one.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(scratch_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(NotesEditTest, EmptyNotesGiveAnEmptyFileAndAFailedCreateSaysSo) {
  const std::filesystem::path file = scratch_ / "empty.txt";
  // The result is 1 for success, even when there is nothing to write, and 0 for a failure.
  EXPECT_EQ(WriteNotesFile(file.string()), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(ReadFileBytes(file), "");
  WriteConsoleLine("kept");
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  // The directory "missing" is not there, so the file cannot be created. The box needs its answer
  // queued beforehand, and the notes must survive the failure.
  EXPECT_EQ(WriteNotesFile((scratch_ / "missing" / "notes.txt").string()), 0);
  EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"box: TORVAL: Cannot create file"}));
  EXPECT_TRUE(NotesHold("kept"));
}

TEST(NotesPrintRange, PageRangeSelectsWholePagesOfLines) {
  // Page p covers lines (p - 1) * per_page + 1 to p * per_page, cut at the last line: pages 2 to 3
  // of 130 lines give 61 to 180, cut to 130. A range of 0 to 0 means all pages, and first 1 with
  // last 0 is the empty range.
  const struct {
    int lines, per_page, from, to, first, last;
  } cases[] = {
      {120, 60, 0, 0, 1, 120},  // all
      {120, 60, 2, 2, 61, 120}, {120, 60, 1, 1, 1, 60}, {130, 60, 2, 3, 61, 130},
      {120, 60, 3, 5, 1, 0},  // past the end: nothing
      {0, 60, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const PrintLineRange range = NotesPrintRange(c.lines, c.per_page, c.from, c.to);
    EXPECT_EQ(range.first, c.first) << c.lines << " " << c.from;
    EXPECT_EQ(range.last, c.last) << c.lines << " " << c.from;
  }
}

// Adds numbered lines to the emptied window, so that a gap, a repeat or a wrong order in the
// printed pages shows in the text.
class NotesPrintTest : public NotesEditTest {
 protected:
  void SetUp() override {
    NotesEditTest::SetUp();
    for (int i = 1; i <= kLines; ++i) WriteConsoleLine("line " + std::to_string(i));
    pdf_ = (scratch_ / "notes.pdf").string();
  }
  // With PDF output to a named file the tests need no printer.
  void PdfPrinter(QPrinter& printer) const {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf_));
  }
  // The text of each page, from pdftotext (poppler-utils).
  std::vector<std::string> PdfPages() const {
    // An empty result means that the tool is absent or found no page, so callers must check for it
    // before they index the pages.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return {};
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf_), QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    const std::string all = tool.readAllStandardOutput().toStdString();
    std::vector<std::string> pages;
    std::size_t start = 0;
    // pdftotext ends a page with a form feed, so a page is added when its feed is found and the
    // empty rest after the last one is not counted.
    for (std::size_t feed = all.find('\f'); feed != std::string::npos; feed = all.find('\f', start)) {
      pages.push_back(all.substr(start, feed - start));
      start = feed + 1;
    }
    return pages;
  }
  static std::string FirstLine(const std::string& page) { return page.substr(0, page.find('\n')); }

  static constexpr int kLines = 150;
  std::string pdf_;
};

TEST_F(NotesPrintTest, PrintToPdfPaginatesEachCopyFromANewPage) {
  QPrinter printer(QPrinter::HighResolution);
  PdfPrinter(printer);
  printer.setCopyCount(2);
  EXPECT_EQ(PrintNotesOn(printer, frame_), PrintResult::kPrinted);
  EXPECT_TRUE(frame_->isEnabled());
  const std::vector<std::string> pages = PdfPages();
  // The result and the frame have been checked by now; just the look into the pages depends on the
  // tool.
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not installed";
  // A copy starts on a new page, so two equal copies give an even number of pages and the second
  // begins at index `per_copy`.
  ASSERT_EQ(pages.size() % 2, 0U);
  const std::size_t per_copy = pages.size() / 2;
  ASSERT_GE(per_copy, 2U);  // the lines need more than one page
  EXPECT_EQ(FirstLine(pages[0]), "line 1");
  EXPECT_EQ(FirstLine(pages[per_copy]), "line 1");
  for (std::size_t i = 0; i < per_copy; ++i) EXPECT_EQ(pages[i], pages[per_copy + i]) << i;
  // Every line once per copy, in order, without gaps.
  std::string expected;
  for (int i = 1; i <= kLines; ++i) expected += "line " + std::to_string(i) + "\n";
  std::string copy;
  for (std::size_t i = 0; i < per_copy; ++i) {
    // Empty lines that the tool adds for spacing are skipped. When no line end is left, substr
    // takes the rest of the page and `at` moves to its end, which stops the loop.
    for (std::size_t at = 0; at < pages[i].size();) {
      const std::size_t end = pages[i].find('\n', at);
      const std::string line = pages[i].substr(at, end - at);
      if (!line.empty()) copy += line + "\n";
      at = end == std::string::npos ? pages[i].size() : end + 1;
    }
  }
  EXPECT_EQ(copy, expected);

  // Page 2 alone starts where the second page of the whole print started.
  const std::string second_page = FirstLine(pages[1]);
  // This job writes to the same file as the first, whose pages have already been read into
  // `pages`.
  QPrinter range_printer(QPrinter::HighResolution);
  PdfPrinter(range_printer);
  range_printer.setPrintRange(QPrinter::PageRange);
  range_printer.setFromTo(2, 2);
  EXPECT_EQ(PrintNotesOn(range_printer, frame_), PrintResult::kPrinted);
  const std::vector<std::string> range_pages = PdfPages();
  ASSERT_EQ(range_pages.size(), 1U);
  EXPECT_EQ(range_pages[0], pages[1]);
  EXPECT_EQ(FirstLine(range_pages[0]), second_page);
}

TEST_F(NotesPrintTest, PrintCommandAsksThePrintDialog) {
  AnswererScope answers;
  // The callback runs while the dialog is open, so it has to be queued before the command is
  // triggered.
  answers.QueueDialog([this](QDialog& dialog) {
    auto& print_dialog = dynamic_cast<QAbstractPrintDialog&>(dialog);
    EXPECT_EQ(print_dialog.minPage(), 1);
    EXPECT_EQ(print_dialog.maxPage(), 32767);
    dialog.accept();  // takes the dialog's settings into the printer; then a PDF file instead
    PdfPrinter(*print_dialog.printer());
  });
  frame_->MenuAction(kCmdPrint)->trigger();
  EXPECT_TRUE(std::filesystem::exists(pdf_));
  // Cancelled: nothing printed.
  std::filesystem::remove(pdf_);
  // The earlier file has been removed, so a file found after this could come from the cancelled
  // command alone.
  answers.QueueDialog([](QDialog& dialog) { dialog.reject(); });
  frame_->MenuAction(kCmdPrint)->trigger();
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(NotesPrintTest, EscapeInThePrintingBoxAbandonsTheJob) {
  // The timer fires when events are handled during PrintNotesOn, by which time the printing box
  // must be visible. It is looked up by object name because the test has no pointer to it.
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("dialog_200") && window->isVisible()) {
        QTest::keyClick(window, Qt::Key_Escape);
      }
    }
  });
  QPrinter printer(QPrinter::HighResolution);
  PdfPrinter(printer);
  EXPECT_EQ(PrintNotesOn(printer, frame_), PrintResult::kCancelled);
  EXPECT_EQ(g_print_abort_state.continue_printing, 0);
  // An abandoned job must leave no partial file behind.
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  EXPECT_TRUE(frame_->isEnabled());
  // topLevelWidgets also lists hidden windows, so the box has to be destroyed, not merely hidden.
  for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_NE(window->objectName(), QStringLiteral("dialog_200"));
}

TEST_F(NotesPrintTest, AFailedJobSaysPrintingFailed) {
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // The output directory does not exist, so the job cannot open its file and must report that in a
  // box.
  printer.setOutputFileName(QString::fromStdString((scratch_ / "missing" / "notes.pdf").string()));
  EXPECT_EQ(PrintNotesOn(printer, frame_), PrintResult::kFailed);
  EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"box: TORVAL: Printing failed"}));
  EXPECT_TRUE(frame_->isEnabled());
}

// Print > Print to File proposes the project's directory and "<project> notes.pdf"; the job
// keeps its name.
TEST_F(NotesPrintTest, PrintToPdfProposesTheProjectsDirectoryAndName) {
  const std::filesystem::path project = scratch_ / "my project";
  std::filesystem::create_directory(project);
  // The directory is stored with its trailing slash, and the proposed name is built from
  // `base_name`, without the ".rec".
  g_project_files.project_dir.Assign(project.string() + "/");
  g_project_files.project_file.Assign("quartz.rec");
  g_project_files.base_name.Assign("quartz");
  const std::string pdf = (project / "quartz notes.pdf").string();
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& dialog) {
    auto& print_dialog = dynamic_cast<QAbstractPrintDialog&>(dialog);
    EXPECT_EQ(print_dialog.printer()->docName(), QStringLiteral("TORVAL Notes"));
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text().toStdString(), pdf);
    dialog.accept();  // as the dialog's Print button: the proposed file when no printer is chosen
  });
  frame_->MenuAction(kCmdPrint)->trigger();
  // The project files are global, so they are reset before the next test can see this project.
  ResetProjectFiles();
  EXPECT_EQ(answers.Unanswered(), 0);
  // With a printer installed the dialog may choose it instead of the file, so the file is checked
  // where none exists. "%PDF" is how a PDF file begins.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    EXPECT_EQ(ReadFileBytes(pdf).substr(0, 4), "%PDF");
  }
}

TEST_F(NotesEditTest, AboutBoxEndsWithItsButton) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    // Item 1 is the button, and its number comes back as the result of ShowAboutBox.
    QTest::mouseClick(FindDialogItem(&dialog, 1), Qt::LeftButton);
  });
  EXPECT_EQ(ShowAboutBox(), 1);
  EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"dialog: dialog_100"}));
}

}  // namespace
}  // namespace torval::test
