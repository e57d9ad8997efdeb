// The names of an open project's files and the checks made on them.
#include "workbench/project_names.h"

#include <array>
#include <string>

#include "console/console.h"
#include "engine/run/output_names.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// A name from a record (its first kFileNameWidth characters), or "%" + base + extension when
// blank.
bool TakeFileName(std::string_view keyword, std::string_view extension, PathText& field) {
  field.Clear();
  RecordLine data;
  if (FindRecord(keyword, data) == 1) field.AssignCut(data.View().substr(0, kFileNameWidth));
  if (!field.IsBlank()) return true;
  if (field.Assign("%" + g_project_files.base_name.Str() + std::string(extension))) return true;
  WriteConsoleLine(" file name too long for " + g_project_files.base_name.Str());
  return false;
}

// The output names from the loaded record table into ProjectFiles (TakeFileName); false at the
// first that does not fit.
bool TakeOutputNames() {
  for (const OutputName& out : kOutputNames) {
    if (!TakeFileName(out.keyword, out.extension, g_project_files.*out.field)) return false;
  }
  return true;
}

void ReadJobControl() {
  RecordLine data;
  if (FindRecord("JOBT", data) != 1) {
    g_job_control = kDefaultJobControl;
    return;
  }
  JobControl job;
  static const Layout kJobLayout("(8I5)");
  if (!ReadFields(data.View(), kJobLayout,
                  {&job.job_code, &job.profile_code, &job.phase_count, &job.background_type,
                   &job.excluded_region_count, &job.atom_type_count, &job.weighting, &job.point_step})) {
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

// The input names (PWDT, PWBG, PWWG) from the loaded table (their records consumed).
std::array<std::string, 3> TakeInputNames() {
  static constexpr std::string_view kInputKeywords[] = {"PWDT", "PWBG", "PWWG"};
  std::array<std::string, 3> inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    RecordLine data;
    if (FindRecord(kInputKeywords[i], data) == 1) inputs[i] = TrimRight(data.View().substr(0, kFileNameWidth));
  }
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
  LogStatus("A run of " + pf.project_file.Str() + " refuses that name until it is changed (Edit Project > Files)");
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
  if (!TakeOutputNames()) {
    LogStatus("Error initializing project");
    return -1;
  }
  const std::array<std::string, 3> inputs = TakeInputNames();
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
