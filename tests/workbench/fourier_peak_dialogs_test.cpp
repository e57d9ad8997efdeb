/*
 * Runs the peak list and the atom dialog with scripted users and checks what their callers get
 * back. A test queues a script, and a reply for each message box it expects, before it calls
 * ChooseFourierPeak or EditFourierPeakAtom, because those calls return only when the dialog has
 * ended. The peaks come from the global g_fourier_peak_list, which the fixture refills for each
 * test; the atom is passed in and edited in place.
 */
#include "workbench/fourier_peak_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>

#include "editors/dialog_button_ids.h"
#include "fourier/peak_dialog_ids.h"
#include "project/project.h"
#include "screen_layout_check.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench_fixture.h"

namespace torval {
namespace {

class FourierPeakDialogsTest : public test::WorkbenchTest {
 protected:
  void SetUp() override {
    test::WorkbenchTest::SetUp();
    // The list is global and outlives a test, so it is reset first. Its entries count from 1, and
    // peak k gets x = 0.25 * k, that is 0.25, 0.5 and 0.75, while y and z stay zero.
    ResetFourierPeakList();
    FourierPeakList& peaks = g_fourier_peak_list;
    peaks.peak_count = 3;
    for (int k = 1; k <= 3; ++k) {
      peaks.peak_label[k].Assign("P  " + std::to_string(k));
      peaks.peak_x[k] = 0.25f * static_cast<float>(k);
    }
  }
  static void Click(QDialog& dialog, int id) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(DialogItemName(id)), Qt::LeftButton);
  }
  static void Type(QDialog& dialog, int id, const QString& text) {
    auto* field = dialog.findChild<QLineEdit*>(DialogItemName(id));
    // Without the clear, the keys would be added to the text already there. An empty text
    // therefore leaves the field empty.
    field->clear();
    QTest::keyClicks(field, text);
  }
};

TEST_F(FourierPeakDialogsTest, OkWithoutASelectionAsksForOneAndTheChosenLineIsThePeak) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(DialogItemName(kPeakListId));
    // A failed ASSERT in a script leaves only the script, not the test around it.
    ASSERT_EQ(list->count(), 3);
    // Rows count from 0 and peaks from 1, so row 1 shows peak 2 with x = 0.25 * 2 = 0.50000.
    EXPECT_EQ(list->item(1)->text().toStdString(), "  2\tP  2\t   0.50000\t   0.00000\t   0.00000");
    Click(dialog, kOkButton);  // nothing selected: the box, and the dialog stays
    EXPECT_TRUE(dialog.isVisible());
    list->setCurrentRow(1);
    Click(dialog, kOkButton);
  });
  // The reply must be queued before the call below, since the box comes up while the script is
  // still clicking OK.
  answers.QueueMessageBoxAnswer(1);
  EXPECT_EQ(ChooseFourierPeak(), 2);
  // Entry 0 is the dialog itself and entry 1 the box, so two entries mean that the second OK
  // raised no further box.
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1], "box: Select peak: Select a peak first");
}

TEST_F(FourierPeakDialogsTest, ADoubleClickChoosesAtOnceAndCancelChoosesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(DialogItemName(kPeakListId));
    // Mouse events go to the list's viewport, the widget in whose coordinates visualItemRect
    // answers. Row 2 is the third line, hence peak 3 below.
    const QRect rect = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  });
  EXPECT_EQ(ChooseFourierPeak(), 3);
  answers.QueueDialog([](QDialog& dialog) {
    dialog.findChild<QListWidget*>(DialogItemName(kPeakListId))->setCurrentRow(0);
    Click(dialog, kCancelButton);
  });
  // A row was selected, yet Cancel gives 0, which cannot be confused with a peak because their
  // numbers start at 1.
  EXPECT_EQ(ChooseFourierPeak(), 0);
}

