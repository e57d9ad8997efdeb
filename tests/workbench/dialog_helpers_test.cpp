// The helpers dialogs and commands share: number and text fields, check boxes and lists, the
// test answerers of dialogs, boxes and file dialogs, centring, and starting a program.
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/external_programs.h"
#include "workbench/file_dialogs.h"
#include "workbench/modal_dialogs.h"
#include "workbench/status_bar_text.h"
#include "workbench/window_placement.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "project/dialog_numbers.h"
#include "workbench/directories.h"
#include "screen_layout_check.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

// A dialog with a number field (100), a text field (101), three check boxes (110–112), a
// list (120) and OK / Cancel.
class SampleDialog : public QDialog {
 public:
  SampleDialog() {
    setObjectName(QStringLiteral("sample_dialog"));
    auto* layout = new QVBoxLayout(this);
    number = AddNamed(new QLineEdit(this), 100);
    text = AddNamed(new QLineEdit(this), 101);
    for (int i = 0; i < 3; ++i) checks[static_cast<std::size_t>(i)] = AddNamed(new QCheckBox(this), 110 + i);
    list = AddNamed(new QListWidget(this), 120);
    for (QWidget* widget : findChildren<QWidget*>()) layout->addWidget(widget);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  template <class W>
  W* AddNamed(W* widget, int id) {
    widget->setObjectName(DialogItemName(id));
    return widget;
  }
  QLineEdit* number;
  QLineEdit* text;
  std::array<QCheckBox*, 3> checks{};
  QListWidget* list;
  QDialogButtonBox* buttons;
};

using DialogHelpersTest = WorkbenchTest;

TEST_F(DialogHelpersTest, NumberFieldsReadLeniently) {
  SampleDialog dialog;
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"1.54051", 1.54051f}, {"abc", 7.5f},   {"", 0.0f},         {"2,5", 2.0f},     {"1e-3", 0.001f},
      {"12.5            x", 12.5f},  // the 17th character is not read
      {"  -3", -3.0f},     {"1.5D2", 150.0f}, {"4.5x", 7.5f},
  };
  for (const Case& c : cases) {
    dialog.number->setText(QString::fromLatin1(c.text));
    EXPECT_FLOAT_EQ(GetDialogReal(&dialog, 100, 7.5f), c.expected) << c.text;
  }
}

