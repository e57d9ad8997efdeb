/*
 * Keeps the queued answers that stand in for a user while an AnswererScope lives. The Queue
 * functions append to one of three queues, by kind of dialog, and the Take and Queued functions
 * note what was asked, then remove the front answer or count the request as unanswered. All of
 * them work on g_answers without testing it, so callers ask AnswerersInstalled() first.
 */
#include "workbench/dialog_answers.h"

#include <QDialog>
#include <deque>
#include <utility>

#include "workbench/latin1_text.h"

namespace torval {
namespace {

struct Answers {
  std::deque<DialogAnswer> dialogs;
  std::deque<MessageBoxAnswer> boxes;
  std::deque<FileDialogAnswer> files;
  std::vector<std::string> asked;
  int unanswered = 0;
};
// Set by the scope's constructor and cleared by its destructor, so one scope at a time may live.
Answers* g_answers = nullptr;

}  // namespace

AnswererScope::AnswererScope() { g_answers = new Answers(); }

AnswererScope::~AnswererScope() {
  delete g_answers;
  // AnswerersInstalled() tests this pointer, so it must not keep the deleted address.
  g_answers = nullptr;
}

void AnswererScope::QueueDialog(DialogAnswer answer) { g_answers->dialogs.push_back(std::move(answer)); }
void AnswererScope::QueueMessageBox(MessageBoxAnswer answer) { g_answers->boxes.push_back(std::move(answer)); }
void AnswererScope::QueueFileDialog(FileDialogAnswer answer) { g_answers->files.push_back(std::move(answer)); }

void AnswererScope::QueueMessageBoxAnswer(int result) {
  QueueMessageBox([result](const MessageBoxRequest&) { return result; });
}

void AnswererScope::QueueMessageBoxDefault() {
  QueueMessageBox([](const MessageBoxRequest& request) { return request.default_answer; });
}

void AnswererScope::QueueFileAnswer(std::string path) {
  QueueFileDialog([path = std::move(path)](const FileDialogRequest&) { return path; });
}

const std::vector<std::string>& AnswererScope::Asked() const { return g_answers->asked; }
int AnswererScope::Unanswered() const { return g_answers->unanswered; }
int AnswererScope::Unused() const {
  return static_cast<int>(g_answers->dialogs.size() + g_answers->boxes.size() + g_answers->files.size());
}

bool AnswerersInstalled() { return g_answers != nullptr; }

// The answer is handed over and not run here, because it needs the dialog to be on the screen;
// running it is left to the caller.
void TakeDialogAnswer(const QDialog& dialog, DialogAnswer& answer) {
  g_answers->asked.push_back("dialog: " + Latin1(dialog.objectName()));
  if (g_answers->dialogs.empty()) {
    ++g_answers->unanswered;
    return;
  }
  answer = std::move(g_answers->dialogs.front());
  g_answers->dialogs.pop_front();
}

int QueuedBoxAnswer(const MessageBoxRequest& request) {
  g_answers->asked.push_back("box: " + request.caption + ": " + request.text);
  if (g_answers->boxes.empty()) {
    ++g_answers->unanswered;
    // No real answer is −1 (they are 0, 1 and 2), so the caller can tell a missing answer from
    // Cancel.
    return -1;
  }
  // Taken off the queue before it is called, so an answer that brings up a further box finds the
  // next answer there and not itself.
  const MessageBoxAnswer answer = std::move(g_answers->boxes.front());
  g_answers->boxes.pop_front();
  return answer(request);
}

std::string QueuedFileAnswer(const FileDialogRequest& request) {
  g_answers->asked.push_back("file: " + request.title + " [" + request.filter + "]");
  if (g_answers->files.empty()) {
    ++g_answers->unanswered;
    return {};
  }
  const FileDialogAnswer answer = std::move(g_answers->files.front());
  g_answers->files.pop_front();
  return answer(request);
}

}  // namespace torval
