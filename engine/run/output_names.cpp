// The names of the files a project's records give a run, checked before anything is written.
#include "engine/run/output_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/listing.h"
#include "engine/run/engine_files.h"
#include "engine/run/final_output.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

namespace fs = std::filesystem;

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

// A name as a run opens it, a relative name placed in `directory`, links not followed (empty
// when the joined path does not fit).
fs::path Joined(std::string_view name, std::string_view directory) {
  PathText path;
  if (!path.Assign(name) || PrefixDirectory(path, directory) != 1) return {};
  return NativePath(path.View());
}

// The same with every link followed (empty when the links go round).
fs::path Resolve(std::string_view name, std::string_view directory) {
  const fs::path joined = Joined(name, directory);
  return joined.empty() ? joined : FollowLinks(joined);
}

bool SameObject(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  return a == b || SameFileObject(a.string(), b.string());
}

// Whether the folder of `joined` (a name as a run opens it, links not followed) can be reached
// as it is written when it exists: every folder on the way exists, also one that a ".." then
// leaves ("nosub/../x.par"). A folder that does not exist at all is told apart later.
bool FolderReachable(const fs::path& joined) {
  if (joined.empty() || !joined.has_parent_path()) return true;
  std::error_code error;
  const fs::path folder = joined.parent_path();
  return fs::is_directory(folder, error) || !fs::is_directory(folder.lexically_normal(), error);
}

// Whether `file` lies in `directory` or one of its subfolders (both resolved).
bool LiesInDirectory(const fs::path& file, const fs::path& directory) {
  if (file.empty() || directory.empty()) return false;
  const fs::path relative = file.lexically_relative(directory);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The bytes read from the start of an existing listing, summary or Fourier file to tell its kind.
constexpr std::size_t kKindProbeBytes = 65536;

// What a run writes under each output record, in the order of kOutputKeywords.
constexpr std::string_view kOutputKinds[] = {"working copy", "listing", "pattern summary", "Fourier reflection file"};

// Whether `bytes`, the start of an existing file, begin as output `k` (a listing, a summary or
// a Fourier file) of a run begins: as their writers begin them.
bool BeginsAsOutput(std::size_t k, std::string_view bytes) {
  switch (k) {
    case 1:
      return BytesBeginAsListing(bytes);
    case 2:
      return BytesBeginAsPatternSummary(bytes);
    default:
      return BytesBeginAsFourierFile(bytes);
  }
}

// The working-copy name that the record file `bytes` gives itself, as a run of it settles its
// PWPR name: the name of its first PWPR record up to its end line (ReadRecordFileName of its
// data as FindRecord reads them), or `default_name` when there is none or it is blank. Empty
// when that name is too long: a run of the file refuses it, and so never wrote a copy under it.
std::string OwnWorkingCopyName(std::string_view bytes, std::string_view default_name) {
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line) && !line.IsEnd();) {
    if (!line.IsRecord() || std::string_view(line.keyword.data(), line.keyword.size()) != "PWPR") continue;
    RecordLine record;
    AssignRecordCut(record, line.text);
    RecordLine data;
    RecordTextOf(record, data);
    const RecordFileName read = ReadRecordFileName(line.text, data.View());
    if (read.too_long) return {};
    return read.name.empty() ? std::string(default_name) : read.name;
  }
  return std::string(default_name);
}

// Whether the record file `bytes` at `target` is this project's own earlier working copy: the
// working-copy name it gives itself, placed in the project's directory as a run places it,
// leads to `target`. Every copy of a project carries the PWPR record of its working copy (a
// copy that a run wrote, or that opening the project made); a project file never names itself
// (its run refuses that), so another project names another file.
bool IsOwnWorkingCopy(std::string_view bytes, const fs::path& target, const ProjectFileNames& names) {
  const std::string own = OwnWorkingCopyName(bytes, TrimRight(names.default_working_copy));
  return !own.empty() && SameObject(Resolve(own, TrimRight(names.directory)), target);
}