TEST_F(DialogHelpersTest, NumberFieldsShowNoSuperfluousZeros) {
  SampleDialog dialog;
  struct Case {
    float value;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {{1.5f, 3, "1.5"},    {100.0f, 2, "100"}, {2.25f, 4, "2.25"}, {0.0f, 3, ""},
                        {0.5f, 2, ".5"},      {3.0f, 0, "3"},     {-1.25f, 2, "-1.25"}, {10.0f, 1, "10"},
                        {0.004f, 2, ""},      {-0.004f, 2, ""},   {1.54051f, 15, "1.540510058403"}};
  for (const Case& c : cases) {
    const int n = SetDialogReal(&dialog, 100, c.value, c.decimals);
    EXPECT_EQ(dialog.number->text().toStdString(), c.shown) << c.value << " " << c.decimals;
    EXPECT_EQ(n, static_cast<int>(std::string(c.shown).size()));
  }
  // What is shown reads back as the value rounded to its decimals.
  SetDialogReal(&dialog, 100, 0.123456f, 4);
  EXPECT_FLOAT_EQ(GetDialogReal(&dialog, 100, -1.0f), 0.1235f);
}

TEST_F(DialogHelpersTest, TextFieldsAreCutAndTrimmed) {
  SampleDialog dialog;
  dialog.text->setText(QStringLiteral("abcdef"));
  FixedText<10> text;
  EXPECT_EQ(GetDialogText(&dialog, 101, text, 4), 4);
  EXPECT_EQ(std::string(text.View()), "abcd      ");
  dialog.text->setText(QStringLiteral("  \t"));
  EXPECT_EQ(GetDialogText(&dialog, 101, text), 0);
  EXPECT_TRUE(text.IsBlank());
  dialog.text->setText(QStringLiteral("Quartz \xe9  "));
  EXPECT_EQ(GetDialogText(&dialog, 101, text), 8);
  EXPECT_EQ(std::string(text.Trimmed()), "Quartz \xe9");

  EXPECT_EQ(SetDialogText(&dialog, 101, "SiO2      "), 4);
  EXPECT_EQ(dialog.text->text(), QStringLiteral("SiO2"));
  EXPECT_EQ(SetDialogText(&dialog, 101, std::string(100, 'a')), 80);
}

TEST_F(DialogHelpersTest, ChecksListsAndEnabling) {
  SampleDialog dialog;
  dialog.checks[0]->setChecked(true);
  dialog.checks[2]->setTristate(true);
  dialog.checks[2]->setCheckState(Qt::PartiallyChecked);
  std::array<float, 3> values{};
  GetCheckStates(&dialog, 110, 112, values.data());
  EXPECT_EQ(values, (std::array<float, 3>{1.0f, 0.0f, 1.0f}));

  EnableDialogItems(&dialog, 110, 111, 0);
  EXPECT_FALSE(dialog.checks[0]->isEnabled());
  EXPECT_FALSE(dialog.checks[1]->isEnabled());
  EXPECT_TRUE(dialog.checks[2]->isEnabled());
  EnableDialogItems(&dialog, 112, 110, 0);  // an empty range does nothing
  EXPECT_TRUE(dialog.checks[2]->isEnabled());

  EXPECT_EQ(AddListBoxString(&dialog, 120, "O2   "), 0);
  EXPECT_EQ(AddListBoxString(&dialog, 120, "Si1"), 1);
  EXPECT_EQ(dialog.list->item(0)->text(), QStringLiteral("O2"));
  dialog.list->setSortingEnabled(true);
  EXPECT_EQ(AddListBoxString(&dialog, 120, "Al1"), 0);  // its sorted place
  EXPECT_EQ(AddListBoxString(&dialog, 100, "not a list"), -1);
}

TEST_F(DialogHelpersTest, ModalDialogIsAnsweredThroughItsWidgets) {
  AnswererScope answers;
  SampleDialog dialog;
  answers.QueueDialog([](QDialog& shown) {
    EXPECT_TRUE(shown.isVisible());
    auto* field = shown.findChild<QLineEdit*>(DialogItemName(100));
    QTest::keyClicks(field, QStringLiteral("2.5"));
    auto* box = shown.findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  EXPECT_EQ(RunModalDialog(dialog), QDialog::Accepted);
  EXPECT_FLOAT_EQ(GetDialogReal(&dialog, 100, 0.0f), 2.5f);
  EXPECT_EQ(dialog.parentWidget(), frame_);

  // Without an answer the dialog is cancelled and counted.
  SampleDialog second;
  EXPECT_EQ(RunModalDialog(second), QDialog::Rejected);
  EXPECT_EQ(answers.Unanswered(), 1);
  EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"dialog: sample_dialog", "dialog: sample_dialog"}));
}

TEST_F(DialogHelpersTest, MessageBoxCaptionsShowTheirFirst79Characters) {
  AnswererScope answers;
  MessageBoxRequest seen{};
  answers.QueueMessageBox([&seen](const MessageBoxRequest& request) {
    seen = request;
    return 1;
  });
  EXPECT_EQ(ShowWarningBox(std::string(100, 'c'), "Error opening ini-file   "), 1);
  EXPECT_EQ(seen.kind, MessageBoxKind::kWarning);
  EXPECT_EQ(seen.caption, std::string(79, 'c'));
  EXPECT_EQ(seen.text, "Error opening ini-file");

  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(0);
  EXPECT_EQ(AskOkCancel("Question", "Go on?"), 1);
  EXPECT_EQ(AskOkCancel("Question", "Go on?"), 0);
  EXPECT_EQ(AskOkCancel("Question", "Nobody answers"), 0);
  EXPECT_EQ(answers.Unanswered(), 1);
  EXPECT_EQ(answers.Unused(), 0);
}

