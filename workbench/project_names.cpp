// The names of an open project's files and the checks made on them.
#include "workbench/project_names.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "project/status_line.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "workbench/project_paths.h"
#include "workbench/working_copy.h"

namespace torval {
namespace {

// A name from a record (its first 70 characters), or "%" + base + extension when blank.
bool TakeFileName(std::string_view keyword, std::string_view extension, PathText& field) {
  field.Clear();
  RecordLine data;
  if (FindRecord(keyword, data) == 1) field.AssignCut(data.View().substr(0, 70));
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

// The keywords a project carries.
constexpr std::string_view kProjectKeywords[] = {
    "TITL", "JOBT", "FRMT", "ENVI", "PWDT", "PWBG", "PWWG", "PWPR", "PWUT", "PWSM", "PWFO", "ELAM", "DAMP",
    "RELX", "RLIM", "ICLT", "UTPT", "POLY", "SPLC", "EXRG", "ANOM", "XSCA", "AXTB", "BXTB", "CXTB", "CNOM",
    "LIMP", "BLOK", "DSPL", "ZETT", "CZET", "AXID", "CAXI", "WAVE", "CWAV", "BKGR", "CBKG", "SDBK", "PHTI",
    "PHNA", "PHMW", "SPGR", "SYMM", "LATT", "CELL", "CCEL", "SDCE", "SCAL", "CSCA", "SDSC", "ASYM", "CASY",
    "SDAS", "HWTH", "CHWT", "SDHW", "PKSH", "CPKS", "SDPK", "STSZ", "CSTS", "SDTZ", "XYZ ", "CXYZ", "SDXY",
    "BETA", "CBET", "SDBE", "BISO", "SDBI", "FXYZ", "PXYZ", "QPLO", "CRES", "LRES", "WRES", "ARES", "CRYS",
    "CIF1", "CIF2", "RVAL", "FORD", "FLIM", "PTIT", "DIST", "TABL", "SAMP"};

// A line laid out as a record of a project: one of the project's keywords in columns 1–4, and
// columns 5–10 blank up to the first comma or control character, where a record's data may
// begin early.
bool IsProjectRecordLine(std::string_view line) {
  if (line.empty()) return false;
  char keyword[4] = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < line.size(); ++i) keyword[i] = line[i];
  UpperCaseKeyword(keyword);
  const std::string_view upper(keyword, 4);
  if (std::find(std::begin(kProjectKeywords), std::end(kProjectKeywords), upper) == std::end(kProjectKeywords)) {
    return false;
  }
  for (std::size_t c = 4; c < 10 && c < line.size(); ++c) {
    const unsigned char ch = static_cast<unsigned char>(line[c]);
    if (ch == ',' || ch < ' ') return true;
    if (ch != ' ') return false;
  }
  return true;
}

// Whether the loaded record table (`lines` lines) holds at least one project record.
bool TableHoldsProjectRecord(int lines) {
  for (int r = 1; r <= lines && r <= kRecordTableRows; ++r) {
    if (IsProjectRecordLine(g_record_table.rows[static_cast<std::size_t>(r)].View())) return true;
  }
  return false;
}

// Whether `bytes`, split into lines as the record loader splits them, hold a project record.
bool BytesHoldProjectRecord(std::string_view bytes) {
  std::size_t at = 0;
  std::string_view line;
  while (SplitNextLine(bytes, at, line)) {
    if (IsProjectRecordLine(line)) return true;
  }
  return false;
}

std::string NotAProjectText(const PathText& path) {
  return "Not a project file (it holds no project record): " + path.Str();
}

// ---- The names of the files a project's records name -----------------------------------

struct NamedFile {
  std::string_view keyword;
  std::string_view what;
  PathText name;
};

// The input files (PWDT, PWBG, PWWG) from the loaded table (their records consumed).
std::array<NamedFile, 3> TakeInputNames() {
  std::array<NamedFile, 3> inputs{{{"PWDT", "the raw data file", {}},
                                   {"PWBG", "the background file", {}},
                                   {"PWWG", "the weighting file", {}}}};
  for (NamedFile& in : inputs) {
    RecordLine data;
    if (FindRecord(in.keyword, data) == 1) in.name.AssignCut(TrimRight(data.View().substr(0, 70)));
  }
  return inputs;
}

// A name of the project as the system opens it: relative names in the project directory.
std::filesystem::path ResolvedName(const PathText& name) {
  PathText path = name;
  PrefixDirectory(path, g_project_files.project_dir);
  return std::filesystem::path(NativePath(path.View())).lexically_normal();
}

// Whether `file` lies in `directory` or below it (links of its directories followed; the
// name itself may be a link, which a rewrite replaces rather than follows).
bool LiesInDirectory(const std::filesystem::path& file, const std::filesystem::path& directory) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::weakly_canonical(directory, error);
  if (error) return false;
  const std::filesystem::path parent = std::filesystem::weakly_canonical(file.parent_path(), error);
  if (error || !file.has_filename()) return false;
  const std::filesystem::path relative = (parent / file.filename()).lexically_relative(dir);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool NamesSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  return SameFileObject(a.string(), b.string());
}

// The output names (PWPR, PWUT, PWSM, PWFO, as in ProjectFiles) checked before anything is
// written to them: each must lie in the project directory, must not be the project file or an
// input file, must differ from the others, and the working copy must not replace a file that
// is not a record file. False with a status line naming the record.
bool CheckOutputNames(const std::array<NamedFile, 3>& inputs) {
  const ProjectFiles& pf = g_project_files;
  std::array<NamedFile, kOutputNameCount> outputs;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    outputs[k] = {kOutputNames[k].keyword, "", pf.*kOutputNames[k].field};
  }
  const std::filesystem::path directory = std::filesystem::path(NativePath(pf.project_dir.View())).lexically_normal();
  const std::filesystem::path project = ResolvedName(pf.project_file);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const NamedFile& out = outputs[k];
    const std::filesystem::path target = ResolvedName(out.name);
    const std::string head = std::string(out.keyword) + " " + out.name.Str() + ": ";
    std::string fault;
    if (!LiesInDirectory(target, directory)) {
      fault = "lies outside the project directory";
    } else if (NamesSameFile(target, project)) {
      fault = "is the project file";
    } else {
      for (const NamedFile& in : inputs) {
        if (fault.empty() && !in.name.IsBlank() && NamesSameFile(target, ResolvedName(in.name))) {
          fault = "is " + std::string(in.what) + " (" + std::string(in.keyword) + ")";
        }
      }
      for (std::size_t j = 0; j < k && fault.empty(); ++j) {
        if (NamesSameFile(target, ResolvedName(outputs[j].name))) fault = "is also named by " + std::string(outputs[j].keyword);
      }
      // A working copy named by the record (not the default name) must be a record file
      // already, or nothing there yet.
      std::string bytes;
      const bool named = k == 0 && out.name.Trimmed() != "%" + pf.base_name.Str() + ".par";
      if (fault.empty() && named && ReadWholeFile(target.string(), bytes) && !bytes.empty() &&
          !BytesHoldProjectRecord(bytes)) {
        fault = "names a file that holds no project record";
      }
    }
    if (!fault.empty()) {
      LogStatus("Output file refused: " + head + fault);
      return false;
    }
  }
  return true;
}

}  // namespace