// The lines of the project file that its run's working copy carries: every line before its
// first end line (WriteParameterTempFile carries each line that is not a record whole). Empty
// when the project file cannot be read.
std::string ProjectLinesAsCopied(const ProjectFileNames& names) {
  std::string project;
  if (!ReadWholeFile(NativePath(names.project_file), project)) return {};
  RecordFileLines lines(project);
  for (RecordFileLine line; lines.Next(line);) {
    if (line.IsEnd()) return project.substr(0, line.start);
  }
  return project;
}

// Whether a name leads through a symbolic link (in its folders or as the file itself).
bool LeadsThroughLink(const fs::path& joined, const fs::path& target) {
  std::error_code error;
  const fs::path plain = fs::absolute(joined, error);
  return error || Tidy(plain) != target;
}

// Whether `target` is named as a project file is: with the extension ".rec" (either case).
bool HasProjectExtension(const fs::path& target) {
  std::string extension = target.extension().string();
  for (char& c : extension) UpperCaseChar(c);
  return extension == ".REC";
}

// Why the existing plain file `target` may not become this run's working copy; empty when it
// may: it holds nothing but blanks, or it is this project's own earlier working copy and the
// run's copy of the project keeps every line of it that is not a record. Its bytes are read by
// the name as the run writes it, `joined`: through the folder that name was resolved in, when a
// run locked it (ResolvedNameOf), so that what is judged is what the write replaces.
std::string WorkingCopyFault(const fs::path& target, const fs::path& joined, const ProjectFileNames& names) {
  std::string bytes;
  if (!ReadWholeFile(joined.string(), bytes)) {
    std::error_code error;
    if (fs::file_size(target, error) > static_cast<std::uintmax_t>(kMaxWholeFileBytes) && !error) {
      return "is larger than the " + std::to_string(kMaxWholeFileBytes) +
             " bytes of a record file; name a new file or remove it";
    }
    return "cannot be read to tell what it holds; name a new file or remove it";
  }
  if (HoldsNothingToLose(bytes)) return {};
  if (!HoldsProjectRecords(bytes)) {
    return ProjectRecordsFault(bytes) + "; name a new file or remove it";
  }
  const std::string lost = RecordWriteRefusal(bytes, ProjectLinesAsCopied(names));
  if (!lost.empty()) return lost + "; name a new file, or move that line into the project file";
  if (!IsOwnWorkingCopy(bytes, target, names) ||
      (LeadsThroughLink(joined, target) && HasProjectExtension(target))) {
    return "holds another project's records, not a working copy of this project; name a new file";
  }
  return {};
}

// Why output `k` must not be written at `target` (links followed), with what to do about it;
// empty when the write may go ahead: nothing is there yet and its folder exists, or a plain
// file is there that is empty or begins as that output begins, for a working copy this
// project's own (any plain file, with `any_plain_file`). What stands there is read by the name
// as the run writes it, `joined` (see WorkingCopyFault).
std::string KindFault(std::size_t k, const fs::path& target, const fs::path& joined, bool any_plain_file,
                      const ProjectFileNames& names) {
  // Once a run locked the output's folder, the entry there as it stands, no link followed: what
  // the write replaces, whatever the name's folders and links lead to now.
  ResolvedName place;
  if (ResolvedNameOf(joined.string(), place)) {
    struct stat entry {};
    if (::fstatat(place.folder, place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(entry.st_mode)) return std::string(kOutputLinkChanged);
    if (S_ISDIR(entry.st_mode)) return "is a folder; name a file";
    if (!S_ISREG(entry.st_mode)) return "is a FIFO, a device or a socket, not a plain file; name a plain file";
    if (IsReadOnlyEntry(place.folder, place.name)) return ReadOnlyRefusal() + "; make it writable or name a new file";
  } else {
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (!fs::exists(status)) {
      if (!fs::is_directory(target.parent_path(), error)) {
        return "its folder does not exist; create the folder or name a file in an existing one";
      }
      return {};
    }
    if (fs::is_directory(status)) return "is a folder; name a file";
    if (!fs::is_regular_file(status)) return "is a FIFO, a device or a socket, not a plain file; name a plain file";
    if (IsReadOnlyFile(target.string())) return ReadOnlyRefusal() + "; make it writable or name a new file";
  }
  if (any_plain_file) return {};
  if (k == 0) return WorkingCopyFault(target, joined, names);
  std::string bytes;
  if (!ReadFileStart(joined.string(), kKindProbeBytes, bytes)) {
    return "cannot be read to tell what it holds; name a new file or remove it";
  }
  if (bytes.empty()) return {};
  if (BeginsAsOutput(k, bytes)) return {};
  const std::string kind(kOutputKinds[k]);
  if (HoldsProjectRecords(bytes)) {
    return "holds another project's records, not a " + kind + " of this program; name a new file or remove it";
  }
  return "is not a " + kind + " of this program; name a new file or remove it";
}

// Whether the file name of `path` (after its last separator) is one under which a run keeps an
// earlier "%par.tmp".
bool HasKeptName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return path.substr(separator == std::string_view::npos ? 0 : separator + 1).starts_with(kKeptParameterFilePrefix);
}

}  // namespace

