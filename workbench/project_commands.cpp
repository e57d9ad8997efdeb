// Opening, saving under another name, creating, updating, backing up and restoring projects,
// and the external editor on the working copy and the listing.
#include "workbench/project_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/interrupt.h"
#include "engine/run/engine_files.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/shelx_import.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "workbench/project_argument.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_helpers.h"
#include "workbench/directories.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "project/project.h"
#include "workbench/project_paths.h"
#include "project/status_line.h"

namespace torval {
namespace {

constexpr std::string_view kProjectFilter = "Project File (*.rec)";

// The kind told by the last three characters of the name, all lower or all upper case; any
// other ending is a project file.
int ProjectKindOf(std::string_view name) {
  name = TrimRight(name);
  if (name.size() < 3) return kProjectFile;
  const std::string_view end = name.substr(name.size() - 3);
  static constexpr std::string_view kEndings[] = {"rec", "REC", "mlt", "MLT", "exp", "EXP", "edt", "EDT"};
  for (int i = 0; i < 8; ++i) {
    if (end == kEndings[i]) return i / 2;
  }
  return kProjectFile;
}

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

// The output names a project's records give, each with the extension of its default name.
struct OutputName {
  std::string_view keyword;
  std::string_view extension;
  PathText ProjectFiles::*field;
};
constexpr OutputName kOutputNames[] = {{"PWPR", ".par", &ProjectFiles::work_file},
                                       {"PWUT", ".out", &ProjectFiles::list_file},
                                       {"PWSM", ".sum", &ProjectFiles::summary_file},
                                       {"PWFO", ".fou", &ProjectFiles::fourier_file}};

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

void ShowStatusTitle(std::string_view title) { SetStatusBarText(1, kStatusNoBorder, title.substr(0, 20)); }

// Splits a full path into directory (with its final '/') and name; false when either does not
// fit the path width (with a status line).
bool SplitProjectPath(std::string_view path, PathText& directory, PathText& name) {
  path = TrimRight(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!directory.Assign(dir) || !name.Assign(file)) {
    LogStatus("Path too long: " + std::string(path));
    return false;
  }
  return true;
}

// ---- Files read whole -------------------------------------------------------------------

// Longest file read whole for a comparison; a record file is far smaller.
constexpr std::size_t kMaxComparedBytes = 16u << 20;

// The whole regular file; false when it is missing, not a regular file, unreadable or larger
// than kMaxComparedBytes.
bool ReadWholeFile(const std::string& native_path, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  if (::stat(native_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = OpenRegularFile(native_path);
  if (fd < 0) return false;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxComparedBytes) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

// True when `a` was modified later than `b`.
bool ModifiedLater(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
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
  std::array<NamedFile, std::size(kOutputNames)> outputs;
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

// Names, title and JOBT of the project from the loaded record table (`lines` lines of
// `project_path`), the output names checked. 0, or −1 after a status line.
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

// ---- The working copy as the project file holds it ---------------------------------------

struct SavedWorkingCopy {
  bool valid = false;
  std::string bytes;  // the working copy's content when it and the project file were made equal
};

SavedWorkingCopy& Saved() {
  static SavedWorkingCopy saved;
  return saved;
}

// The working copy whose changes the user has just chosen to give up (native path): opening
// its project again replaces it without a further question.
std::string& DeclinedWorkingCopy() {
  static std::string path;
  return path;
}

// ---- The directory lock --------------------------------------------------------------------

// The lock that every workbench and every run takes on the directory of its "%par.tmp" (the
// project directory) while it works there.
struct DirectoryLock {
  std::unique_ptr<HeldFile> held;
  std::string directory;  // native, with its final '/'
  bool lent = false;      // given up for a run inside this program
};

DirectoryLock& Lock() {
  static DirectoryLock lock;
  return lock;
}

std::string DirectoryText(std::string_view directory) {
  std::string dir = NativePath(directory);
  if (dir.empty()) dir = "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// A claim on a project directory, taken before a project there is opened or made and adopted
// as the workbench's lock once it is; a claim not adopted is given up at its end.
class DirectoryClaim {
 public:
  // True when the directory is held: by the workbench already, or by this claim. Otherwise a
  // status line names the directory and ends with `refused` (what does not happen).
  bool Take(std::string_view directory, std::string_view refused) {
    directory_ = DirectoryText(directory);
    const DirectoryLock& lock = Lock();
    if (lock.held != nullptr && lock.held->IsClaimed() && SameFileObject(lock.directory, directory_)) return true;
    fresh_ = std::make_unique<HeldFile>();
    switch (fresh_->Claim(directory_ + std::string(kTempParameterFile))) {
      case HeldFile::ClaimResult::kClaimed:
        return true;
      case HeldFile::ClaimResult::kBusy:
        LogStatus("Another workbench or a run is using the directory " + directory_ + "; " + std::string(refused));
        break;
      case HeldFile::ClaimResult::kFailed:
        LogStatus("Cannot lock the directory " + directory_ + "; " + std::string(refused));
        break;
    }
    fresh_.reset();
    return false;
  }

  // The claim becomes the workbench's lock; a lock on another directory is given up.
  void Adopt() {
    if (fresh_ == nullptr) return;
    DirectoryLock& lock = Lock();
    lock.held = std::move(fresh_);
    lock.directory = directory_;
    lock.lent = false;
  }

 private:
  std::string directory_;
  std::unique_ptr<HeldFile> fresh_;
};

// Opening by directory and name (File > Open, a recent project, the command line).
void OpenProjectIn(const PathText& directory, const PathText& name) {
  g_project_files.project_file = name;
  g_project_files.project_dir = directory;
  g_project_files.project_type = ProjectKindOf(name.View());
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting directory");
    CloseProject();
    return;
  }
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), name.Str() + " is not opened")) {
    CloseProject();
    return;
  }
  // With the directory held, the temporary files that killed writers left there are removed.
  RemoveStaleTemporaryFiles(NativePath(directory.View()));
  if (InitProject() != 0) return;
  claim.Adopt();
  UpdateRecentProjects();
  EnableProjectMenus(1);
  ShowFullPatternPlot();
}

void TileWindows() {
  if (g_window_handles.frame != nullptr) g_window_handles.frame->TileChildren(true);
}

// Starts the settings' editor on `file` (its absolute path as the one argument, no shell) and
// waits for it.
void RunEditorOn(const PathText& file) { ShowFileInProgram(g_app_settings.editor_program.Trimmed(), file.Trimmed()); }

// ---- New Project ----------------------------------------------------------------------

struct NewProjectSource {
  std::string_view filter;
  std::string_view extension;
  std::string_view title;
  int (*import)(int, const PathText&);
};

const NewProjectSource* SourceOf(int source) {
  static const NewProjectSource kSources[] = {
      {"SHELX File (*.ins)", "ins", "SHELX File", &ImportShelxIns},
      {"CIF (*.cif)", "cif", "Crystallographic Information File", &ImportCIF},
      {"EXPO output file (*.out)", "out", "EXPO Output File", &ImportExpoOutput},
  };
  if (source < 2 || source > 4) return nullptr;
  return &kSources[source - 2];
}

// Phase 1 and its atoms emptied, so that nothing of an earlier project reaches the new one.
void ClearPhaseOne() {
  ResetPhaseTable();
  ResetAtomList();
  g_job_control.phase_count = 1;
}

void SetDefaultPhaseOne() {
  ClearPhaseOne();
  g_phase_table.atom_count[1] = 1;
  g_phase_table.atom_total = 1;
  g_phase_table.space_group[1].Assign("P 1");
  for (int i = 1; i <= 3; ++i) g_phase_table.cell[1][i] = 10.0f;
  for (int i = 4; i <= 6; ++i) g_phase_table.cell[1][i] = 90.0f;
  g_atom_list.label[1].Assign("H");
  g_atom_list.atom_type[1] = 1;
  g_atom_list.params[1][4] = 1.0f;
  g_atom_list.params[1][5] = 1.0f;
}

RecordLine MakeRecord(std::string_view keyword, std::string_view data) {
  RecordLine line;
  std::string text(keyword);
  text.resize(10, ' ');
  text += data;
  line.AssignCut(text);
  return line;
}

std::string Reals105(const float* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += FormatFixedField(values[i], 10, 5);
  return text;
}

std::string AtomHead(int atom) { return std::string(g_atom_list.label[atom].View()); }

// The records of phase 1 for the new project's working copy.
std::vector<RecordLine> NewProjectBlock(int source) {
  std::vector<RecordLine> block;
  const PhaseTable& pt = g_phase_table;
  const AtomList& al = g_atom_list;
  if (source == 2 || source == 4) {
    block.push_back(MakeRecord("TITL", g_project_files.title.Trimmed()));
    const float lambda[3] = {g_project_controls.alpha1, g_project_controls.alpha2, g_project_controls.alpha_ratio};
    block.push_back(MakeRecord("ELAM", Reals105(lambda, 3)));
  }
  block.push_back(MakeRecord("PHTI", pt.phase_title[1].Trimmed()));
  std::string phna = FormatIntegerField(pt.atom_count[1], 5);
  const float vectors[9] = {pt.orientation_vectors[1][1], pt.orientation_vectors[1][2], pt.orientation_vectors[1][3],
                            pt.anisotropy_vector[1][1],   pt.anisotropy_vector[1][2],   pt.anisotropy_vector[1][3],
                            pt.orientation_vectors[1][4], pt.orientation_vectors[1][5], pt.orientation_vectors[1][6]};
  for (float v : vectors) phna += FormatFixedField(v, 5, 1);
  block.push_back(MakeRecord("PHNA", phna));
  block.push_back(MakeRecord("SPGR", pt.space_group[1].Trimmed()));
  block.push_back(MakeRecord("CELL", Reals105(&pt.cell[1][1], 6)));
  if (source == 3) block.push_back(MakeRecord("SDCE", Reals105(&pt.cell_esd[1][1], 6)));

  const int atoms = pt.atom_count[1];
  bool anisotropic = false;
  for (int a = 1; a <= atoms; ++a) {
    for (int k = 6; k <= 11; ++k) anisotropic = anisotropic || al.params[a][k] != 0.0f;
  }
  for (int a = 1; a <= atoms; ++a) {
    const std::string label = AtomHead(a);
    block.push_back(MakeRecord("XYZ ", label + "   " + FormatIntegerField(al.atom_type[a], 3) + Reals105(&al.params[a][1], 5)));
    if (source == 3) block.push_back(MakeRecord("SDXY", label + "      " + Reals105(&al.params_esd[a][1], 5)));
    if (anisotropic || source == 3) block.push_back(MakeRecord("BETA", label + "      " + Reals105(&al.params[a][6], 6)));
    if (anisotropic && source == 3) {
      block.push_back(MakeRecord("SDBE", label + "      " + Reals105(&al.params_esd[a][6], 6)));
    }
  }
  return block;
}

// Fills phase 1 from the source's file; false when the dialog was cancelled or the import
// failed (the defaults are then taken).
bool ImportPhaseOne(int source) {
  const NewProjectSource* from = SourceOf(source);
  PathText directory = g_project_files.project_dir;
  PathText name;
  if (AskOpenFileName(directory, from->filter, from->extension, from->title, name) != 1) {
    LogStatus("Invalid file selection");
    return false;
  }
  PathText file = name;
  if (PrefixDirectory(file, directory) != 1) return false;
  ClearPhaseOne();
  if (from->import(1, file) != 0) return false;
  g_job_control.phase_count = 1;
  return true;
}

// What an opened or new project starts with, after its status line: its title in the status
// bar, no phase to add yet, no interrupt pending, and the windows told.
void BeginProjectSession() {
  ShowStatusTitle(g_project_files.title.Trimmed());
  g_editor_requests.add_phase_file.Clear();
  g_editor_requests.add_phase_source = kPhaseFromProject;
  g_interrupt_flag.interrupt_flag = 0;
  NotifyProjectOpened();
}

// A project that could not be opened: the status line `text` (unless empty), then no project
// open. Returns −1.
int NotOpened(std::string_view text) {
  if (!text.empty()) LogStatus(text);
  CloseProject();
  return -1;
}

// The open state of a new project named `name` (in the current project directory): the
// default names, the title "UNTITLED", the default JOBT, and its working copy written whole:
// the line "TITL      UNTITLED" (unless the source gives a title) and the phase of the
// source. The project file itself is not written here. 0, or −1 after a status line.
int StartNewProject(const PathText& name) {
  ProjectFiles& pf = g_project_files;
  pf.project_file = name;
  GetBaseName(pf.project_file, pf.base_name);
  for (const OutputName& out : kOutputNames) {
    if (!(pf.*out.field).Assign("%" + pf.base_name.Str() + std::string(out.extension))) {
      LogStatus("Error opening new project file");
      return -1;
    }
  }
  pf.raw_data_present = 0;
  pf.title.Assign("UNTITLED");
  g_job_control = kDefaultJobControl;
  LogStatus("Started project: " + pf.title.Str());
  BeginProjectSession();

  int source = g_editor_requests.new_project_source;
  if (SourceOf(source) != nullptr && !ImportPhaseOne(source)) source = 1;
  if (source == 1) {
    if (g_editor_requests.new_project_source != 1) LogStatus("Input with defaults");
    g_editor_requests.new_project_source = 1;
    SetDefaultPhaseOne();
  }
  g_phase_table.phase_title[1].Assign("Phase no. 1");
  g_phase_table.orientation_vectors[1] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  g_phase_table.anisotropy_vector[1] = {0.0f, 0.0f, 0.0f, 1.0f};

  std::vector<RecordLine> lines;
  const std::vector<RecordLine> block = NewProjectBlock(source);
  const bool titled = std::any_of(block.begin(), block.end(), [](const RecordLine& r) { return r.View().substr(0, 4) == "TITL"; });
  if (!titled) lines.push_back(MakeRecord("TITL", "UNTITLED"));
  lines.insert(lines.end(), block.begin(), block.end());
  if (lines.size() > static_cast<std::size_t>(kMaxRecordFileLines)) {
    LogStatus("The new project would need " + std::to_string(lines.size()) + " records, more than " +
              std::to_string(kMaxRecordFileLines) + "; no project is made");
    return -1;
  }
  PathText work_path;
  if (!ProjectFilePath(pf.work_file, work_path)) return -1;
  SafeFileWriter writer(NativePath(work_path.View()));
  bool ok = writer.Open();
  for (const RecordLine& line : lines) ok = ok && writer.Write(line.View()) && writer.Write("\r\n");
  if (!ok || !writer.Commit()) {
    LogStatus("Error opening new project file");
    return -1;
  }
  // Nothing of it is in a project file yet.
  Saved() = SavedWorkingCopy{true, std::string()};
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------

void CloseProject() {
  g_project_files.project_file.Clear();
  Saved() = SavedWorkingCopy{};
  ReleaseProjectDirectory();
  EnableProjectMenus(0);
  ShowStatusTitle({});
}

int InitProject() {
  ProjectFiles& pf = g_project_files;
  PathText project_path;
  const int lines = ProjectFilePath(pf.project_file, project_path) ? LoadRecordFile(project_path) : 0;
  if (lines < 1) {
    LogStatus(" Error opening project file.");
    return NotOpened("Project not opened: " + std::string(project_path.Trimmed()));
  }
  if (TakeProjectState(project_path, lines) != 0) return NotOpened({});

  PathText work_path;
  if (!ProjectFilePath(pf.work_file, work_path)) return NotOpened("Error initializing project");
  // A working copy left newer than the project file and different from it (a session ended
  // without Update, or a crash) is replaced only when the user says so.
  const std::string work_native = NativePath(work_path.View());
  const std::string project_native = NativePath(project_path.View());
  std::string work_bytes;
  std::string project_bytes;
  bool keep = false;
  const bool declined = !DeclinedWorkingCopy().empty() && SameFileObject(DeclinedWorkingCopy(), work_native);
  DeclinedWorkingCopy().clear();
  if (!declined && ReadWholeFile(work_native, work_bytes) && ReadWholeFile(project_native, project_bytes) &&
      work_bytes != project_bytes && ModifiedLater(work_native, project_native)) {
    const std::string question = "The working copy " + pf.work_file.Str() + " differs from " + pf.project_file.Str() +
                                 " and is newer than it. Keep it as the working copy? (No: start again from the "
                                 "project file; Cancel: do not open the project)";
    switch (AskYesNoCancel("Working copy", question)) {
      case kAnswerYes:
        keep = true;
        break;
      case kAnswerNo:
        break;
      default:
        return NotOpened("Project not opened: " + pf.project_file.Str());
    }
  }
  if (keep) {
    // The project file's content is what the kept copy is measured against.
    Saved() = SavedWorkingCopy{true, project_bytes};
  } else {
    if (CopyFileOver(project_path, work_path) != 1) return NotOpened("Error initializing project");
    NoteWorkingCopySaved();
  }
  LogStatus("Started project: " + pf.title.Str());
  if (keep) LogStatus("Working copy kept: " + pf.work_file.Str());
  BeginProjectSession();
  return 0;
}

void OpenProject() {
  if (!OfferUpdateFirst()) return;
  ResetPatternPlotView();
  PathText directory = g_project_files.project_dir;
  PathText name;
  if (AskOpenFileName(directory, kProjectFilter, "rec", "Open Project File", name) != 1) {
    LogStatus("Invalid file selection");
    CloseProject();
    return;
  }
  OpenProjectIn(directory, name);
}

void OpenRecentProject() {
  if (!OfferUpdateFirst()) return;
  ResetPatternPlotView();
  const int chosen = g_recent_projects.chosen;
  if (chosen < 1 || chosen > g_recent_projects.count) return;
  PathText directory;
  PathText name;
  if (!SplitProjectPath(g_recent_projects.paths[chosen].View(), directory, name)) return;
  OpenProjectIn(directory, name);
}

void OpenProjectPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  PathText directory;
  PathText name;
  if (error || !SplitProjectPath(full.lexically_normal().string(), directory, name)) {
    LogStatus(" Error opening project file.");
    CloseProject();
    return;
  }
  OpenProjectIn(directory, name);
}

void SaveProjectAs() {
  ResetPatternPlotView();
  ProjectFiles& pf = g_project_files;
  PathText old_path;
  if (!ProjectFilePath(pf.project_file, old_path)) return;
  PathText directory = old_path;
  PathText name;
  if (AskSaveFileName(directory, kProjectFilter, "rec", "Save Project File As", name) != 1) {
    LogStatus("Invalid file selection");
    CloseProject();
    TileWindows();
    return;
  }
  FixedText<3> extension;
  extension.Assign("rec");
  if (EnsureFileExtension(name, extension) != 1) return;
  PathText new_path = name;
  if (PrefixDirectory(new_path, directory) != 1) return;
  if (SameFileObject(NativePath(old_path.View()), NativePath(new_path.View()))) {
    LogStatus("The project cannot be saved over its own file: " + new_path.Str());
    return;
  }
  // The new directory is claimed before anything is written there.
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), "the project is not saved there") || CopyFileOver(old_path, new_path) != 1) {
    LogStatus("Error saving project as " + new_path.Str() + "; " + pf.project_file.Str() + " stays open");
    return;
  }
  pf.project_dir = directory;
  pf.project_file = name;
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting new working directory");
    CloseProject();
    return;
  }
  if (InitProject() != 0) {
    LogStatus("Error initializing project");
    return;
  }
  claim.Adopt();
  UpdateRecentProjects();
  ShowFullPatternPlot();
  EnableProjectMenus(1);
}