// However long its text, a box of every kind shows the whole of it, wrapped to lie on the
// screen: a refusal with its reason and advice, a long path without a blank to break it at.
TEST_F(DialogHelpersTest, MessageBoxesShowTheirWholeTextWrapped) {
  std::string path = "Cannot create file /srv/";
  for (int i = 0; i < 60; ++i) path += "deep/";
  path += "quartz.par";
  const std::string texts[] = {
      "Output file refused: PWPR notes.txt: names a file that holds no project record; name a new file or remove it",
      path,
  };
  struct Kind {
    const char* what;
    std::function<int(const std::string& text)> ask;
  };
  const Kind kinds[] = {
      {"warning", [](const std::string& text) { return ShowWarningBox("Edit files", text + "   "); }},
      {"OK or Cancel", [](const std::string& text) { return AskOkCancel("Edit files", text + "   "); }},
      {"Yes, No or Cancel", [](const std::string& text) { return AskYesNoCancel("Edit files", text + "   "); }},
      {"Yes or No", [](const std::string& text) { return AskYesNo("Edit files", text + "   ", BoxDefault::kYes); }},
  };
  for (const Kind& kind : kinds) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(kind.what) + ": " + text.substr(0, 30));
      {
        KeyOnMessageBoxes enter(Qt::Key_Return);
        kind.ask(text);
        EXPECT_EQ(enter.Texts(), std::vector<std::string>{text});
        EXPECT_EQ(enter.ShownWhole(), std::vector<bool>{true});
      }
      AnswererScope answers;
      MessageBoxRequest seen{};
      answers.QueueMessageBox([&seen](const MessageBoxRequest& request) {
        seen = request;
        return 1;
      });
      kind.ask(text);
      EXPECT_EQ(seen.caption, "Edit files");
      EXPECT_EQ(seen.text, text);
    }
  }
}

// Enter presses the default button the question names, Escape the way out; an answerer that
// answers as Enter does (QueueMessageBoxDefault) gets the same answer from the request.
TEST_F(DialogHelpersTest, EnterPressesTheQuestionsDefaultButton) {
  enum Kind { kOkCancel, kYesNoCancel, kYesNo };
  struct Case {
    Kind kind;
    BoxDefault default_button;
    int enter;
    int escape;
  };
  const Case cases[] = {
      {kOkCancel, BoxDefault::kYes, 1, 0},
      {kOkCancel, BoxDefault::kNo, 0, 0},
      {kYesNoCancel, BoxDefault::kYes, kAnswerYes, kAnswerCancel},
      {kYesNoCancel, BoxDefault::kNo, kAnswerNo, kAnswerCancel},
      {kYesNo, BoxDefault::kYes, kAnswerYes, kAnswerNo},
      {kYesNo, BoxDefault::kNo, kAnswerNo, kAnswerNo},
  };
  const auto ask = [](const Case& c) {
    switch (c.kind) {
      case kOkCancel:
        return AskOkCancel("Question", "Replace it?", c.default_button);
      case kYesNoCancel:
        return AskYesNoCancel("Question", "Replace it?", c.default_button);
      case kYesNo:
        break;
    }
    return AskYesNo("Question", "Replace it?", c.default_button);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.default_button == BoxDefault::kNo ? ", default No" : ", default Yes"));
    {
      KeyOnMessageBoxes enter(Qt::Key_Return);
      EXPECT_EQ(ask(c), c.enter);
      EXPECT_EQ(enter.Texts(), std::vector<std::string>{"Replace it?"});
    }
    {
      KeyOnMessageBoxes escape(Qt::Key_Escape);
      EXPECT_EQ(ask(c), c.escape);
    }
    AnswererScope answers;
    answers.QueueMessageBoxDefault();
    EXPECT_EQ(ask(c), c.enter);
    EXPECT_EQ(answers.Unused(), 0);
  }
  // Without a default named, Yes (OK) is the default.
  KeyOnMessageBoxes enter(Qt::Key_Return);
  EXPECT_EQ(AskOkCancel("Question", "Go on?"), 1);
  EXPECT_EQ(AskYesNoCancel("Question", "Go on?"), kAnswerYes);
}

