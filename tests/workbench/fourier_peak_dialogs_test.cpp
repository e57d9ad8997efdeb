#include "workbench/fourier_peak_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "workbench/dialog_helpers.h"
#include "workbench/project.h"
#include "workbench_fixture.h"

namespace torval {
namespace {

class FourierPeakDialogsTest : public test::WorkbenchTest {
 protected:
  void SetUp() override {
    test::WorkbenchTest::SetUp();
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
    field->clear();
    QTest::keyClicks(field, text);
  }
};

TEST_F(FourierPeakDialogsTest, OkWithoutASelectionAsksForOneAndTheChosenLineIsThePeak) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(DialogItemName(696));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text().toStdString(), "  2\tP  2\t   0.50000\t   0.00000\t   0.00000");
    Click(dialog, 1);  // nothing selected: the box, and the dialog stays
    EXPECT_TRUE(dialog.isVisible());
    list->setCurrentRow(1);
    Click(dialog, 1);
  });
  answers.QueueMessageBoxAnswer(1);
  EXPECT_EQ(ChooseFourierPeak(), 2);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1], "box: Select peak: Select a peak first");
}

TEST_F(FourierPeakDialogsTest, ADoubleClickChoosesAtOnceAndCancelChoosesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(DialogItemName(696));
    const QRect rect = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  });
  EXPECT_EQ(ChooseFourierPeak(), 3);
  answers.QueueDialog([](QDialog& dialog) {
    dialog.findChild<QListWidget*>(DialogItemName(696))->setCurrentRow(0);
    Click(dialog, 2);
  });
  EXPECT_EQ(ChooseFourierPeak(), 0);
}

TEST_F(FourierPeakDialogsTest, TheAtomDialogRefusesATypeBelowOneAndTakesTheFields) {
  PeakAtom atom;
  atom.label.Assign("P  1");
  atom.params[1] = 0.25f;
  atom.params[4] = 0.1f;
  atom.params[5] = 1.0f;
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>(DialogItemName(723))->text(), ".25");
    EXPECT_EQ(dialog.findChild<QLineEdit*>(DialogItemName(722))->text(), "1");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(DialogItemName(734))->isEnabled());
    Type(dialog, 722, "");  // an empty type reads 0
    Click(dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    Type(dialog, 722, "2");
    Type(dialog, 721, "");
    Type(dialog, 728, "11");
    QTest::mouseClick(dialog.findChild<QCheckBox*>(DialogItemName(733)), Qt::LeftButton, {}, QPoint(6, 6));
    Type(dialog, 734, "0.01");
    Type(dialog, 745, "21");
    Click(dialog, 1);
  });
  answers.QueueMessageBoxAnswer(1);
  ASSERT_TRUE(EditFourierPeakAtom(atom));
  EXPECT_EQ(answers.Asked()[1], "box: Add Fourier peaks to atom list: The atom type must be 1 or more.");
  EXPECT_EQ(atom.label.Str(), "X");
  EXPECT_EQ(atom.atom_type, 2);
  EXPECT_FLOAT_EQ(atom.params[1], 0.25f);
  EXPECT_FLOAT_EQ(atom.params_cw[1], 11.0f);
  EXPECT_FLOAT_EQ(atom.params[6], 0.01f);
  EXPECT_FLOAT_EQ(atom.params_cw[11], 21.0f);
}

TEST_F(FourierPeakDialogsTest, CancellingTheAtomDialogKeepsTheAtom) {
  PeakAtom atom;
  atom.label.Assign("P  1");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    Type(dialog, 722, "3");
    Click(dialog, 2);
  });
  EXPECT_FALSE(EditFourierPeakAtom(atom));
  EXPECT_EQ(atom.atom_type, 1);
}

}  // namespace
}  // namespace torval
