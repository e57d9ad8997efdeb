// The result tools run on the open project: distances and angles, the result table, the
// structure CIF, the powder-data CIF, the ATOMS input file and the Fourier synthesis. Each
// output file is then shown in the settings' editor, started with the file's absolute path as
// its one argument.
#include <string>

#include "console/console.h"
#include "distances/geometry_run.h"
#include "fourier/fourier_synthesis.h"
#include "project/long_file_names.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "reports/atoms_input.h"
#include "reports/powder_cif.h"
#include "reports/result_table.h"
#include "reports/structure_cif.h"
#include "workbench/external_programs.h"
#include "workbench/project_commands.h"

namespace torval {
namespace {

// "%" + base name + extension, resolved in the current directory (the project directory).
PathText GeneratedName(std::string_view extension) {
  PathText name;
  if (!name.Assign("%" + g_project_files.base_name.Str() + std::string(extension))) {
    WriteConsoleLine(" file name too long for " + g_project_files.base_name.Str());
  }
  return name;
}

// A project list ("mlt" or "MLT" after the last point) is the input of the tools that take
// one; otherwise the working copy.
PathText ListOrWorkingCopy() {
  const std::string_view name = g_project_files.project_file.Trimmed();
  const std::size_t point = name.rfind('.');
  if (point != std::string_view::npos) {
    const std::string_view ending = name.substr(point + 1, 3);
    if (ending == "mlt" || ending == "MLT") return g_project_files.project_file;
  }
  return g_project_files.work_file;
}

// Runs the tool; on failure logs `error_line`, otherwise shows the output in the editor.
template <typename Tool>
void RunToolThenEdit(std::string_view start_line, std::string_view error_line, const PathText& output, Tool tool) {
  if (!start_line.empty()) LogStatus(start_line);
  if (output.IsBlank() || tool() != 0) {
    LogStatus(error_line);
    return;
  }
  ShowFileInProgram(g_app_settings.editor_program.Trimmed(), output.Trimmed());
}

void Distances(int mode) {
  const PathText input = ListOrWorkingCopy();
  const PathText output = GeneratedName(".dis");
  RunToolThenEdit("Starting KALDEN", "Error in KALDEN", output, [&] { return RunKalden(input, output, mode); });
}

}  // namespace

void RunDistances() { Distances(2); }

void RunDistancesFull() { Distances(3); }

void AddPeaksAndDistances() {
  const PathText peaks = GeneratedName(".prm");
  const int added = AppendTextFile(peaks, g_project_files.work_file);
  LogStatus(FormatIntegerField(added, 5) + " lines added to project file");
  const PathText output = GeneratedName(".dis");
  RunToolThenEdit({}, "Error in KALDEN", output, [&] { return RunKalden(g_project_files.work_file, output, 1); });
}

void RunTable() {
  const PathText input = ListOrWorkingCopy();
  const PathText output = GeneratedName(".tab");
  const int mode = g_editor_requests.table_mode;
  RunToolThenEdit("Starting TABLE", "Error in TABLE", output,
                  [&] { return WriteResultTable(input, output, mode, g_project_files.base_name.Trimmed()); });
}

void RunCif() {
  const PathText output = GeneratedName(".cif");
  RunToolThenEdit("Starting CIF", "Error in CIF", output,
                  [&] { return WriteStructureCif(g_project_files.work_file, output); });
}

void RunRawDataCif() {
  const JobControl& job = g_job_control;
  JobIntegers integers = {job.job_code, job.profile_code, job.phase_count, job.background_type,
                          job.excluded_region_count, job.atom_type_count, job.weighting, job.point_step};
  if (!FileNameUsable(g_project_files.summary_file)) return;
  PathText output;
  const int status = WriteRawDataCif(g_project_files.work_file, g_project_files.summary_file,
                                     g_project_files.base_name, integers, output);
  g_job_control = JobControl{integers[0], integers[1], integers[2], integers[3],
                             integers[4], integers[5], integers[6], integers[7]};
  if (status == 0) ShowFileInProgram(g_app_settings.editor_program.Trimmed(), output.Trimmed());
}

void RunAtomsInput() {
  const PathText output = GeneratedName(".inp");
  RunToolThenEdit("Starting wAtoms", "Error in wAtoms", output, [&] { return wAtoms(g_project_files.work_file, output); });
}

void RunFourier() {
  if (!FileNameUsable(g_project_files.fourier_file)) return;
  LogStatus("Starting Fourier calculation");
  WriteConsoleLine(" " + g_project_files.fourier_file.Str());
  if (ComputeFourierSynthesis(g_project_files.work_file.Trimmed(), g_project_files.fourier_file.Trimmed(),
                              g_project_files.base_name.Trimmed(), g_project_files.project_dir.Trimmed()) != 0) {
    LogStatus("Fourier calculation interupted");
  }
}

}  // namespace torval