TEST_F(DialogHelpersTest, FileDialogsReturnNameAndDirectoryAndLeaveTheCurrentDirectory) {
  AnswererScope answers;
  const std::filesystem::path before = std::filesystem::current_path();
  FileDialogRequest seen{};
  answers.QueueFileDialog([&seen](const FileDialogRequest& request) {
    seen = request;
    return std::string("/data/my projects/quartz.rec");
  });
  PathText directory = Path("/data/");
  PathText name;
  EXPECT_EQ(AskOpenFileName(directory, "Project File (*.rec)", "rec", "Open Project", name), 1);
  EXPECT_TRUE(seen.open);
  EXPECT_EQ(seen.title, "Open Project");
  EXPECT_EQ(seen.filter, "Project File (*.rec);;All Files (*)");
  EXPECT_EQ(seen.proposed, "/data/");
  EXPECT_EQ(name.Str(), "quartz.rec");
  EXPECT_EQ(directory.Str(), "/data/my projects/");

  answers.QueueFileAnswer("");  // Cancel
  EXPECT_EQ(AskOpenFileName(directory, "CIF file", "cif", "Open CIF", name), 0);
  EXPECT_TRUE(name.IsBlank());
  EXPECT_EQ(directory.Str(), "/data/my projects/");
  EXPECT_EQ(answers.Asked().back(), "file: Open CIF [CIF file (*.cif);;All Files (*)]");

  answers.QueueFileDialog([&seen](const FileDialogRequest& request) {
    seen = request;
    return std::string("/out/new.rec");
  });
  PathText path = Path("/data/old.rec");
  EXPECT_EQ(AskSaveFileName(path, "Project File (*.rec)", "rec", "Save Project As", name), 1);
  EXPECT_FALSE(seen.open);
  EXPECT_EQ(seen.proposed, "/data/old.rec");
  EXPECT_EQ(name.Str(), "new.rec");
  EXPECT_EQ(path.Str(), "/out/");

  answers.QueueFileAnswer("/" + std::string(300, 'n') + ".rec");  // longer than a path may be
  EXPECT_EQ(AskOpenFileName(directory, "Project File (*.rec)", "rec", "Open Project", name), 0);
  EXPECT_EQ(directory.Str(), "/data/my projects/");
  EXPECT_TRUE(NotesHold("File name too long"));
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// The file dialogs' detail list shows its Size, Type and Date Modified columns whole, headings
// and entries, beside the name, without scrolling: an open box in the example's folder and a
// save box proposing a name.
TEST_F(DialogHelpersTest, FileDialogsShowTheirDetailColumnsWhole) {
  const std::filesystem::path folder = CopyExampleProject();
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "save");
    const std::unique_ptr<QFileDialog> dialog =
        MakeFileDialog(frame_, open, open ? "Open Project" : "Save Project As",
                       QString::fromStdString((folder / "quartz.rec").string()), "Project File (*.rec);;All Files (*)",
                       {});
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    // The folder is read, and its entries' details come, a little later.
    const auto listed = [view] {
      const QAbstractItemModel* model = view->model();
      const QModelIndex root = view->rootIndex();
      return model != nullptr && model->rowCount(root) > 0 && !model->index(0, 2, root).data().toString().isEmpty() &&
             !model->index(0, 3, root).data().toString().isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, kWindowSystemDeadlineMs));
    QApplication::processEvents();
    const QHeaderView* header = view->header();
    for (int column = 1; column <= 3; ++column) {
      const QString heading = view->model()->headerData(column, Qt::Horizontal).toString();
      SCOPED_TRACE(heading.toStdString());
      EXPECT_GE(view->columnWidth(column), header->sectionSizeHint(column));
      EXPECT_GE(view->columnWidth(column), static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column));
    }
    EXPECT_LE(header->length(), view->viewport()->width());
    dialog->reject();
  }
}

