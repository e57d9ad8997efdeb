// Adding a phase (from defaults, the first phase of another project file, or a CIF) and
// deleting one: the phase records of the working copy are read and rewritten whole, then the
// phase menus follow and the working copy becomes the project file. A rewrite that fails
// leaves both files as they were and stops the command.
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>

#include "editors/dialog_button_ids.h"
#include "import/add_phase_dialog_ids.h"
#include "import/cif_import.h"
#include "import/import_frame.h"
#include "import/phase_from_project.h"
#include "import/phase_records.h"
#include "project/project.h"
#include "project/site_integers.h"
#include "project/status_line.h"
#include "records/fixed_layout.h"
#include "workbench/dialog_items.h"
#include "workbench/file_dialogs.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/window_placement.h"
#include "workbench/working_copy.h"

namespace torval {
namespace {


// The directory of the last Browse since the program started.
PathText& RememberedDirectory() {
  static PathText directory;
  return directory;
}

// Dialog 780 "Add new phase".
class AddPhaseDialog : public QDialog {
 public:
  explicit AddPhaseDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(DialogItemName(kAddPhaseDialogId));
    setWindowTitle(QStringLiteral("Add new phase"));
    auto* box = new QGroupBox(QStringLiteral("Input form"), this);
    box->setObjectName(DialogItemName(kAddPhaseInputFormId));
    auto* radios = new QHBoxLayout(box);
    const char* texts[] = {"From defaults", "Standard file  (.rec)", "CIF  (.cif)"};
    for (int i = 0; i < 3; ++i) {
      auto* radio = new QRadioButton(QString::fromLatin1(texts[i]), box);
      radio->setObjectName(DialogItemName(kAddPhaseFromDefaultsId + i));
      group_.addButton(radio, i + 1);
      radios->addWidget(radio);
    }
    file_ = new QLineEdit(this);
    file_->setObjectName(DialogItemName(kAddPhaseFileId));
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    browse->setObjectName(DialogItemName(kAddPhaseBrowseId));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(DialogItemName(kOkButton));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(DialogItemName(kCancelButton));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(file_);
    file_row->addWidget(browse);
    layout->addLayout(file_row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    choice_ = std::clamp(g_editor_requests.add_phase_source, 1, 3);
    group_.button(choice_)->setChecked(true);
    ShowChoice();
    connect(&group_, &QButtonGroup::idClicked, this, [this](int id) {
      choice_ = id;
      ShowChoice();
    });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
      g_editor_requests.dialog_result = kDialogCancel;
      done(kDialogCancel);
    });
    CenterWindow(this, parent);
  }

 private:
  void ShowChoice() {
    const int enabled = choice_ == kPhaseFromDefaults ? 0 : 1;
    EnableDialogItems(this, kAddPhaseFileId, kAddPhaseBrowseId, enabled);
  }

  void Browse() {
    PathText& directory = RememberedDirectory();
    directory = g_project_files.project_dir;
    PathText name;
    if (AskOpenFileName(directory, "New Phase Input File", choice_ == kPhaseFromProject ? "rec" : "cif",
                        "New Phase Input File", name) == 1) {
      SetDialogText(this, kAddPhaseFileId, name.Trimmed());
    }
  }

  void Accept() {
    g_editor_requests.add_phase_source = choice_;
    g_editor_requests.add_phase_file.Clear();
    if (choice_ != kPhaseFromDefaults) {
      FixedText<70> typed;
      GetDialogText(this, kAddPhaseFileId, typed, 70);
      g_editor_requests.add_phase_file.AssignCut(RememberedDirectory().Str() + typed.Str());
    }
    g_editor_requests.dialog_result = kDialogOk;
    done(kDialogOk);
  }

  QButtonGroup group_;
  QLineEdit* file_ = nullptr;
  int choice_ = kPhaseFromProject;
};

void SetDefaultPhase(int m, int first_atom) {
  PhaseTable& pt = g_phase_table;
  pt.phase_title[m].Assign("Default phase");
  pt.atom_count[m] = 1;
  pt.orientation_vectors[m] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  pt.anisotropy_vector[m] = {0.0f, 0.0f, 0.0f, 1.0f};
  pt.space_group[m].Assign("P 1");
  pt.cell[m] = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  pt.cell_esd[m] = {};
  pt.scale[m] = 0.01f;
  pt.overall_b[m] = 0.0f;
  pt.orientation1[m] = 1.0f;
  pt.asymmetry[m] = 0.0f;
  pt.orientation2[m] = 1.0f;
  pt.profile[m] = {};
  pt.profile[m][3] = 0.02f;
  pt.shape[m] = {};
  pt.shape[m][1] = 0.5f;
  pt.operator_count[m] = 0;
  pt.cell_mass[m] = 0.0f;
  pt.absorption_coefficient[m] = 0.0f;
  pt.f000[m] = 0.0f;
  AtomList& al = g_atom_list;
  al.label[first_atom].Assign("H");
  al.atom_type[first_atom] = 1;
  al.params[first_atom] = {};
  al.params[first_atom][4] = 1.0f;
  al.params[first_atom][5] = 1.0f;
  al.params_esd[first_atom] = {};
  al.site[first_atom] = {};
}

void SetCifPhaseDefaults(int m) {
  PhaseTable& pt = g_phase_table;
  pt.phase_title[m].Assign("CIF phase");
  pt.orientation_vectors[m] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  pt.anisotropy_vector[m] = {0.0f, 0.0f, 0.0f, 1.0f};
  pt.orientation1[m] = 1.0f;
  pt.orientation2[m] = 1.0f;
  pt.profile[m][3] = 0.02f;
  pt.shape[m][1] = 0.5f;
  pt.scale[m] = 0.01f;
}

