// The names of an open project's files and the checks made on them.
#include "workbench/project_names.h"

#include <array>
#include <string>
#include <utility>

#include "console/console.h"
#include "engine/run/output_names.h"
#include "project/long_file_names.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// The status line after a name of the open project that a run refuses, which the project opens with.
std::string RunRefusesUntilChanged() {
  return "A run of " + g_project_files.project_file.Str() +
         " refuses that name until it is changed (Edit Project > Files)";
}

// The status line of a file-name record whose name is too long (ReadRecordFileName) in the
// project file `project_path`: `/home/you/quartz.rec: line 2, PWSM: "PWSM      …": its file
// name is longer than 70 characters, the most a file-name record holds`.
std::string LongFileNameText(const PathText& project_path, const FoundRecord& found) {
  return project_path.Str() + ": " + found.Text() + ": " + LongFileNameReason();
}

// The name of the next record of `keyword` from the loaded table (ReadRecordFileName), whole;
// blank when there is none. A name too long for its record is told in the notes and remembered
// (RememberLongFileName): no file is opened or written under it.
std::string TakeRecordFileName(const PathText& project_path, std::string_view keyword) {
  RecordFileName read;
  FoundRecord found;
  if (!FindRecordFileName(keyword, read, found)) return {};
  if (read.too_long) {
    std::string text = LongFileNameText(project_path, found);
    LogStatus(text);
    if (keyword != "PWPR") LogStatus(RunRefusesUntilChanged());
    PathText name;
    name.AssignCut(read.name);
    RememberLongFileName(name, std::move(text));
  }
  return std::move(read.name);
}

// A name from a record (TakeRecordFileName), or "%" + base + extension when blank. False after a
// status line when it does not fit, or when the working copy's (PWPR) is too long: the project
// does not open.
bool TakeFileName(const PathText& project_path, const OutputName& out) {
  PathText& field = g_project_files.*out.field;
  field.Clear();
  field.AssignCut(TakeRecordFileName(project_path, out.keyword));
  if (field.Length() > kFileNameWidth && out.field == &ProjectFiles::work_file) return false;
  if (!field.IsBlank()) return true;
  if (field.Assign("%" + g_project_files.base_name.Str() + std::string(out.extension))) return true;
  WriteConsoleLine(" file name too long for " + g_project_files.base_name.Str());
  return false;
}

// The output names from the loaded record table into ProjectFiles (TakeFileName); false at the
// first that does not fit.
bool TakeOutputNames(const PathText& project_path) {
  for (const OutputName& out : kOutputNames) {
    if (!TakeFileName(project_path, out)) return false;
  }
  return true;
}

void ReadJobControl() {
  JobControl job;
  static const Layout kJobLayout("(8I5)");
  FoundRecord found;
  const int read = FindRecordValues("JOBT", kJobLayout,
                                    {&job.job_code, &job.profile_code, &job.phase_count, &job.background_type,
                                     &job.excluded_region_count, &job.atom_type_count, &job.weighting, &job.point_step},
                                    found);
  if (read == 0) {
    g_job_control = kDefaultJobControl;
    return;
  }
  if (read < 0) {
    WriteConsoleLine(" JOBT record does not read: the job defaults are taken");
    job = kDefaultJobControl;
  }
  g_job_control = job;
}

// ---- What a project file is ------------------------------------------------------------

std::string NotAProjectText(const PathText& path) {
  return "Not a project file (it holds no project record): " + path.Str();
}

// ---- The names of the files a project's records name -----------------------------------

// The input names (PWDT, PWBG, PWWG) from the loaded table (their records consumed;
// TakeRecordFileName).
std::array<std::string, 3> TakeInputNames(const PathText& project_path) {
  static constexpr std::string_view kInputKeywords[] = {"PWDT", "PWBG", "PWWG"};
  std::array<std::string, 3> inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i] = TakeRecordFileName(project_path, kInputKeywords[i]);
  return inputs;
}

// The output names (PWPR, PWUT, PWSM, PWFO, as in ProjectFiles) of the project file
// `project_path` checked as a run checks them (OutputNameRefusal). Of them Open writes only the
// working copy: false after the status line when its name is refused. A refused listing,
// summary or Fourier file name is told in the notes, with where to change it, and true
// returned: the project opens, and a run refuses the name until it is changed.
bool CheckOutputNames(const PathText& project_path, const std::array<std::string, 3>& inputs) {
  const ProjectFiles& pf = g_project_files;
  ProjectFileNames names{project_path.Str(), pf.project_dir.Str(), "%" + pf.base_name.Str() + ".par", inputs, {}};
  for (std::size_t k = 0; k < kOutputNameCount; ++k) names.outputs[k] = (pf.*kOutputNames[k].field).Str();
  // InitProject makes a working copy without project records again from the project file.
  names.working_copy_made_again = true;
  std::size_t refused = 0;
  const std::string refusal = OutputNameRefusal(names, {}, &refused);
  if (refusal.empty()) return true;
  LogStatus(refusal);
  if (refused == 0) return false;  // the working copy, which Open writes
  LogStatus(RunRefusesUntilChanged());
  return true;
}

}  // namespace

void TakeProjectTitle() {
  ProjectFiles& pf = g_project_files;
  RecordLine data;
  pf.title.Clear();
  if (FindRecord("TITL", data) == 1) pf.title.AssignCut(data.View().substr(0, 60));
  if (pf.title.IsBlank()) pf.title.Assign("UNTITLED");
}

int TakeProjectState(const PathText& project_path, int lines) {
  ProjectFiles& pf = g_project_files;
  ForgetLongFileNames();
  if (pf.project_type == kProjectFile && !TableHoldsProjectRecords(lines)) {
    LogStatus(NotAProjectText(project_path));
    return -1;
  }
  GetBaseName(pf.project_file, pf.base_name);
  const std::string refusal = ProjectNameRefusal(project_path.View());
  if (!refusal.empty()) {
    LogStatus(refusal);
    LogStatus("Error initializing project");
    return -1;
  }
  if (!TakeOutputNames(project_path)) {
    LogStatus("Error initializing project");
    return -1;
  }
  const std::array<std::string, 3> inputs = TakeInputNames(project_path);
  pf.raw_data_present = inputs[0].empty() ? 0 : 1;
  TakeProjectTitle();
  ReadJobControl();
  if (!CheckOutputNames(project_path, inputs)) {
    LogStatus("Error initializing project");
    return -1;
  }
  return 0;
}

int CheckNewProjectNames(const PathText& project_path) {
  const std::string refusal = ProjectNameRefusal(project_path.View());
  if (!refusal.empty()) {
    LogStatus(refusal);
    return -1;
  }
  return CheckOutputNames(project_path, {}) ? 0 : -1;
}

}  // namespace torval
