// The started workbench with a scratch copy of the example project open (quartz.rec and its
// working copy %quartz.par), the editors' hooks recorded, and helpers that fill a live dialog
// through its widgets.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "editors/dialog_button_ids.h"
#include "editors/project/dialog_state.h"
#include "editors/project/editor_fixture.h"
#include "editors/project/qt/project_editor_commands.h"
#include "editors/project/record_block.h"
#include "engine/run/run_engine.h"
#include "plot/graph_view.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_input.h"
#include "workbench/dialog_items.h"
#include "workbench/menu_table.h"
#include "workbench/workbench_fixture.h"

namespace torval::test {

// A text typed into one field of an editor's dialog, and what OK makes of it: the record line
// written, or the message box that names the field.
struct TypedCase {
  int field;
  const char* text;
  const char* keyword;  // the record written (its first line); empty when the text is refused
  const char* result;   // that line, or the message
};

class EditorWindowTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    events_.clear();
    g_project_files.project_dir.Assign(project_.path().string() + "/");
    g_project_files.project_file.Assign("quartz.rec");
    g_project_files.base_name.Assign("quartz");
    g_project_files.work_file.Assign("%quartz.par");
    example_ = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
    ASSERT_FALSE(example_.empty());
    WriteFileBytes(project_ / "quartz.rec", example_);
    WriteFileBytes(WorkFile(), example_);
    // The updates, with the edit lock as each finds it.
    ProjectEditorHooks hooks;
    hooks.update_project = [] { events_.push_back("update, lock " + std::to_string(g_graph_view.edit_lock)); };
    hooks.update_and_run = [] { events_.push_back("update and run, lock " + std::to_string(g_graph_view.edit_lock)); };
    SetProjectEditorHooks(hooks);
  }
  void TearDown() override {
    SetProjectEditorHooks({});
    WorkbenchTest::TearDown();
  }

  std::filesystem::path WorkFile() const { return project_ / "%quartz.par"; }
  std::string Work() const { return ReadFileBytes(WorkFile()); }
  std::vector<std::string> Lines() const { return SplitRecordLines(Work()); }
  std::vector<std::string> Lines(std::string_view keyword) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines()) {
      if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
    }
    return out;
  }
  // The example with the first place of each edit's first text replaced by its second; a text
  // the example does not hold fails the test and is passed over.
  std::string EditedExample(const std::vector<std::pair<std::string, std::string>>& edits) const {
    std::string file = example_;
    for (const auto& [from, to] : edits) {
      const std::size_t at = file.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) file.replace(at, from.size(), to);
    }
    return file;
  }
  // The example's lines from the first of `keyword` on.
  std::vector<std::string> ExampleFrom(std::string_view keyword) const {
    std::vector<std::string> lines = SplitRecordLines(example_);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].compare(0, keyword.size(), keyword) != 0) ++k;
    return {lines.begin() + static_cast<std::ptrdiff_t>(k), lines.end()};
  }

  // For each case on a fresh working copy: the editor of `command` opens, the text is typed
  // into its field as a user types it and `finish` (OK) is pressed. A refused text shows its
  // message in a box captioned `caption` and leaves the dialog open; Cancel then leaves the
  // working copy as it was.
  void CheckTypedCases(int command, const char* caption, std::span<const TypedCase> cases, int finish);

  // For each field and text on a fresh working copy: the text typed and `finish` pressed; where
  // the refusal offers a value in place of the one typed ("… 1.2346e-30 can be written."), the
  // value typed back is taken at once. Returns the offers taken, as "field: text -> offer".
  std::vector<std::string> CheckOffersTypedBack(int command, std::span<const int> fields,
                                                std::span<const char* const> texts, int finish);

  // A value that the dialog of `command` refuses and on which a run stops too: on the working
  // copy `file`, the text typed into `field` (and `second_typed` into `second_field`, when given)
  // and OK give the box "`caption`: `refusal`", the dialog stays open and Cancel leaves the file
  // as it was; then the file with `run_edit` made (the value as its record holds it) stops a run
  // whose console holds `run`.
  struct RefusedThenRunStops {
    int field;
    const char* typed;
    std::string refusal;
    std::pair<std::string, std::string> run_edit;
    const char* run;
    int second_field = 0;
    const char* second_typed = "";
  };
  void CheckRefusedThenRunStops(int command, const char* caption, const std::string& file, const RefusedThenRunStops& c);

  // The text typed into `field` and `finish` pressed on a fresh working copy: each end of the
  // range the refusal names ("from 0 to 180") that it does not call refused is typed back on a
  // fresh working copy and taken at once. Returns the refusal.
  std::string CheckRangeTypedBack(int command, int field, const char* text, int finish);

  ScratchDir project_;
  std::string example_;
  static inline std::vector<std::string> events_;
};

inline bool Enabled(QWidget& dialog, int id) {
  QWidget* item = FindDialogItem(&dialog, id);
  return item != nullptr && item->isEnabled();
}