void ClearPhaseCodewords(int m, int first_atom) {
  PhaseTable& pt = g_phase_table;
  pt.scale_cw[m] = pt.overall_b_cw[m] = pt.orientation1_cw[m] = pt.asymmetry_cw[m] = pt.orientation2_cw[m] = 0.0f;
  pt.cell_cw[m] = {};
  pt.shape_cw[m] = {};
  pt.profile_cw[m] = {};
  for (int a = first_atom; a <= pt.atom_total && a <= kMaxAtoms; ++a) g_atom_list.params_cw[a] = {};
}

int AtomsBefore(int phase) {
  int s = 0;
  for (int p = 1; p < phase; ++p) s += g_phase_table.atom_count[p];
  return s;
}

// The phase model of the working copy. A working copy that cannot be loaded leaves no project
// open, as after a failed Open (ReadPhaseRecords has said so and blanked the name); one whose
// records cannot be taken (beyond the capacities, or a phase's atom count that does not read)
// leaves the project as it was, and a box headed `title` says why.
bool ReadPhaseModel(const char* title) {
  if (ReadPhaseRecords()) return true;
  if (g_project_files.project_file.IsBlank()) CloseProject();
  const std::string refusal = PhaseRecordsRefusal();
  if (!refusal.empty()) ShowWarningBox(title, refusal);
  return false;
}

// The menus, then the working copy over the project file; false when the rewrite failed.
bool FinishPhaseRewrite(bool written) {
  if (!written) {
    LogStatus("Error writing phase records");
    return false;
  }
  return true;
}

}  // namespace

void AddPhase() {
  if (g_project_files.project_type != kProjectFile) return;
  {
    AddPhaseDialog dialog(g_window_handles.frame);
    g_editor_requests.dialog_result = kDialogCancel;
    RunModalDialog(dialog);
  }
  if (g_editor_requests.dialog_result <= kDialogCancel) return;
  if (!ReadPhaseModel("Add new phase")) return;
  const int n = g_job_control.phase_count;
  const int s = AtomsBefore(n + 1);
  const int m = n + 1;
  const int source = g_editor_requests.add_phase_source;
  if (n >= kMaxPhases) {
    LogStatus("No phase added: the project has ten phases already");
    return;
  }
  if (source == kPhaseFromDefaults && s >= kMaxAtoms) {
    LogStatus("No phase added: the atom list is full");
    return;
  }
  PathText file = g_editor_requests.add_phase_file;
  if (source == kPhaseFromDefaults) {
    SetDefaultPhase(m, s + 1);
  } else {
    // A file that gives no phase with atoms adds nothing, and a box says why.
    const bool from_project = source == kPhaseFromProject;
    const int atoms_read = g_phase_table.atom_total;
    const std::string failure = ImportPhaseFailure(
        [&] { return from_project ? LoadPhaseFromRecFile(m, file) : ImportCIF(m, file); }, m, file.Trimmed(),
        from_project ? "a project file" : "a CIF");
    if (!from_project && g_project_files.debug_mode != 0) ShowWarningBox("Progress", "ImportCIF return");
    if (!failure.empty()) {
      // The phase counts in memory stay those of the working copy, which is left as it was.
      g_job_control.phase_count = n;
      g_phase_table.atom_total = atoms_read;
      LogStatus("No phase added");
      ShowWarningBox("Add new phase", failure + "\nNo phase is added.");
      return;
    }
    if (!from_project) SetCifPhaseDefaults(m);
  }
  g_job_control.phase_count = m;
  g_phase_table.atom_total = AtomsBefore(m + 1);
  ClearPhaseCodewords(m, s + 1);
  // Neither the default phase nor a project file's phase nor a CIF's brings site integers;
  // they are set from the new phase's group and cell as the phase editor's OK sets them, so
  // that the records written hold the right model even when the editor that follows is
  // cancelled, and its OK with nothing typed changes no value.
  g_editor_requests.current_phase = m;
  for (int a = s + 1; a <= g_phase_table.atom_total; ++a) StoreSiteIntegers(a);
  // The values of another project file are the user's and keep every digit; defaults and
  // an import's values are written in the records' layouts.
  const NewRecordValues new_values =
      source == kPhaseFromProject ? NewRecordValues::kAllDigits : NewRecordValues::kLayout;
  if (!FinishPhaseRewrite(WritePhaseRecords(0, new_values))) return;
  EnablePhaseMenus();
  UpdateProject();
  g_editor_requests.current_phase = m;
  RunEditorCommand(kCmdEditPhase1 - 1 + m);
}

void DeletePhase() {
  const int k = g_editor_requests.delete_phase;
  if (g_project_files.project_type != kProjectFile) {
    LogStatus("Phases are deleted in project files only");
    return;
  }
  if (!ReadPhaseModel("Delete Phase")) return;
  const int n = g_job_control.phase_count;
  if (n <= 1) return;
  if (k < 1 || k > n) {
    LogStatus("Phase no. " + FormatIntegerField(k, 2) + " does not exist");
    return;
  }
  // The phases are rewritten at once, with no way back but Restore: ask first, Cancel the
  // default.
  // The lines that do not read and stay are told first: the deletion keeps them as they stand.
  std::string question = PhaseRecordsUnreadKeptNotice(k);
  if (!question.empty()) question += "\n";
  question +=
      "Delete phase " + std::to_string(k) + " (" + g_phase_table.phase_title[static_cast<std::size_t>(k)].Str() + ")?";
  if (AskOkCancel("Delete Phase", question, BoxDefault::kNo) != 1) return;
  if (!FinishPhaseRewrite(WritePhaseRecords(k))) return;
  LogStatus("Phase no. " + FormatIntegerField(k, 2) + " has been deleted");
  EnablePhaseMenus();
  UpdateProject();
}

}  // namespace torval