int TakeProjectState(const PathText& project_path, int lines) {
  ProjectFiles& pf = g_project_files;
  if (pf.project_type == kProjectFile && !TableHoldsProjectRecord(lines)) {
    LogStatus(NotAProjectText(project_path));
    return -1;
  }
  GetBaseName(pf.project_file, pf.base_name);
  if (!TakeOutputNames()) {
    LogStatus("Error initializing project");
    return -1;
  }
  const std::array<NamedFile, 3> inputs = TakeInputNames();
  pf.raw_data_present = inputs[0].name.IsBlank() ? 0 : 1;
  RecordLine data;
  pf.title.Clear();
  if (FindRecord("TITL", data) == 1) pf.title.AssignCut(data.View().substr(0, 60));
  if (pf.title.IsBlank()) pf.title.Assign("UNTITLED");
  ReadJobControl();
  if (!CheckOutputNames(inputs)) {
    LogStatus("Error initializing project");
    return -1;
  }
  return 0;
}

bool CheckNamesBeforeRun() {
  if (g_project_files.project_type != kProjectFile) return true;
  PathText project_path;
  if (!ProjectFilePath(g_project_files.project_file, project_path)) return false;
  const int lines = LoadRecordFile(project_path);
  if (lines < 1) {
    LogStatus(" Error opening project file.");
    return false;
  }
  if (!TableHoldsProjectRecord(lines)) {
    LogStatus(NotAProjectText(project_path));
    return false;
  }
  // The names as the run will take them from the project file.
  const ProjectFiles open_files = g_project_files;
  const bool ok = TakeOutputNames() && CheckOutputNames(TakeInputNames());
  g_project_files = open_files;
  return ok;
}

}  // namespace torval
