// The names of the files a project's records give a run, checked before anything is written.
#include "engine/run/output_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/run/engine_files.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/text_utils.h"

namespace torval {
namespace {

namespace fs = std::filesystem;

// The keywords a project carries.
constexpr std::string_view kProjectKeywords[] = {
    "TITL", "JOBT", "FRMT", "ENVI", "PWDT", "PWBG", "PWWG", "PWPR", "PWUT", "PWSM", "PWFO", "ELAM", "DAMP",
    "RELX", "RLIM", "ICLT", "UTPT", "POLY", "SPLC", "EXRG", "ANOM", "XSCA", "AXTB", "BXTB", "CXTB", "CNOM",
    "LIMP", "BLOK", "DSPL", "ZETT", "CZET", "AXID", "CAXI", "WAVE", "CWAV", "BKGR", "CBKG", "SDBK", "PHTI",
    "PHNA", "PHMW", "SPGR", "SYMM", "LATT", "CELL", "CCEL", "SDCE", "SCAL", "CSCA", "SDSC", "ASYM", "CASY",
    "SDAS", "HWTH", "CHWT", "SDHW", "PKSH", "CPKS", "SDPK", "STSZ", "CSTS", "SDTZ", "XYZ ", "CXYZ", "SDXY",
    "BETA", "CBET", "SDBE", "BISO", "SDBI", "FXYZ", "PXYZ", "QPLO", "CRES", "LRES", "WRES", "ARES", "CRYS",
    "CIF1", "CIF2", "RVAL", "FORD", "FLIM", "PTIT", "DIST", "TABL", "SAMP"};

// The records of the names a run reads and writes, in the order of ProjectFileNames.
struct InputRecord {
  std::string_view keyword;
  std::string_view what;
};
constexpr InputRecord kInputRecords[] = {
    {"PWDT", "the raw data file"}, {"PWBG", "the background file"}, {"PWWG", "the weighting file"}};
constexpr std::string_view kOutputKeywords[] = {"PWPR", "PWUT", "PWSM", "PWFO"};

// Symbolic links a name may pass through before it counts as going round.
constexpr int kMaxLinkHops = 40;

// `path` lexically normal, without a final separator (but the root).
fs::path Tidy(const fs::path& path) {
  fs::path tidy = path.lexically_normal();
  if (!tidy.has_filename() && tidy.has_relative_path()) tidy = tidy.parent_path();
  return tidy;
}

// `name` made absolute with every symbolic link followed, the last one too, also when it leads
// to nothing yet (a write there would create that file). Empty when the links go round or the
// path cannot be made absolute.
fs::path FollowLinks(const fs::path& name) {
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  if (error) return {};
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    const fs::path file = path.filename();
    if (file.empty() || file == "." || file == "..") {
      // A directory itself.
      path = fs::weakly_canonical(path, error);
      return error ? fs::path() : Tidy(path);
    }
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (error) return {};
    path = Tidy(parent / file);
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return {};
    path = target.is_absolute() ? target : parent / target;
  }
  return {};
}

// A name as a run opens it: a relative name placed in `directory`, links followed (empty when
// the joined path does not fit or the links go round).
fs::path Resolve(std::string_view name, std::string_view directory) {
  PathText path;
  if (!path.Assign(name) || PrefixDirectory(path, directory) != 1) return {};
  return FollowLinks(NativePath(path.View()));
}

bool SameObject(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  return a == b || SameFileObject(a.string(), b.string());
}

// Whether `file` lies in `directory` or one of its subfolders (both resolved).
bool LiesInDirectory(const fs::path& file, const fs::path& directory) {
  if (file.empty() || directory.empty()) return false;
  const fs::path relative = file.lexically_relative(directory);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Whether the file at `path` exists and is not a record file: it is not a regular file, cannot
// be read, or holds bytes but no project record.
bool HoldsNoProjectRecord(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return false;
  std::string bytes;
  if (!ReadFileStart(path.string(), static_cast<std::size_t>(kMaxWholeFileBytes), bytes)) return true;
  return !bytes.empty() && !BytesHoldProjectRecord(bytes);
}

}  // namespace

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

bool BytesHoldProjectRecord(std::string_view bytes) {
  std::size_t at = 0;
  std::string_view line;
  while (SplitNextLine(bytes, at, line)) {
    if (IsProjectRecordLine(line)) return true;
  }
  return false;
}

std::string ProjectNameRefusal(std::string_view path) {
  path = TrimRight(path);
  const std::string head = "Project file refused: " + std::string(path) + ": ";
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (file == kTempParameterFile) return head + "has the name of the run's scratch file " + std::string(kTempParameterFile);
  if (SameFileObject(NativePath(path), std::string(kTempParameterFile))) {
    return head + "is the run's scratch file " + std::string(kTempParameterFile);
  }
  FixedText<PathText::kWidth> base;
  GetBaseName(path, base.Span());
  if (base.Length() + 5 > kFileNameWidth) {
    return head + "its name is too long for its output names (\"%" + base.Str() + ".par\" has more than " +
           std::to_string(kFileNameWidth) + " characters)";
  }
  return {};
}

std::string OutputNameRefusal(const ProjectFileNames& names) {
  const std::string_view dir = TrimRight(names.directory);
  const fs::path directory = FollowLinks(dir.empty() ? std::string(".") : NativePath(dir));
  const fs::path project = FollowLinks(NativePath(names.project_file));
  const fs::path scratch[] = {FollowLinks(std::string(kTempParameterFile)),
                              Resolve(kTempParameterFile, dir)};
  std::array<fs::path, 3> inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!TrimRight(names.inputs[i]).empty()) inputs[i] = Resolve(TrimRight(names.inputs[i]), dir);
  }
  std::array<fs::path, 4> outputs;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string_view name = TrimRight(names.outputs[k]);
    const fs::path target = Resolve(name, dir);
    outputs[k] = target;
    std::string fault;
    if (!LiesInDirectory(target, directory)) {
      fault = "lies outside the project directory";
    } else if (SameObject(target, project)) {
      fault = "is the project file";
    } else {
      for (std::size_t i = 0; i < inputs.size() && fault.empty(); ++i) {
        if (SameObject(target, inputs[i])) {
          fault = "is " + std::string(kInputRecords[i].what) + " (" + std::string(kInputRecords[i].keyword) + ")";
        }
      }
      for (std::size_t j = 0; j < k && fault.empty(); ++j) {
        if (SameObject(target, outputs[j])) fault = "is also named by " + std::string(kOutputKeywords[j]);
      }
      for (const fs::path& temp : scratch) {
        if (fault.empty() && SameObject(target, temp)) fault = "is the run's scratch file " + std::string(kTempParameterFile);
      }
      // A working copy named by its record (not the default name) must be a record file
      // already, or nothing there yet.
      if (fault.empty() && k == 0 && name != TrimRight(names.default_working_copy) && HoldsNoProjectRecord(target)) {
        fault = "names a file that holds no project record";
      }
    }
    if (!fault.empty()) return "Output file refused: " + std::string(kOutputKeywords[k]) + " " + std::string(name) + ": " + fault;
  }
  return {};
}

}  // namespace torval
