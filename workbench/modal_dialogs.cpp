#include "workbench/modal_dialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <utility>

#include "records/fixed_text.h"
#include "workbench/dialog_answers.h"
#include "workbench/latin1_text.h"
#include "workbench/main_window.h"

namespace torval {
namespace {

constexpr int kBoxTextWidth = 79;

// A message-box text as shown: its first 79 characters without trailing blanks.
std::string BoxText(std::string_view text) { return std::string(TrimRight(text.substr(0, kBoxTextWidth))); }

QWidget* Owner() { return g_window_handles.frame; }

int AskBox(MessageBoxKind kind, std::string_view caption, std::string_view text) {
  const MessageBoxRequest request{kind, BoxText(caption), BoxText(text)};
  if (AnswerersInstalled()) {
    const int result = QueuedBoxAnswer(request);
    return kind == MessageBoxKind::kWarning ? 1 : (result == 1 ? 1 : 0);
  }
  if (kind == MessageBoxKind::kWarning) {
    QMessageBox box(QMessageBox::Warning, Latin1(request.caption), Latin1(request.text), QMessageBox::Ok, Owner());
    box.exec();
    return 1;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Ok | QMessageBox::Cancel, Owner());
  return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

int RunModalDialog(QDialog& dialog) {
  if (dialog.parentWidget() == nullptr && Owner() != nullptr) dialog.setParent(Owner(), dialog.windowFlags());
  if (!AnswerersInstalled()) return dialog.exec();
  DialogAnswer answer;
  TakeDialogAnswer(dialog, answer);
  QTimer::singleShot(0, &dialog, [&dialog, answer = std::move(answer)] {
    if (answer) answer(dialog);
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.exec();
}

int ShowWarningBox(std::string_view caption, std::string_view text) {
  return AskBox(MessageBoxKind::kWarning, caption, text);
}

int AskOkCancel(std::string_view caption, std::string_view text) {
  return AskBox(MessageBoxKind::kOkCancel, caption, text);
}

int AskYesNoCancel(std::string_view caption, std::string_view text) {
  const MessageBoxRequest request{MessageBoxKind::kYesNoCancel, std::string(TrimRight(caption)),
                                  std::string(TrimRight(text))};
  if (AnswerersInstalled()) {
    const int result = QueuedBoxAnswer(request);
    return result == kAnswerYes || result == kAnswerNo ? result : kAnswerCancel;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Owner());
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    default:
      return kAnswerCancel;
  }
}

}  // namespace torval