// Checked, not partly checked.
inline bool Checked(QWidget& dialog, int id) {
  if (auto* box = qobject_cast<QCheckBox*>(FindDialogItem(&dialog, id))) return box->checkState() == Qt::Checked;
  QAbstractButton* button = Item<QAbstractButton>(dialog, id);
  return button != nullptr && button->isChecked();
}

inline bool PartlyChecked(QWidget& dialog, int id) {
  QCheckBox* box = Item<QCheckBox>(dialog, id);
  return box != nullptr && box->checkState() == Qt::PartiallyChecked;
}

inline void EditorWindowTest::CheckTypedCases(int command, const char* caption, std::span<const TypedCase> cases,
                                              int finish) {
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.field));
    WriteFileBytes(WorkFile(), example_);
    const bool refused = *c.keyword == 0;
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, c.field, c.text);
      Click(d, finish);
      if (!refused) return;
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(Text(d, c.field), c.text);  // what was typed stays
      Click(d, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(command);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    if (refused) {
      ASSERT_FALSE(answers.Asked().empty());
      EXPECT_EQ(answers.Asked().back(), std::string("box: ") + caption + ": " + c.result);
      EXPECT_EQ(Work(), example_);
    } else {
      const std::vector<std::string> lines = Lines(c.keyword);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), c.result);
    }
  }
}

inline void EditorWindowTest::CheckRefusedThenRunStops(int command, const char* caption, const std::string& file,
                                                      const RefusedThenRunStops& c) {
  WriteFileBytes(WorkFile(), file);
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& d) {
    Type(d, c.field, c.typed);
    if (c.second_field != 0) Type(d, c.second_field, c.second_typed);
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(command);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back(), std::string("box: ") + caption + ": " + c.refusal);
  EXPECT_EQ(Work(), file);
  std::string run = file;
  const std::size_t at = run.find(c.run_edit.first);
  ASSERT_NE(at, std::string::npos) << c.run_edit.first;
  run.replace(at, c.run_edit.first.size(), c.run_edit.second);
  WriteFileBytes(WorkFile(), run);
  ConsoleCapture console;
  PathText path;
  path.Assign(WorkFile().string());
  EXPECT_EQ(RunEngine(0, path), 1);
  EXPECT_NE(console.Text().find(c.run), std::string::npos) << console.Text();
}

inline std::vector<std::string> EditorWindowTest::CheckOffersTypedBack(int command, std::span<const int> fields,
                                                                      std::span<const char* const> texts, int finish) {
  constexpr std::string_view kOffer = " can be written.";
  std::vector<std::string> taken;
  for (const int field : fields) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " in " + std::to_string(field));
      WriteFileBytes(WorkFile(), example_);
      AnswererScope answers;
      answers.QueueDialog([&](QDialog& d) {
        Type(d, field, text);
        Click(d, finish);
        if (!d.isVisible()) return;
        const std::string asked = answers.Asked().empty() ? std::string() : answers.Asked().back();
        if (!asked.ends_with(kOffer)) {
          Click(d, kCancelButton);
          return;
        }
        const std::string head = asked.substr(0, asked.size() - kOffer.size());
        const std::string offer = head.substr(head.find_last_of(' ') + 1);
        Type(d, field, offer.c_str());
        Click(d, finish);
        EXPECT_FALSE(d.isVisible()) << asked << " then " << answers.Asked().back();
        if (d.isVisible()) Click(d, kCancelButton);
        else taken.push_back(std::to_string(field) + ": " + text + " -> " + offer);
      });
      answers.QueueMessageBoxAnswer(1);
      answers.QueueMessageBoxAnswer(1);
      DispatchMenuCommand(command);
      EXPECT_EQ(answers.Unanswered(), 0);
    }
  }
  return taken;
}

inline std::string EditorWindowTest::CheckRangeTypedBack(int command, int field, const char* text, int finish) {
  SCOPED_TRACE(std::string(text) + " in " + std::to_string(field));
  std::string refusal;
  {
    WriteFileBytes(WorkFile(), example_);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, field, text);
      Click(d, finish);
      if (!answers.Asked().empty()) refusal = answers.Asked().back();
      if (d.isVisible()) Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(command);
  }
  std::smatch ends;
  const std::regex named("(?:holds numbers from|outside its range,) (\\S+) to (\\S+?)\\.?(?: |$)");
  EXPECT_TRUE(std::regex_search(refusal, ends, named)) << refusal;
  for (const std::string& end : {ends.str(1), ends.str(2)}) {
    if (end.empty() || refusal.find("The end " + end + " of that range is refused") != std::string::npos) continue;
    WriteFileBytes(WorkFile(), example_);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, field, end.c_str());
      Click(d, finish);
      EXPECT_FALSE(d.isVisible()) << refusal << " then " << end << ": " << answers.Asked().back();
      if (d.isVisible()) Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(command);
  }
  return refusal;
}

}  // namespace torval::test
