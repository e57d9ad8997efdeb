// Filling live dialogs as a user does: typing into a field and clicking a button, found by
// their dialog ids.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

#include "workbench/dialog_items.h"

namespace torval::test {

template <class W>
W* Item(QWidget& dialog, int id) {
  auto* item = qobject_cast<W*>(FindDialogItem(&dialog, id));
  EXPECT_NE(item, nullptr) << "control " << id;
  return item;
}

// Replaces the field's text by typing, as a user does.
inline void Type(QWidget& dialog, int id, const char* text) {
  QLineEdit* edit = Item<QLineEdit>(dialog, id);
  if (edit == nullptr) return;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Clicks the button; a radio button or check box on its indicator, as a wide one takes clicks
// only on its indicator and text.
inline void Click(QWidget& dialog, int id) {
  QAbstractButton* button = Item<QAbstractButton>(dialog, id);
  if (button == nullptr) return;
  if (button->isCheckable()) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  } else {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

inline std::string Text(QWidget& dialog, int id) {
  QLineEdit* edit = Item<QLineEdit>(dialog, id);
  return edit == nullptr ? std::string() : edit->text().toStdString();
}

}  // namespace torval::test
