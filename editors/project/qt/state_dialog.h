// The window side of an editor dialog model: a QDialog whose controls mirror a DialogState.
// Each control is named by its design id (DialogItemName). An edit hands its text to the model
// as it changes; a click on a radio button, check box or command button goes to Command; the
// finishing buttons go to Finish, which either ends the dialog or names what stands in its
// way (shown in a warning box); Cancel, Esc and the close box go to CancelModel. After every
// step the widgets are refreshed from the model: texts, checks and enabled flags.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "editors/project/dialog_state.h"

class QGridLayout;
class QGroupBox;
class QHBoxLayout;

namespace torval {

class StateDialog : public QDialog {
 public:
  StateDialog(int template_id, std::string_view caption, DialogState& state, QWidget* parent = nullptr);

  // Copies the model's texts, checks and enabled flags into the widgets.
  void Refresh();

  void reject() override;

 protected:
  // An edit field; `chars` > 0 makes it that many digits wide.
  QLineEdit* Edit(int id, int chars = 0);
  QCheckBox* Check(int id, const char* text = "");
  QRadioButton* Radio(int id, const char* text);
  // A command button: its click goes to Command.
  QPushButton* Button(int id, const char* text);
  // A finishing button: its click goes to Finish (OK, the run buttons, Apply). The first one
  // made is the dialog's default button.
  QPushButton* FinishButton(int id, const char* text);
  QPushButton* CancelButton();
  // A row of buttons, right-aligned.
  QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
  // OK, Refine, Compare, Calculate and Cancel.
  QHBoxLayout* RunButtonRow();
  // A label for `buddy`.
  QLabel* Label(const char* text, QWidget* buddy = nullptr);
  // A group box titled `title` (in `parent`, the dialog when nullptr) with a grid layout.
  QGroupBox* Group(const char* title, QGridLayout*& grid, QWidget* parent = nullptr);
  // Adds "label  field" in `row` of `grid` at column pair `column`.
  void AddField(QGridLayout* grid, int row, int column, const char* label, QWidget* field);

  // What a click does in the model; `id` is the design id.
  virtual void Command(int id) { (void)id; }
  virtual DialogMessage Finish(int button) = 0;
  virtual void CancelModel() = 0;

  // Shows the message's box, when it has text.
  void ShowMessage(const DialogMessage& message);

 public:
  // Before the window opens: the box that says what its editor could not read (`notice`, such
  // as UnreadRecordsNotice), when there is such a thing.
  void ShowOpeningNotice(const std::string& notice);

 protected:

 private:
  void Register(int id, QWidget* widget);
  void Clicked(int id);
  void Finished(int id);

  DialogState& state_;
  std::map<int, QWidget*> widgets_;
  bool refreshing_ = false;
  bool default_set_ = false;
};

}  // namespace torval
