/*
 * Runs dialogs and message boxes modally and reduces however they close to a small integer. The
 * box functions share two helpers, AskBox and AskYesNoBox, which trim the strings, work out the
 * default answer and pack both into a MessageBoxRequest. With answerers installed, the request is
 * settled by QueuedBoxAnswer and no box opens; otherwise a QMessageBox is shown over
 * DialogOwner(). RunModalDialog differs in that the dialog really executes in both cases, with a
 * queued answer acting on it from inside its event loop.
 */
#include "workbench/modal_dialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <utility>

#include "records/fixed_text.h"
#include "workbench/dialog_answers.h"
#include "workbench/latin1_text.h"
#include "workbench/window_placement.h"

namespace torval {
namespace {

constexpr int kBoxCaptionWidth = 79;

// The caption of a warning or OK/Cancel box as shown: its first 79 characters without
// trailing blanks.
std::string BoxCaption(std::string_view caption) {
  // The cut comes before the trim, so a blank that ends up last through the cut goes too. A
  // shorter caption is taken whole, since substr limits the count.
  return std::string(TrimRight(caption.substr(0, kBoxCaptionWidth)));
}

// A box's text as shown: all of it without trailing blanks; the box wraps it to its width, so
// that a refusal keeps its reason and what to do about it.
std::string BoxText(std::string_view text) { return std::string(TrimRight(text)); }

int AskBox(MessageBoxKind kind, std::string_view caption, std::string_view text, BoxDefault default_button) {
  // A warning has 1 as its default whatever the caller passed. In an OK/Cancel box both kNo and
  // kCancel select Cancel, giving 0.
  const int default_answer = kind != MessageBoxKind::kWarning && default_button != BoxDefault::kYes ? 0 : 1;
  const MessageBoxRequest request{kind, BoxCaption(caption), BoxText(text), default_answer};
  if (AnswerersInstalled()) {
    const int result = QueuedBoxAnswer(request);
    // A warning's queued answer is fetched but has no influence. For OK/Cancel, any result other
    // than 1 counts as Cancel.
    return kind == MessageBoxKind::kWarning ? 1 : (result == 1 ? 1 : 0);
  }
  if (kind == MessageBoxKind::kWarning) {
    QMessageBox box(QMessageBox::Warning, Latin1(request.caption), Latin1(request.text), QMessageBox::Ok, DialogOwner());
    box.setTextFormat(Qt::PlainText);  // a name in the text is shown as it is written
    box.exec();
    return 1;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Ok | QMessageBox::Cancel, DialogOwner());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_answer == 1 ? QMessageBox::Ok : QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

int RunModalDialog(QDialog& dialog) {
  // The flags are passed along because setParent without them would turn the dialog from a window
  // into an embedded child.
  if (dialog.parentWidget() == nullptr && DialogOwner() != nullptr) dialog.setParent(DialogOwner(), dialog.windowFlags());
  if (!AnswerersInstalled()) return dialog.exec();
  DialogAnswer answer;
  TakeDialogAnswer(dialog, answer);
  // The zero timer fires only once exec() below runs the event loop, so the answer meets an open
  // dialog. If the answer is empty or leaves the dialog open, reject() ends it; otherwise exec()
  // would keep waiting.
  QTimer::singleShot(0, &dialog, [&dialog, answer = std::move(answer)] {
    if (answer) answer(dialog);
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.exec();
}

int ShowWarningBox(std::string_view caption, std::string_view text) {
  return AskBox(MessageBoxKind::kWarning, caption, text, BoxDefault::kYes);
}

int AskOkCancel(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskBox(MessageBoxKind::kOkCancel, caption, text, default_button);
}

namespace {

// A question box with Yes and No, and Cancel when `kind` is kYesNoCancel, shown whole.
int AskYesNoBox(MessageBoxKind kind, std::string_view caption, std::string_view text, BoxDefault default_button) {
  const bool cancel = kind == MessageBoxKind::kYesNoCancel;
  // kCancel without a Cancel button falls through to No: kYesNo with kCancel gives kAnswerNo.
  const int default_answer = default_button == BoxDefault::kYes                ? kAnswerYes
                             : default_button == BoxDefault::kCancel && cancel ? kAnswerCancel
                                                                               : kAnswerNo;
  const MessageBoxRequest request{kind, std::string(TrimRight(caption)), BoxText(text), default_answer};
  const int closed = cancel ? kAnswerCancel : kAnswerNo;
  if (AnswerersInstalled()) {
    const int result = QueuedBoxAnswer(request);
    // Other values become the answer of a closed box, so a queued 0 on a Yes/No box returns 2
    // (kAnswerNo).
    return result == kAnswerYes || result == kAnswerNo ? result : closed;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Yes | QMessageBox::No | (cancel ? QMessageBox::Cancel : QMessageBox::NoButton), DialogOwner());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_answer == kAnswerYes  ? QMessageBox::Yes
                       : default_answer == kAnswerNo ? QMessageBox::No
                                                     : QMessageBox::Cancel);
  // Escape and the window's close button act as this button, which matches `closed`.
  box.setEscapeButton(cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    default:
      return closed;
  }
}

}  // namespace

int AskYesNoCancel(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskYesNoBox(MessageBoxKind::kYesNoCancel, caption, text, default_button);
}

int AskYesNo(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskYesNoBox(MessageBoxKind::kYesNo, caption, text, default_button);
}

}  // namespace torval