// A name typed into the file dialog's name field with a final '/' names a folder: the dialog
// hands back the file of the name without it, and the name chosen keeps the '/', which Open
// then refuses as it refuses the name on the command line.
TEST_F(DialogHelpersTest, ANameTypedWithAFinalSlashKeepsIt) {
  const std::filesystem::path folder = CopyExampleProject();
  for (const char* typed : {"quartz.rec/", "quartz.rec"}) {
    SCOPED_TRACE(typed);
    const std::unique_ptr<QFileDialog> dialog =
        MakeFileDialog(frame_, true, "Open Project", QString::fromStdString((folder / "quartz.rec").string()),
                       "Project File (*.rec);;All Files (*)", {});
    dialog->show();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromLatin1(typed));
    static_cast<QDialog*>(dialog.get())->accept();  // the Open button
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ChosenFileName(*dialog).toStdString(), (folder / typed).string());
  }
}

// A shown window moves at once; a window not shown yet is placed when it is shown, with the
// size its layout gives it then. A window that would leave the screen's available area is
// moved inside it, as far as it fits. The places are those of the frames as the window system
// shows them, the window manager's decorations included: under a window manager a window is
// framed some time after it is shown, so each place is waited for.
TEST_F(DialogHelpersTest, CenterWindowOnItsParentOrTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A parent low on the screen, and one high on it.
  QWidget parent;
  parent.setGeometry(area.left() + 100, area.top() + area.height() - 350, 400, 300);
  QWidget high;
  high.setGeometry(area.left() + 500, area.top() + 40, 400, 300);
  for (QWidget* shown : {&parent, &high}) {
    shown->show();
    ASSERT_TRUE(QTest::qWaitFor([shown] { return ShownOnScreen(*shown); }, kWindowSystemDeadlineMs));
  }
  const QRect p = FrameOnScreen(parent);
  const QRect h = FrameOnScreen(high);
  // The expected top left for the window's frame size f.
  struct Case {
    const char* what;
    QWidget* parent;
    QSize size;
    std::function<QPoint(QSize f)> expected;
  };
  const Case cases[] = {
      {"on the parent", &parent, QSize(200, 100),
       [&](QSize f) { return QPoint(p.left() + (p.width() - f.width()) / 2, p.top() + (p.height() - f.height()) / 2); }},
      {"on the screen", nullptr, QSize(200, 100),
       [&](QSize f) { return QPoint(area.left() + (area.width() - f.width()) / 2, area.top() + (area.height() - f.height()) / 2); }},
      {"to the left of the screen", &parent, QSize(area.width() - 20, 100),
       [&](QSize f) { return QPoint(area.left(), p.top() + (p.height() - f.height()) / 2); }},
      {"below the screen", &parent, QSize(200, 500),
       [&](QSize f) { return QPoint(p.left() + (p.width() - f.width()) / 2, area.bottom() + 1 - f.height()); }},
      {"above the screen", &high, QSize(200, 500),
       [&](QSize f) { return QPoint(h.left() + (h.width() - f.width()) / 2, area.top()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget shown;
    shown.resize(c.size);
    shown.show();
    QApplication::processEvents();
    CenterWindow(&shown, c.parent);
    const auto placed = [&] {
      return ShownOnScreen(shown) && FrameOnScreen(shown).topLeft() == c.expected(FrameOnScreen(shown).size());
    };
    static_cast<void>(QTest::qWaitFor(placed, kWindowSystemDeadlineMs));
    const QRect frame = FrameOnScreen(shown);
    EXPECT_EQ(frame.topLeft(), c.expected(frame.size()));
    EXPECT_TRUE(area.contains(frame));
  }
}

// A dialog centred in its constructor, before its layout has sized it, is centred with its
// final size when it opens: its frame's centre on its owner's, also when the window manager
// frames the dialog otherwise than its owner (here an owner without a frame).
TEST_F(DialogHelpersTest, CenterWindowBeforeTheDialogIsSizedPlacesItWhenShown) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const bool framed_owner : {true, false}) {
    SCOPED_TRACE(framed_owner ? "owner with a frame" : "owner without a frame");
    QWidget parent(nullptr, framed_owner ? Qt::WindowFlags() : Qt::WindowFlags(Qt::FramelessWindowHint));
    parent.setGeometry(area.left() + 50, area.top() + 50, 500, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitFor([&parent] { return ShownOnScreen(parent); }, kWindowSystemDeadlineMs));
    QDialog dialog(&parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    field->setMinimumSize(300, 200);
    layout->addWidget(field);
    CenterWindow(&dialog, &parent);
    dialog.show();
    const auto centred = [&] {
      const QRect outer = FrameOnScreen(dialog), owner = FrameOnScreen(parent);
      return ShownOnScreen(dialog) && outer.left() == owner.left() + (owner.width() - outer.width()) / 2 &&
             outer.top() == owner.top() + (owner.height() - outer.height()) / 2;
    };
    static_cast<void>(QTest::qWaitFor(centred, kWindowSystemDeadlineMs));
    const QRect outer = FrameOnScreen(dialog), owner = FrameOnScreen(parent);
    EXPECT_GE(outer.width(), 300);
    EXPECT_EQ(outer.left(), owner.left() + (owner.width() - outer.width()) / 2);
    EXPECT_EQ(outer.top(), owner.top() + (owner.height() - outer.height()) / 2);
    // The dialog itself lies inside its frame.
    EXPECT_TRUE(outer.contains(dialog.geometry()));
  }
}

TEST_F(DialogHelpersTest, StatusBarPartsAndProgressBar) {
  EXPECT_EQ(SetStatusBarText(1, kStatusNoBorder, "Quartz    "), 1);
  EXPECT_EQ(StatusBarText(1), "Quartz");
  EXPECT_EQ(SetStatusBarText(9, 1, "x"), 0);
  for (int i = 0; i < 5; ++i) StepProgressBar();
  EXPECT_EQ(ProgressBarValue(), 5);
  for (int i = 0; i < 16; ++i) StepProgressBar();
  EXPECT_EQ(ProgressBarValue(), 0);  // past 20 it starts over
  StepProgressBar();
  ResetProgressBar();
  EXPECT_EQ(ProgressBarValue(), 0);
}

TEST_F(DialogHelpersTest, RunAndWaitPassesArgumentsWithoutAShell) {
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 3"}), 3);
  // A name with blanks and shell characters arrives as one argument, untouched.
  const std::string name = "my file; rm -rf x $(y).txt";
  EXPECT_EQ(RunAndWait("sh", {"-c", "test \"$1\" = 'my file; rm -rf x $(y).txt'", "sh", name}), 0);
  EXPECT_EQ(RunAndWait("/no/such/editor", {"file.txt"}), -1);
  EXPECT_TRUE(NotesHold("Cannot start /no/such/editor"));
  EXPECT_EQ(RunAndWait("", {}), -1);
}

}  // namespace
}  // namespace torval::test