// The peak list as a user reads it on a 1366 x 768 screen: every control whole, no
// horizontal scroll bar, and each value of a line standing under its own heading.
TEST_F(FourierPeakDialogsTest, EachValueStandsUnderItsHeadingWithoutAScrollBar) {
  FourierPeakList& peaks = g_fourier_peak_list;
  peaks.peak_count = 12;
  for (int k = 1; k <= 12; ++k) {
    peaks.peak_label[k].Assign("P" + std::to_string(900 + k));
    peaks.peak_x[k] = 0.98765f;
    peaks.peak_y[k] = -0.12345f;
    peaks.peak_z[k] = 0.5f;
  }
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    // Lets pending layout and paint events run first, so that the sizes measured below are the
    // final ones.
    QApplication::processEvents();
    test::ExpectControlsShowWhole(dialog, QRect(0, 0, 1366, 768), "Fourier peaks");
    auto* list = dialog.findChild<QListWidget*>(DialogItemName(kPeakListId));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // The ink of the first line, split into runs at gaps wider than a few pixels: number,
    // label, x, y, z.
    const QRect item = list->visualItemRect(list->item(0));
    const QImage image = list->viewport()->grab(item).toImage();
    std::vector<std::pair<int, int>> runs;  // viewport x range of each run
    // Counts the blank columns since the last ink. It starts above the limit of 4, so the first
    // inked column opens a run.
    int gap = 100;
    for (int x = 0; x < image.width(); ++x) {
      bool ink = false;
      // A column counts as inked at its first dark pixel; the limit of 160 passes over the pale
      // edge pixels of smoothed text.
      for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 160;
      if (!ink) {
        ++gap;
        continue;
      }
      // Up to four blank columns stay inside a run, so the digits of a number hold together. Ink
      // at x = 10 and 15 has four blanks between and makes one run; ink at 10 and 16 has five and
      // makes two.
      if (gap > 4 || runs.empty()) runs.emplace_back(x, x);
      runs.back().second = x;
      gap = 0;
    }
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_LE(runs.back().second, list->viewport()->width() - 1);
    // Each run lies within its heading's column and under no other heading.
    const int left = list->viewport()->mapTo(&dialog, QPoint(item.left(), 0)).x();
    for (int k = 0; k < 5; ++k) {
      const QWidget* head = dialog.findChild<QLabel*>(DialogItemName(kPeakFirstHeadingId + k));
      ASSERT_NE(head, nullptr) << k;
      // Headings and list are different widgets, so both are mapped to dialog coordinates before
      // their edges are compared.
      const int head_left = head->mapTo(&dialog, QPoint(0, 0)).x();
      const int head_right = head_left + head->width() - 1;
      const auto [from, to] = runs[static_cast<std::size_t>(k)];
      EXPECT_GE(left + from, head_left) << "value " << k;
      EXPECT_LE(left + to, head_right) << "value " << k;
    }
    Click(dialog, kCancelButton);
  });
  EXPECT_EQ(ChooseFourierPeak(), 0);
}

TEST_F(FourierPeakDialogsTest, TheAtomDialogShowsWholeOnA1366By768Screen) {
  PeakAtom atom;
  atom.label.Assign("P901");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    QApplication::processEvents();
    test::ExpectControlsShowWhole(dialog, QRect(0, 0, 1366, 768), "Add Fourier peaks to atom list");
    // The switch of the betas is named, as in the phase editor's atom dialogs.
    const auto* anisotropic = dialog.findChild<QCheckBox*>(DialogItemName(kPeakAtomAnisotropicId));
    ASSERT_NE(anisotropic, nullptr);
    EXPECT_EQ(anisotropic->text(), "Anisotropic");
    Click(dialog, kCancelButton);
  });
  EXPECT_FALSE(EditFourierPeakAtom(atom));
}

TEST_F(FourierPeakDialogsTest, TheAtomDialogRefusesATypeBelowOneAndTakesTheFields) {
  PeakAtom atom;
  atom.label.Assign("P  1");
  // The parameters count from 1: 1 to 3 are x, y and z, 4 is g, 5 is B, and the betas fill 6 to
  // 11.
  atom.params[1] = 0.25f;
  atom.params[4] = 0.1f;
  atom.params[5] = 1.0f;
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>(DialogItemName(kPeakAtomFirstParamId))->text(), ".25");
    EXPECT_EQ(dialog.findChild<QLineEdit*>(DialogItemName(kPeakAtomTypeId))->text(), "1");
    // The beta fields are disabled until the anisotropic box is ticked, so the script must tick it
    // before it types a beta.
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(DialogItemName(kPeakAtomFirstBetaId))->isEnabled());
    Type(dialog, kPeakAtomTypeId, "");  // an empty type reads 0
    Click(dialog, kOkButton);
    EXPECT_TRUE(dialog.isVisible());
    Type(dialog, kPeakAtomTypeId, "2");
    Type(dialog, kPeakAtomLabelId, "");
    // The first five fields hold the values x to B, so offset 5 is the first codeword field, and
    // 11 arrives in params_cw[1].
    Type(dialog, kPeakAtomFirstParamId + 5, "11");
    // Clicks near the left edge, on the box itself, because the middle of a wide check box may lie
    // beyond its text.
    QTest::mouseClick(dialog.findChild<QCheckBox*>(DialogItemName(kPeakAtomAnisotropicId)), Qt::LeftButton, {}, QPoint(6, 6));
    Type(dialog, kPeakAtomFirstBetaId, "0.01");
    Type(dialog, kPeakAtomLastBetaId, "21");
    Click(dialog, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  ASSERT_TRUE(EditFourierPeakAtom(atom));
  EXPECT_EQ(answers.Asked()[1], "box: Add Fourier peaks to atom list: The atom type must be 1 or more.");
  // A label left empty does not stay empty: the dialog stores X for it.
  EXPECT_EQ(atom.label.Str(), "X");
  EXPECT_EQ(atom.atom_type, 2);
  EXPECT_FLOAT_EQ(atom.params[1], 0.25f);
  EXPECT_FLOAT_EQ(atom.params_cw[1], 11.0f);
  EXPECT_FLOAT_EQ(atom.params[6], 0.01f);
  EXPECT_FLOAT_EQ(atom.params_cw[11], 21.0f);
}

