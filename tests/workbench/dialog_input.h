// Filling live dialogs as a user does: typing into a field and clicking a button, found by
// their dialog ids.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "workbench/dialog_items.h"

namespace torval::test {

// The edit field `id` of the dialog; null, failing the test, when it has none.
inline QLineEdit* Field(QDialog& dialog, int id) {
  auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(&dialog, id));
  EXPECT_NE(edit, nullptr) << "field " << id;
  return edit;
}

// Replaces the text of field `id` with `text`, typed key by key.
inline void Type(QDialog& dialog, int id, const char* text) {
  QLineEdit* edit = Field(dialog, id);
  if (edit == nullptr) return;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Clicks button `id` (a check box or radio button on its box).
inline void Click(QDialog& dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, id));
  ASSERT_NE(button, nullptr) << "button " << id;
  if (button->isCheckable()) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  } else {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

}  // namespace torval::test
