/*
 * Lets the user choose which curves the pattern plot shows. EditPatternOptions loads the work
 * file, fills g_job_control from its JOBT record and runs the dialog with the phase count found
 * there. The constructor sets the boxes from the current view, and OK sends them back through
 * Store. Both buttons close with the same result, so the caller learns of a change by comparing
 * g_graph_view.pattern_options before and after.
 */
#include "workbench/pattern_options_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "console/console.h"
#include "editors/dialog_button_ids.h"
#include "plot/pattern_data.h"
#include "project/project.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "workbench/dialog_items.h"
#include "workbench/main_window.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

// The option boxes in the order of PatternOptionFlags::options.
constexpr std::array<int, 5> kOptionIds{kIdRawData, kIdSum, kIdDifference, kIdBackground, kIdBraggPositions};

QCheckBox* NewBox(QWidget* parent, int id, const char* text) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  // The constructor and Store find the boxes again by this name, so each id must be used for one
  // box only.
  box->setObjectName(DialogItemName(id));
  return box;
}

}  // namespace

PatternOptionsDialog::PatternOptionsDialog(int phase_count, QWidget* parent)
    : QDialog(parent), phase_count_(phase_count) {
  setObjectName(QStringLiteral("dialog_2573"));
  setWindowTitle(QStringLiteral("Pattern plot options"));
  auto* layout = new QVBoxLayout(this);

  auto* options = new QGridLayout();
  options->addWidget(NewBox(this, kIdRawData, "Raw data"), 0, 0);
  options->addWidget(NewBox(this, kIdDifference, "Difference curve"), 1, 0);
  options->addWidget(NewBox(this, kIdBackground, "Background"), 0, 1);
  options->addWidget(NewBox(this, kIdBraggPositions, "Bragg positions"), 1, 1);
  layout->addLayout(options);

  auto* group = new QGroupBox(QStringLiteral("Calculated data"), this);
  group->setObjectName(DialogItemName(kIdCalculatedGroup));
  auto* calculated = new QGridLayout(group);
  calculated->addWidget(NewBox(group, kIdSum, "Sum"), 0, 0);
  // Phase 1 to 3 under Sum, 4 to 7 in the second column, 8 to 10 in the third.
  for (int p = 1; p <= kMaxPhases; ++p) {
    // Sum takes row 0 of the first column, so phase 1 starts at row 1 there, while the other
    // columns start at row 0: phase 6 goes to row 2, column 1, and phase 9 to row 1, column 2.
    const int row = p <= 3 ? p : (p <= 7 ? p - 4 : p - 8);
    const int column = p <= 3 ? 0 : (p <= 7 ? 1 : 2);
    const std::string text = "Phase " + std::to_string(p);
    // Phase ids run on from kIdPhase1 without gaps; the lookups below and in Store use the same
    // sum.
    calculated->addWidget(NewBox(group, kIdPhase1 + p - 1, text.c_str()), row, column);
  }
  layout->addWidget(group);

  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(DialogItemName(kOkButton));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(DialogItemName(kCancelButton));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    Store();
    done(1);
  });
  // Cancel differs from OK only in leaving out Store.
  connect(cancel, &QPushButton::clicked, this, [this] { done(1); });

  const PatternOptionFlags flags = PatternOptionFlagsFromView(phase_count_);
  for (std::size_t k = 0; k < kOptionIds.size(); ++k) {
    // The result of findChild is used unchecked, so this must come after all boxes are made.
    findChild<QCheckBox*>(DialogItemName(kOptionIds[k]))->setChecked(flags.options[k] != 0);
  }
  for (int p = 1; p <= kMaxPhases; ++p) {
    auto* box = findChild<QCheckBox*>(DialogItemName(kIdPhase1 + p - 1));
    box->setChecked(flags.phases[static_cast<std::size_t>(p)] != 0);
    box->setEnabled(flags.phase_enabled[static_cast<std::size_t>(p)]);
  }
  if (g_window_handles.frame != nullptr) CenterWindow(this, g_window_handles.frame);
}

void PatternOptionsDialog::Store() {
  PatternOptionFlags flags;
  for (std::size_t k = 0; k < kOptionIds.size(); ++k) {
    flags.options[k] = findChild<QCheckBox*>(DialogItemName(kOptionIds[k]))->isChecked() ? 1 : 0;
  }
  for (int p = 1; p <= kMaxPhases; ++p) {
    const auto* box = findChild<QCheckBox*>(DialogItemName(kIdPhase1 + p - 1));
    // A disabled box counts as off even when it shows a check mark.
    flags.phases[static_cast<std::size_t>(p)] = box->isEnabled() && box->isChecked() ? 1 : 0;
  }
  StorePatternOptionFlags(flags, phase_count_);
}

void EditPatternOptions() {
  PathText work = g_project_files.work_file;
  // The order matters: a blank name is turned away first, then the directory is put before the
  // name, and only that full path is loaded.
  if (work.IsBlank() || PrefixDirectory(work, g_project_files.project_dir) != 1 || LoadRecordFileToRewrite(work) < 1) {
    WriteConsoleLine(" Error opening project file ");
    return;
  }
  // Without a JOBT record, or with one whose numbers do not read, the dialog works with one
  // phase.
  std::array<int, 8> job = kPatternDefaultJobControl;
  FoundRecord found;
  if (FindRecordValues("JOBT", Layout("8I5"), {&job[0], &job[1], &job[2], &job[3], &job[4], &job[5], &job[6], &job[7]},
                       found) < 0) {
    RecordLine data;
    RecordTextOf(found.line, data);
    WriteConsoleLine(" Error reading " + std::string(data.Trimmed()));
    // A failed read may have replaced some of the numbers already, so all eight are set back
    // together.
    job = kPatternDefaultJobControl;
  }
  // Set before the dialog opens and kept afterwards, even when the user cancels.
  g_job_control = JobControl{job[0], job[1], job[2], job[3], job[4], job[5], job[6], job[7]};

  const int old_options = g_graph_view.pattern_options;
  PatternOptionsDialog dialog(g_job_control.phase_count, g_window_handles.frame);
  RunModalDialog(dialog);
  // With one phase the plot is repainted only if the options changed; with more it is repainted
  // each time, after Cancel too.
  if (g_job_control.phase_count > 1 || g_graph_view.pattern_options != old_options) {
    NotifyGraphicsWindow(kRepaintGraphicsWindow);
  }
}

}  // namespace torval