// A typed number is taken with every digit its record field holds, or refused with a box that
// names the field and says what can be written, the dialog left open with the text as typed.
TEST_F(FourierPeakDialogsTest, TheAtomDialogTakesTypedNumbersWholeOrRefusesThem) {
  struct Case {
    int field;
    const char* text;
    const char* box;  // empty when taken
    int param;        // the parameter taken (1: x … 11: b23)
    float value;
  };
  const std::string caption = "box: Add Fourier peaks to atom list: ";
  // The room in the record sets the limit, and a minus sign costs a digit: 0.4134567 has nine
  // characters and is taken, while -0.4134567 has ten and is refused with -0.413457 as the offer.
  // For B the limit falls between 12.34567, with eight characters, and 12.345678, with nine.
  const Case cases[] = {
      {kPeakAtomFirstParamId, "0.4134567", "", 1, 0.4134567f},
      {kPeakAtomFirstParamId, "-0.413457", "", 1, -0.413457f},
      {kPeakAtomFirstParamId, "-0.4134567", "The value of \"x\" does not fit its record field (XYZ field 2). -0.413457 can be written.", 0, 0},
      {kPeakAtomFirstParamId + 1, "abc", "The value of \"y\" does not read as a number (XYZ field 3).", 0, 0},
      {kPeakAtomFirstParamId + 3, "0.9876543", "", 4, 0.9876543f},
      {kPeakAtomFirstParamId + 3, "0.98765432", "The value of \"g\" does not fit its record field (XYZ field 5). 0.9876543 can be written.", 0, 0},
      {kPeakAtomFirstParamId + 4, "12.34567", "", 5, 12.34567f},
      {kPeakAtomFirstParamId + 4, "12.345678", "The value of \"B\" does not fit its record field (XYZ field 6). 12.34568 can be written.", 0, 0},
      {kPeakAtomTypeId, "2.5", "The value of \"Type\" does not fit its record field (XYZ field 1). It holds whole numbers: 3 can be written.", 0, 0},
      {kPeakAtomTypeId, "1000", "The value of \"Type\" does not fit its record field (XYZ field 1). It holds numbers from -99 to 999.", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PeakAtom atom;
    atom.label.Assign("P  1");
    atom.params[4] = 0.1f;
    atom.params[5] = 1.0f;
    // An empty box text marks a case that is taken; the script, the queued reply and the checks
    // all branch on this flag.
    const bool refused = *c.box != 0;
    AnswererScope answers;
    answers.QueueDialog([&c, refused](QDialog& dialog) {
      Type(dialog, c.field, QString::fromLatin1(c.text));
      Click(dialog, kOkButton);
      // When the text is taken, OK has already ended the dialog, so the script must not touch it
      // again.
      if (!refused) return;
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.findChild<QLineEdit*>(DialogItemName(c.field))->text(), QString::fromLatin1(c.text));
      Click(dialog, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(EditFourierPeakAtom(atom), !refused);
    // Zero means that the dialog and, for a refused text, its box really came up and used their
    // queued answers.
    EXPECT_EQ(answers.Unanswered(), 0);
    if (refused) {
      ASSERT_EQ(answers.Asked().size(), 2u);
      EXPECT_EQ(answers.Asked()[1], caption + c.box);
    } else {
      // The comparison is exact on purpose: the stored float must equal the literal of the same
      // digits, so a digit lost on the way would show.
      EXPECT_EQ(atom.params[c.param], c.value);
    }
  }
}

TEST_F(FourierPeakDialogsTest, CancellingTheAtomDialogKeepsTheAtom) {
  PeakAtom atom;
  atom.label.Assign("P  1");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    Type(dialog, kPeakAtomTypeId, "3");
    Click(dialog, kCancelButton);
  });
  EXPECT_FALSE(EditFourierPeakAtom(atom));
  // The type is still the 1 of a fresh PeakAtom, although 3 had been typed before Cancel.
  EXPECT_EQ(atom.atom_type, 1);
}

}  // namespace
}  // namespace torval