std::string ProjectNameRefusal(std::string_view path) {
  path = TrimRight(path);
  const std::string head = "Project file refused: " + std::string(path) + ": ";
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (!path.empty() && file.empty()) {
    return head + "it ends in '" + std::string(path.substr(path.size() - 1)) +
           "', which names a folder; give the name of a file";
  }
  if (file == kTempParameterFile) {
    return head + "has the name of the run's scratch file " + std::string(kTempParameterFile) +
           "; copy it to a project file of another name";
  }
  if (HasKeptName(file)) {
    return head + "has the name of a scratch file that a run kept (" + std::string(kKeptParameterFilePrefix) +
           "...); copy it to a project file of another name";
  }
  const std::size_t point = file.find_last_of('.');
  if (point != std::string_view::npos && file.size() - point - 1 > 3) {
    return head + "its extension has more than three characters, and a run reads the project by its name cut after " +
           "three (" + std::string(path.substr(0, path.size() - (file.size() - point - 4))) +
           "); give the project file an extension of three characters at most";
  }
  if (SameFileObject(NativePath(path), std::string(kTempParameterFile))) {
    return head + "is the run's scratch file " + std::string(kTempParameterFile) +
           "; copy it to a project file of another name";
  }
  FixedText<PathText::kWidth> base;
  GetBaseName(path, base.Span());
  if (base.Length() + 5 > kFileNameWidth) {
    return head + "its name is too long for its output names (\"%" + base.Str() + ".par\" has more than " +
           std::to_string(kFileNameWidth) + " characters); give the project file a shorter name";
  }
  return {};
}

std::string BatchProjectRefusal(std::string_view path, bool may_be_missing) {
  path = TrimRight(path);
  const std::string head = "Project file refused: " + std::string(path) + ": ";
  const std::string native = NativePath(path);
  std::error_code error;
  const fs::file_status status = fs::status(native, error);
  // A loop of links is no missing file a chain may make: no file can ever stand there.
  if (IsLinkLoop(native)) return head + "is a loop of symbolic links, where no file can stand; name a project file";
  if (!fs::exists(status)) {
    return may_be_missing ? std::string() : head + "does not exist; name an existing project file";
  }
  if (fs::is_directory(status)) return head + "is a folder, not a project file; name a project file";
  if (!fs::is_regular_file(status)) return head + "is a FIFO, a device or a socket, not a project file; name a project file";
  if (IsReadOnlyFile(native)) return head + ReadOnlyRefusal() + "; make it writable or name another project file";
  std::string bytes;
  if (!ReadWholeFile(native, bytes)) {
    return head + "cannot be read whole as a record file (at most " + std::to_string(kMaxWholeFileBytes) +
           " bytes); name a project file" + (may_be_missing ? " or a new one" : "");
  }
  if (HoldsNothingToLose(bytes) || HoldsProjectRecords(bytes)) return {};
  return head + ProjectRecordsFault(bytes) + ", and the batch would write records into it; name a project file" +
         (may_be_missing ? " or a new one" : "");
}