void CreateNewProject() {
  if (!OfferUpdateFirst()) return;
  ProjectFiles& pf = g_project_files;
  PathText directory;
  {
    const std::string_view dir = pf.project_dir.Trimmed();
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string_view::npos || !directory.Assign(dir.substr(0, slash + 1))) {
      GetWorkingDirectory(directory);
      if (!directory.IsBlank() && directory.Trimmed().back() != '/') directory.Assign(directory.Str() + "/");
    }
  }
  // Until a name is settled the open project stays as it is.
  PathText name;
  if (AskNewFileName(directory, kProjectFilter, "rec", "New Project File", name) != 1) return;
  FixedText<3> extension;
  extension.Assign("rec");
  if (EnsureFileExtension(name, extension) != 1) return;
  PathText project_path = name;
  if (PrefixDirectory(project_path, directory) != 1) return;
  std::error_code error;
  const bool exists = std::filesystem::exists(NativePath(project_path.View()), error);
  if (exists && AskOkCancel("File already exists", name.Str() + " already exists. Do you want to use it?") != 1) return;

  // From here on the open project is closed.
  ResetPatternPlotView();
  CloseProject();
  pf.project_type = kProjectFile;
  pf.project_dir = directory;
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting working directory");
    return;
  }
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), exists ? name.Str() + " is not opened" : "no project is made")) {
    LogStatus("No active project");
    return;
  }
  claim.Adopt();

  if (exists) {
    pf.project_file = name;
    if (InitProject() != 0) return;
    UpdateProject();
    UpdateRecentProjects();
    EnableProjectMenus(1);
    return;
  }
  if (StartNewProject(name) != 0) {
    CloseProject();
    return;
  }

  RunEditorCommand(kCmdEditFiles);
  RunEditorCommand(kCmdEditControls);
  RunEditorCommand(kCmdEditGlobals);
  const int phases = std::clamp(g_job_control.phase_count, 1, kMaxPhases);
  for (int p = 1; p <= phases; ++p) {
    g_editor_requests.current_phase = p;
    RunEditorCommand(kCmdEditPhase1 - 1 + p);
  }
  // The project file appears whole, in one rename, and is then read as File > Open reads it.
  if (UpdateProject() != 1) {
    LogStatus("No active project");
    CloseProject();
    return;
  }
  const int lines = LoadRecordFile(project_path);
  if (lines < 1 || TakeProjectState(project_path, lines) != 0) {
    CloseProject();
    return;
  }
  ShowStatusTitle(pf.title.Trimmed());
  NotifyProjectOpened();
  UpdateRecentProjects();
  EnableProjectMenus(1);
}

