// Modal dialogs and message boxes of the workbench, each owned by the frame and answerable by
// tests (dialog_answers.h).
#pragma once

#include <string_view>

class QDialog;

namespace torval {

// Runs `dialog` modally (owned by the frame unless it has a parent) and returns its result
// code: QDialog::Accepted (1), QDialog::Rejected (0) or the code given to done().
int RunModalDialog(QDialog& dialog);

// The default button of a question box, the one Enter presses: Yes (OK), or No (Cancel) for a
// question whose Yes replaces a file the user may have edited, or Cancel for a question with
// Cancel whose Yes and No would each replace one (No where the box has no Cancel).
enum class BoxDefault { kYes, kNo, kCancel };

// A warning box with one OK button. The caption is cut to its first 79 characters; the text is
// shown whole, however long, wrapped to the box's width; trailing blanks of both are removed.
// Returns 1.
int ShowWarningBox(std::string_view caption, std::string_view text);
// A question box with OK and Cancel, caption and text shown as by ShowWarningBox; 1 for OK, 0
// for Cancel or a closed box.
int AskOkCancel(std::string_view caption, std::string_view text, BoxDefault default_button = BoxDefault::kYes);

constexpr int kAnswerCancel = 0;
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
// A question box with Yes, No and Cancel; the caption and the text are shown whole, the text
// wrapped to the box's width. Returns kAnswerYes, kAnswerNo, or kAnswerCancel (also for a
// closed box).
int AskYesNoCancel(std::string_view caption, std::string_view text, BoxDefault default_button = BoxDefault::kYes);
// A question box with Yes and No, shown whole; kAnswerYes, or kAnswerNo (also for a closed box).
int AskYesNo(std::string_view caption, std::string_view text, BoxDefault default_button);

}  // namespace torval