std::string OutputNameRefusal(const ProjectFileNames& names, std::span<const std::string> batch_files,
                              std::size_t* refused) {
  const std::string_view dir = TrimRight(names.directory);
  const fs::path directory = FollowLinks(dir.empty() ? std::string(".") : NativePath(dir));
  const fs::path project = FollowLinks(NativePath(names.project_file));
  const fs::path scratch[] = {FollowLinks(std::string(kTempParameterFile)),
                              Resolve(kTempParameterFile, dir)};
  std::array<fs::path, 3> inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!TrimRight(names.inputs[i]).empty()) inputs[i] = Resolve(TrimRight(names.inputs[i]), dir);
  }
  std::vector<fs::path> batch;
  for (const std::string& other : batch_files) batch.push_back(FollowLinks(NativePath(TrimRight(other))));
  std::array<fs::path, 4> outputs;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string_view name = TrimRight(names.outputs[k]);
    const fs::path target = Resolve(name, dir);
    outputs[k] = target;
    std::string fault;
    if (name.ends_with('/') || name.ends_with('\\')) {
      fault = "ends with a separator, so it names a folder; name a file";
    } else if (!FolderReachable(Joined(name, dir))) {
      fault = "its folder cannot be reached (a folder on the way does not exist); name a file in an existing folder";
    } else if (const fs::path joined = Joined(name, dir);
               joined.has_parent_path() && IsLinkLoop(joined.parent_path().string())) {
      fault = "its folder " + joined.parent_path().string() +
              "/ is a loop of symbolic links, where no file can stand; name a file in an existing folder";
    } else if (IsLinkLoop(joined.string())) {
      fault = "is a loop of symbolic links, where no file can stand; name a file";
    } else if (!LiesInDirectory(target, directory)) {
      fault = "lies outside the project directory; name a file in the project's directory or one of its subfolders";
    } else if (SameObject(target, project)) {
      fault = "is the project file; name a new file";
    } else {
      for (std::size_t i = 0; i < inputs.size() && fault.empty(); ++i) {
        if (SameObject(target, inputs[i])) {
          fault = "is " + std::string(kInputRecords[i].what) + " (" + std::string(kInputRecords[i].keyword) +
                  "); name a new file";
        }
      }
      for (std::size_t j = 0; j < k && fault.empty(); ++j) {
        if (SameObject(target, outputs[j])) {
          fault = "is also named by " + std::string(kOutputKeywords[j]) + "; give each output a name of its own";
        }
      }
      for (const fs::path& temp : scratch) {
        if (fault.empty() && SameObject(target, temp)) {
          fault = "is the run's scratch file " + std::string(kTempParameterFile) + "; name a new file";
        }
      }
      if (fault.empty() && (HasKeptName(NativePath(name)) || HasKeptName(target.string()))) {
        fault = "has the name of a kept scratch file (" + std::string(kKeptParameterFilePrefix) +
                "...); name a new file";
      }
      for (std::size_t b = 0; b < batch.size() && fault.empty(); ++b) {
        if (SameObject(target, batch[b])) {
          const std::string file(TrimRight(batch_files[b]));
          fault = b == 0 ? "is the batch file " + file + "; name a new file"
                         : "is the project file " + file + " of this batch; name a new file";
        }
      }
      if (fault.empty()) {
        // The workbench makes a working copy without records again under its default name.
        std::error_code error;
        const bool made_again = k == 0 && names.working_copy_made_again &&
                                name == TrimRight(names.default_working_copy) &&
                                fs::is_regular_file(fs::symlink_status(Joined(name, dir), error));
        fault = KindFault(k, target, Joined(name, dir), made_again, names);
      }
    }
    if (!fault.empty() && refused != nullptr) *refused = k;
    if (!fault.empty()) return "Output file refused: " + std::string(kOutputKeywords[k]) + " " + std::string(name) + ": " + fault;
  }
  return {};
}

}  // namespace torval