// ---------------------------------------------------------------------------------------

int UpdateProject() {
  PathText work_path;
  PathText project_path;
  if (ProjectFilePath(g_project_files.work_file, work_path) &&
      ProjectFilePath(g_project_files.project_file, project_path) && CopyFileOver(work_path, project_path) == 1) {
    NoteWorkingCopySaved();
    LogStatus("Project updated");
    return 1;
  }
  LogStatus("Error updating project");
  return 0;
}

bool ReadWorkingCopy(std::string& bytes) {
  PathText work_path;
  return !g_project_files.project_file.IsBlank() && ProjectFilePath(g_project_files.work_file, work_path) &&
         ReadWholeFile(NativePath(work_path.View()), bytes);
}

void NoteWorkingCopySaved() {
  SavedWorkingCopy& saved = Saved();
  saved.valid = ReadWorkingCopy(saved.bytes);
}

bool WorkingCopyChanged() {
  const SavedWorkingCopy& saved = Saved();
  std::string bytes;
  return saved.valid && ReadWorkingCopy(bytes) && bytes != saved.bytes;
}

bool OfferUpdateFirst() {
  DeclinedWorkingCopy().clear();
  if (!WorkingCopyChanged()) return true;
  switch (AskYesNoCancel("Unsaved changes", kUnsavedChangesQuestion)) {
    case kAnswerYes:
      return UpdateProject() == 1;
    case kAnswerNo: {
      PathText work_path;
      if (ProjectFilePath(g_project_files.work_file, work_path)) DeclinedWorkingCopy() = NativePath(work_path.View());
      return true;
    }
    default:
      return false;
  }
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

void ReleaseProjectDirectory() { Lock() = DirectoryLock{}; }

void LendProjectDirectoryToRun() {
  DirectoryLock& lock = Lock();
  if (lock.held == nullptr || !lock.held->IsClaimed()) return;
  lock.held->Release();
  lock.lent = true;
}

bool TakeBackProjectDirectory() {
  DirectoryLock& lock = Lock();
  if (!lock.lent) return true;
  lock.lent = false;
  if (lock.held == nullptr || g_project_files.project_file.IsBlank()) return true;
  if (lock.held->Claim(lock.directory + std::string(kTempParameterFile)) == HeldFile::ClaimResult::kClaimed) return true;
  LogStatus("Another workbench or a run took the directory " + lock.directory + " during the run; the project is closed");
  CloseProject();
  return false;
}

void BackupProject() {
  PathText backup;
  PathText work_path;
  PathText backup_path;
  if (backup.Assign("%" + g_project_files.base_name.Str() + ".bck") &&
      ProjectFilePath(g_project_files.work_file, work_path) && ProjectFilePath(backup, backup_path) &&
      CopyFileOver(work_path, backup_path) == 1) {
    LogStatus("Project backed up");
    return;
  }
  LogStatus("Error backing up project");
}

void RestoreProject() {
  ResetPatternPlotView();
  PathText backup;
  PathText chosen;
  PathText chosen_name;
  if (!backup.Assign("%" + g_project_files.base_name.Str() + ".bck") || !ProjectFilePath(backup, chosen)) return;
  if (ShowFileDialog(true, chosen, chosen_name, "Backup File (*.bck);;All Files (*)", "Restore Project File") != 1) {
    return;
  }
  // The chosen file itself, wherever it lies.
  PathText work_path;
  if (ProjectFilePath(g_project_files.work_file, work_path) && CopyFileOver(chosen, work_path) == 1) {
    LogStatus("Project restored");
    return;
  }
  LogStatus("Error restoring project");
}

void EditAllInEditor() { RunEditorOn(g_project_files.work_file); }

void ViewOutput() { RunEditorOn(g_project_files.list_file); }

bool RunEditorCommand(int id) {
  if (RunRegisteredHandler(id)) return true;
  LogStatus(CommandName(id) + ": not available in this version");
  return false;
}

void RegisterProjectCommands() {
  RegisterCommandHandler(kCmdNewFromDefaults, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromShelx, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromCif, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromExpo, CreateNewProject);
  RegisterCommandHandler(kCmdOpenProject, OpenProject);
  RegisterCommandHandler(kCmdRecentProject1, kCmdRecentProject4, OpenRecentProject);
  RegisterCommandHandler(kCmdSaveProjectAs, SaveProjectAs);
  RegisterCommandHandler(kCmdSaveProject, [] { UpdateProject(); });
  RegisterCommandHandler(kCmdUpdateProject, [] { UpdateProject(); });
  RegisterCommandHandler(kCmdBackupProject, BackupProject);
  RegisterCommandHandler(kCmdRestoreProject, RestoreProject);
  RegisterCommandHandler(kCmdEditAll, EditAllInEditor);
  RegisterCommandHandler(kCmdViewOutput, ViewOutput);

  RegisterCommandHandler(kCmdRefine, RefineFromMenu);
  RegisterCommandHandler(kCmdUpdateAndRun, UpdateAndRun);
  RegisterCommandHandler(kCmdDebugMode, ToggleDebugMode);

  RegisterCommandHandler(kCmdDistances, RunDistances);
  RegisterCommandHandler(kCmdDistancesFull, RunDistancesFull);
  RegisterCommandHandler(kCmdAddPeaksAndDistances, AddPeaksAndDistances);
  RegisterCommandHandler(kCmdTable, RunTable);
  RegisterCommandHandler(kCmdTablePlus, RunTable);
  RegisterCommandHandler(kCmdCif, RunCif);
  RegisterCommandHandler(kCmdCifRawData, RunRawDataCif);
  RegisterCommandHandler(kCmdAtoms, RunAtomsInput);
  RegisterCommandHandler(kCmdFourier, RunFourier);

  RegisterCommandHandler(kCmdAddPhase, AddPhase);
  RegisterCommandHandler(kCmdDeletePhase1, kCmdDeletePhase10, DeletePhase);

  SetPlotHooks(GraphicsWindowPlotHooks());
  SetProjectArgumentHandler([](const std::string& path) {
    const RunGuard guard;
    OpenProjectPath(path);
  });
}

}  // namespace torval