namespace torval::test {
namespace {

TEST_F(DialogHelpersTest, TimersRunTheirCallbackUntilKilledAndAreLimitedToAHundred) {
  int ticks = 0;
  ASSERT_EQ(SetTimerCallback(113, 0, [&ticks] { ++ticks; }), 1);
  EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 2; }));
  KillTimerCallback(113);
  const int after = ticks;
  QApplication::processEvents();
  EXPECT_EQ(ticks, after);

  for (int id = 1; id <= 100; ++id) ASSERT_EQ(SetTimerCallback(id, 100000, nullptr), 1) << id;
  EXPECT_EQ(SetTimerCallback(101, 100000, nullptr), 0);
  KillTimerCallback(50);
  EXPECT_EQ(SetTimerCallback(101, 100000, nullptr), 1);
}

TEST_F(DialogHelpersTest, WorkingDirectoryFailuresAreReported) {
  PathText directory;
  ASSERT_EQ(GetWorkingDirectory(directory), 1);
  EXPECT_EQ(directory.Str(), std::filesystem::current_path().string());
  EXPECT_EQ(SetWorkingDirectory(Path("/no/such/directory")), 0);
  EXPECT_TRUE(NotesHold("Error setting current directory"));
  EXPECT_EQ(std::filesystem::current_path().string(), directory.Str());
}

}  // namespace
}  // namespace torval::test
