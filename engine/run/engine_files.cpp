// The files of one engine run.
#include "engine/run/engine_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/lsq/parameter_records.h"
#include "engine/listing.h"
#include "engine/run/input_reader.h"
#include "engine/run/kept_records.h"
#include "engine/run/input_sections.h"
#include "engine/run/output_names.h"
#include "engine/state.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/record_kinds.h"
#include "records/fixed_layout.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// Stream identifiers of the run, by role (any nonzero values; the background is 0 when no
// background file is named).
constexpr int kListingStream = 6;
constexpr int kDataStream = 11;
constexpr int kBackgroundStream = 12;
constexpr int kParamsStream = 13;
constexpr int kSummaryStream = 14;
constexpr int kFourierStream = 15;
constexpr int kWeightsStream = 16;
constexpr int kSpareStream = 17;

constexpr std::size_t kLineWidth = 80;
// The keyword of the record that opens the parameter block, as UpperKeywordOf gives it.
constexpr std::array<char, 4> kScaleKeyword = {'S', 'C', 'A', 'L'};
// The residuals of the run before, which "%par.tmp" leaves out: the run writes its own.
constexpr std::array<char, 4> kResultKeyword = {'R', 'V', 'A', 'L'};

// What the run wrote to "%par.tmp" from the project file: while the file holds exactly these
// bytes, no cycle and no result record has reached it, and it holds nothing the project lacks.
std::string g_temp_start_text;
// The project file's bytes from which the run wrote it.
std::string g_project_bytes;

void ConsoleText(std::string_view text) { WriteConsoleLine(FormatFields(Layout("A"), {std::string(text)})); }

// Position of the last point of the file name in `path` (after the last separator), or npos.
std::size_t LastNamePoint(std::string_view path) {
  const std::size_t point = path.find_last_of('.');
  if (point == std::string_view::npos) return point;
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos && separator > point) return std::string_view::npos;
  return point;
}

// One project record as "%par.tmp" holds it: whole, past column 80 too, a shorter one filled
// with blanks to 80 columns.
std::string RecordRow(std::string_view line) {
  std::string row(line);
  if (row.size() < kLineWidth) row.resize(kLineWidth, ' ');
  return row;
}

void AppendRow(std::string& temp_text, std::string_view row) {
  temp_text += row;
  temp_text += "\r\n";
}

// The name of one file-name record: its data, or the default when the record is missing or
// blank (no default: the name stays blank); `given` receives it as the record gives it. A
// relative name is placed in `directory`. False after a console line when the name is longer
// than the record's field (never cut to it) or does not fit.
bool SettleName(std::string_view keyword, std::string_view fallback, std::string_view directory, PathText& name,
                std::string& given) {
  name.Clear();
  RecordLine data;
  FoundRecord found;
  given.clear();
  if (FindRecord(keyword, data, found) == 1) {
    const RecordFileName read = ReadRecordFileName(LoadedProjectLine(found.line_number), data.View());
    if (read.too_long) {
      WriteValueCause(found, {}, LongFileNameReason() + "; run refused");
      return false;
    }
    given = read.name;
  }
  if (given.empty()) given = std::string(fallback);
  if (given.empty()) return true;
  if (!name.Assign(given)) {
    ConsoleText(" File name too long: " + given);
    return false;
  }
  return PrefixDirectory(name, directory) == 1;
}

}  // namespace

bool IsParameterKeyword(std::string_view line) {
  // The keyword as the record loader reads it: blank-padded and in either case.
  const std::array<char, 4> upper = UpperKeywordOf(line);
  return RecordKindIs(std::string_view(upper.data(), upper.size()),
                      [](const RecordKind& kind) { return kind.Has(kParameterRecord); });
}

bool TakesLinesAfter(std::string_view line) {
  const std::array<char, 4> upper = UpperKeywordOf(line);
  return RecordKindIs(std::string_view(upper.data(), upper.size()), [](const RecordKind& kind) {
    return kind.Has(kParameterRecord) && kind.writes != RunWrites::kResult && kind.writes != RunWrites::kResultWhenAsked;
  });
}

void CutProjectPath(PathText& path) {
  const std::string_view trimmed = path.Trimmed();
  const std::size_t point = LastNamePoint(trimmed);
  if (point == std::string_view::npos) return;
  for (int i = static_cast<int>(point) + 4; i < PathText::kWidth; ++i) path[i] = ' ';
}

void WriteParameterTempFile(std::string_view project, std::string& temp_text, int& status) {
  RecordFileLines lines(project);
  if (lines.HasByteOrderMark()) temp_text += kByteOrderMark;
  // The lines before the first end line, and the first SCAL record wherever it stands.
  std::vector<RecordFileLine> before_end;
  RecordFileLine scale;
  bool ended = false;
  for (RecordFileLine line; lines.Next(line);) {
    PumpMessages();
    ended = ended || line.IsEnd();
    if (scale.number == 0 && line.IsRecord() && line.keyword == kScaleKeyword) scale = line;
    if (!ended) before_end.push_back(line);
  }
  // Whether each line is one that is no record after a record that takes such lines
  // (TakesLinesAfter), with nothing but such lines between them: it goes with that record.
  std::vector<bool> with_record(before_end.size(), false);
  bool taken = false;
  for (std::size_t i = 0; i < before_end.size(); ++i) {
    if (before_end[i].IsRecord()) taken = TakesLinesAfter(before_end[i].text);
    with_record[i] = taken && before_end[i].IsProse();
  }
  // The control records and every other line that is no record, in order.
  for (std::size_t i = 0; i < before_end.size(); ++i) {
    const RecordFileLine& line = before_end[i];
    if (line.IsProse()) {
      if (!with_record[i]) AppendRow(temp_text, line.text);  // carried whole
    } else if (!IsParameterKeyword(line.text)) {
      AppendRow(temp_text, RecordRow(line.text));
    }
  }
  if (scale.number == 0) {
    ConsoleText("Missing scale factor for TRVPAR");
    status = 1;
    return;
  }
  // A parameter record, then the lines that go with it, each whole (before_end[k] is line k + 1,
  // so the line after a record stands at its number).
  const auto append_parameter_record = [&](const RecordFileLine& record) {
    AppendRow(temp_text, RecordRow(record.text));
    for (auto i = static_cast<std::size_t>(record.number); i < before_end.size() && with_record[i]; ++i) {
      AppendRow(temp_text, before_end[i].text);
    }
  };
  // The SCAL record, then the other parameter records (all but RVAL).
  append_parameter_record(scale);
  for (const RecordFileLine& line : before_end) {
    const bool parameter = line.IsRecord() && IsParameterKeyword(line.text) && line.keyword != kResultKeyword;
    if (line.number != scale.number && parameter) append_parameter_record(line);
  }
}

namespace {

// The run's locks on the folders it writes into besides the current directory (where
// "%par.tmp" holds the lock): its project's directory and the folders of its outputs.
std::vector<std::unique_ptr<HeldFile>>& RunFolderHolds() {
  static std::vector<std::unique_ptr<HeldFile>> holds;
  return holds;
}

HeldFile*& ProjectDirectoryHold();

// Gives up every lock of the run.
void ReleaseRunFolders() {
  ProjectDirectoryHold() = nullptr;
  g_temp_parameter_file.Release();
  RunFolderHolds().clear();
}

// The names of the outputs the run resolved in the folders it locked (HoldOutputFolders).
std::vector<std::string>& ResolvedOutputs() {
  static std::vector<std::string> outputs;
  return outputs;
}

// The locks a batch holds for its whole length (HoldBatchDirectories), each with its directory
// as the batch names it.
struct BatchDirectoryLock {
  std::string directory;
  std::unique_ptr<HeldFile> held;
};
std::vector<BatchDirectoryLock>& BatchDirectoryLocks() {
  static std::vector<BatchDirectoryLock> locks;
  return locks;
}
// Each project file of the batch as its line names it, with the path of the file it was
// resolved to as the batch locked its folder (links followed).
std::vector<std::pair<std::string, std::string>>& BatchProjectEntries() {
  static std::vector<std::pair<std::string, std::string>> entries;
  return entries;
}

// "%par.tmp" in the directory `native` ("." for the current one): the name by which every run
// and workbench locks that directory.
std::string LockName(const std::string& native) {
  if (native == ".") return std::string(kTempParameterFile);
  std::string file = native;
  if (file.back() != '/') file += '/';
  return file + std::string(kTempParameterFile);
}

// Claims the lock of `file`'s directory for `hold`, sharing it when a batch of this run holds it.
HeldFile::ClaimResult ClaimDirectory(HeldFile& hold, const std::string& native, const std::string& file) {
  for (const BatchDirectoryLock& lock : BatchDirectoryLocks()) {
    if (lock.held->LocksDirectory(native)) return hold.Share(file, *lock.held);
  }
  return hold.Claim(file);
}

// Takes the lock of the directory `native` ("." for the current one) for `hold`. False after the
// console line of a run refused there when another holder has it or it cannot be locked, and,
// in a batch, unless `batch_need_not_hold`, when it is not a directory the batch locked (a
// folder made or a link re-pointed since): a run of a batch writes only where the batch holds
// the lock, or where it locked a folder the batch did not name itself (an output's subfolder).
bool ClaimDirectoryOrRefuse(HeldFile& hold, const std::string& native, bool batch_need_not_hold = false) {
  const std::vector<BatchDirectoryLock>& batch = BatchDirectoryLocks();
  const bool batch_holds = std::any_of(batch.begin(), batch.end(),
                                       [&](const BatchDirectoryLock& lock) { return lock.held->LocksDirectory(native); });
  if (!batch.empty() && !batch_holds && !batch_need_not_hold) {
    ConsoleText(" Cannot lock the directory " + native +
                ": it is not the folder this batch locked (a folder or a link was changed during the batch); run "
                "refused");
    return false;
  }
  switch (ClaimDirectory(hold, native, LockName(native))) {
    case HeldFile::ClaimResult::kClaimed:
      return true;
    case HeldFile::ClaimResult::kBusy:
      ConsoleText(native == "." ? std::string(" Another run or a workbench is using this directory; run refused")
                                : " Another run or workbench is using the directory " + native + "; run refused");
      return false;
    case HeldFile::ClaimResult::kFailed:
      break;
  }
  if (native == ".") {
    ConsoleText(" Cannot lock the directory of " + std::string(kTempParameterFile) + FailureSuffix(hold.Failure()));
  } else {
    ConsoleText(" Cannot lock the directory " + native + FailureSuffix(hold.Failure()));
  }
  return false;
}

// The directory of a project path as the run names it: "." for none.
std::string NativeDirectory(std::string_view dir) { return dir.empty() ? std::string(".") : NativePath(dir); }

// The run's lock on its project's directory as the project path names it (that of "%par.tmp"
// when it is the current one); none before HoldProjectDirectory.
HeldFile*& ProjectDirectoryHold() {
  static HeldFile* hold = nullptr;
  return hold;
}

// Takes the lock of the project's directory `dir` (as named in the project path, blank for the
// current directory) unless it is the current one. False after a console line when another
// holder has it or it cannot be locked.
bool HoldProjectDirectory(std::string_view dir) {
  const std::string native = NativeDirectory(dir);
  ProjectDirectoryHold() = &g_temp_parameter_file;
  if (SameFileObject(native, ".")) return true;
  auto hold = std::make_unique<HeldFile>();
  if (!ClaimDirectoryOrRefuse(*hold, native)) return false;
  ProjectDirectoryHold() = hold.get();
  RunFolderHolds().push_back(std::move(hold));
  return true;
}

// The lock of the run on the folder `native` (the same folder object), or none.
HeldFile* RunHoldOf(const std::string& native) {
  if (g_temp_parameter_file.LocksDirectory(native)) return &g_temp_parameter_file;
  for (const std::unique_ptr<HeldFile>& hold : RunFolderHolds()) {
    if (hold->LocksDirectory(native)) return hold.get();
  }
  return nullptr;
}

// The run's outputs: the working copy, the listing, the summary and the Fourier file.
std::array<const PathText*, 4> OutputFiles(const EngineFileNames& names) {
  return {&names.parameter_file, &names.listing_file, &names.summary_file, &names.fourier_file};
}

// Locks every folder the run's outputs are written into (links followed), before anything is
// written, and resolves each output's name there once: its every write then goes through that
// folder (HeldFile::ResolveName), whatever its name leads to later. False after the console line of
// a run refused there when another run or a workbench holds one of them.
bool HoldOutputFolders(const EngineFileNames& names) {
  ResolvedOutputs().clear();
  for (const PathText* file : OutputFiles(names)) {
    if (file->IsBlank()) continue;
    const std::string native = NativePath(file->View());
    const std::string folder = WrittenFileFolder(native);
    HeldFile* hold = RunHoldOf(folder);
    if (hold == nullptr) {
      auto fresh = std::make_unique<HeldFile>();
      if (!ClaimDirectoryOrRefuse(*fresh, folder, true)) return false;
      hold = fresh.get();
      RunFolderHolds().push_back(std::move(fresh));
    }
    const std::string written = WrittenFilePath(native);
    hold->ResolveName(native, written.substr(written.rfind('/') + 1));
    ResolvedOutputs().push_back(native);
  }
  return true;
}

// The output names checked again once their folders are locked and each output resolved there
// (HoldOutputFolders), as they stand now: a link put in an output's way or re-pointed after the
// first check, before the locks, is judged as it stands (OutputNameRefusal, which reads what an
// output would replace through the folder it was resolved in), and each output must still lead
// to the entry resolved for it, which is no link. False after the console line of the refusal.
bool OutputsStandWhereLocked(const ProjectFileNames& given, std::span<const std::string> batch_files,
                             const EngineFileNames& names) {
  const std::string refusal = OutputNameRefusal(given, batch_files);
  if (!refusal.empty()) {
    ConsoleText(" " + refusal);
    return false;
  }
  static constexpr std::string_view kKeywords[] = {"PWPR", "PWUT", "PWSM", "PWFO"};
  const std::array<const PathText*, 4> outputs = OutputFiles(names);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string native = NativePath(outputs[k]->View());
    ResolvedName place;
    if (outputs[k]->IsBlank() || !ResolvedNameOf(native, place)) continue;
    struct stat entry {};
    const bool link = ::fstatat(place.folder, place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(entry.st_mode);
    if (!link && StillLeadsWhereResolved(native)) continue;
    ConsoleText(" Output file refused: " + std::string(kKeywords[k]) + " " + given.outputs[k] + ": " +
                std::string(kOutputLinkChanged));
    return false;
  }
  return true;
}

// The name under which the newest intermediate state of a killed run is kept, replaced by the
// next one.
constexpr std::string_view kKilledRunParameterFile = "%par.kept.killed";

// Moves the earlier "%par.tmp" to the first free name of "%par.kept", "%par.kept2", … (never
// replaced). False when none can be taken.
bool KeepUnderFreeName(const std::string& temp, std::string& kept) {
  struct stat info {};
  for (long n = 1; n < 1000000; ++n) {
    kept = std::string(kKeptParameterFilePrefix) + (n == 1 ? std::string() : std::to_string(n));
    if (::lstat(kept.c_str(), &info) == 0 || errno != ENOENT) continue;
    if (::rename(temp.c_str(), kept.c_str()) == 0) return true;
    if (errno != EEXIST && errno != ENOTEMPTY) return false;
  }
  return false;
}

// The "%par.kept…" file (not the killed run's state) in the current directory that holds the
// very bytes of the plain file `temp`, the first by name; empty when none does.
std::string KeptAlreadyAs(const std::string& temp) {
  struct stat info {};
  if (::lstat(temp.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto size = static_cast<std::size_t>(info.st_size);
  std::string bytes;
  if (!ReadFileStart(temp, size + 1, bytes) || bytes.size() != size) return {};
  std::vector<std::string> kept;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kKeptParameterFilePrefix) && name != kKilledRunParameterFile) kept.push_back(name);
  }
  std::sort(kept.begin(), kept.end());
  for (const std::string& name : kept) {
    std::string other;
    if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == size &&
        ReadFileStart(name, size + 1, other) && other == bytes) {
      return name;
    }
  }
  return {};
}

// The line that closes the refined records a failed run keeps in "%par.tmp". The run writes
// no end line there before (its records stop before the project's end line), and the record
// loader stops at it, so the records read as they did.
std::string KeptRecordsEndRow() { return RecordRow("END") + "\r\n"; }

// Whether `bytes` hold an end line: a "%par.tmp" that a failed run kept for the user, not the
// intermediate state of a run that was killed. The mark is in the file's bytes, which every
// copy and every file system keeps, unlike its mode bits.
bool HoldsEndLine(std::string_view bytes) {
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line);) {
    if (line.IsEnd()) return true;
  }
  return false;
}

// Before the run writes "%par.tmp" (its lock held), a "%par.tmp" that an earlier run left:
// - nothing to lose (empty, nothing but what this run writes, `start_text`, or what reached the
//   working copy `working_copy`): removed, and written afresh;
// - the refined records of a failed run (ReleaseTempParameterFile closed them with an end
//   line), or anything that is not a plain file or cannot be read: moved to the first free name of
//   "%par.kept", "%par.kept2", …, which no run replaces; a plain file whose very bytes a
//   "%par.kept…" holds already (a rerun that failed alike) is removed instead (KeptAlreadyAs);
// - anything else, the intermediate state of a run that was killed: moved to
//   kKilledRunParameterFile, in place of the state kept there before.
// Each move with a console line. False after a console line when the file cannot be moved.
bool KeepEarlierTempFile(const std::string& start_text, const std::string& working_copy) {
  const std::string temp(kTempParameterFile);
  struct stat info {};
  if (::lstat(temp.c_str(), &info) != 0) return true;
  bool killed = false;
  if (S_ISREG(info.st_mode)) {
    std::string bytes;
    std::string copy;
    if (ReadWholeFile(temp, bytes)) {
      if (bytes.empty() || bytes == start_text || (ReadWholeFile(working_copy, copy) && bytes == copy)) {
        // Removed, so that the new file does not take its permission bits.
        if (::unlink(temp.c_str()) == 0 || errno == ENOENT) return true;
        ConsoleText(" Cannot remove " + temp + " of an earlier run; run refused");
        return false;
      }
      killed = !HoldsEndLine(bytes);
    }
  }
  std::string kept(kKilledRunParameterFile);
  bool moved = false;
  if (killed) {
    // A name that is a folder (or cannot be replaced) leaves the state to a free name.
    moved = ::rename(temp.c_str(), kept.c_str()) == 0;
    if (moved) {
      ConsoleText(" " + temp + " of a run that ended early is kept as " + kept + " (in place of any kept before)");
    }
  }
  if (!moved && !killed) {
    // Refined records kept already, as a rerun of a run that fails alike leaves them again: the
    // copy goes, and nothing is lost.
    const std::string same = KeptAlreadyAs(temp);
    if (!same.empty() && ::unlink(temp.c_str()) == 0) {
      ConsoleText(" " + temp + " of an earlier run holds what " + same + " holds already; removed");
      return true;
    }
  }
  if (!moved) {
    moved = KeepUnderFreeName(temp, kept);
    if (moved) ConsoleText(" " + temp + " of an earlier run is kept as " + kept);
  }
  if (!moved) ConsoleText(" Cannot keep " + temp + " of an earlier run; run refused");
  return moved;
}

// Removes the temporary files that runs killed while they wrote one of this run's files left
// beside it (".%quartz.out.tmp<pid>.<n>"): those whose writer's process has ended. Nothing else
// goes, a live writer's file least of all. Each folder is gone through as the run locked it,
// never by its name again: an output in the folder its name was resolved to, the project file in
// its directory's lock, "%par.tmp" in the current directory's.
void RemoveTemporaryFilesOfKilledRuns(const EngineFileNames& names) {
  const auto base_of = [](const PathText& file) {
    const std::string native = NativePath(file.View());
    return native.substr(native.rfind('/') + 1);
  };
  const HeldFile* project = ProjectDirectoryHold();
  if (project != nullptr && project->IsClaimed() && !names.project_file.IsBlank()) {
    RemoveStaleTemporaryFilesIn(project->FolderDescriptor(), base_of(names.project_file));
  }
  if (g_temp_parameter_file.IsClaimed()) {
    RemoveStaleTemporaryFilesIn(g_temp_parameter_file.FolderDescriptor(), kTempParameterFile);
  }
  for (const PathText* file : OutputFiles(names)) {
    ResolvedName place;
    if (!file->IsBlank() && ResolvedNameOf(NativePath(file->View()), place)) {
      RemoveStaleTemporaryFilesIn(place.folder, place.name);
    }
  }
}

}  // namespace

void OpenEngineFiles(PathText& path, int& status, std::span<const std::string> batch_files) {
  EngineUnits& units = g_engine_units;
  EngineFileNames& names = g_engine_file_names;
  units.unit_list = kListingStream;
  units.unit_data = kDataStream;
  units.unit_background = 0;
  units.unit_params = kParamsStream;
  units.unit_summary = kSummaryStream;
  units.unit_fourier = kFourierStream;
  units.unit_weights = kWeightsStream;
  units.unit_spare = kSpareStream;
  status = 0;

  // Judged by the name as given, so that a name the cut below would change is refused, not run
  // as another file.
  const std::string project_refusal = ProjectNameRefusal(path.View());
  if (!project_refusal.empty()) {
    ConsoleText(" " + project_refusal);
    status = 1;
    return;
  }
  CutProjectPath(path);
  PathText directory;
  GetDirectoryPart(path, directory);
  const std::string project = path.Str();
  names.project_file.Assign(project);
  FixedText<PathText::kWidth> base_text;
  GetBaseName(path, base_text);
  const std::string base = base_text.Str();

  // A file that loads but holds no project record (notes, a pattern, any other file) is no
  // project, by the test the workbench opens projects with.
  const int loaded = LoadRecordFile(path);
  if (loaded < 1 || !TableHoldsProjectRecords(loaded)) {
    const std::string native = NativePath(project);
    const std::string reason = loaded >= 1 ? "it holds no project record" : RecordFileLoadFailure(native, loaded);
    WriteConsoleLine(FormatFields(Layout("A,A"), {" Error opening or reading ", NameInFolderText(native) + ": " + reason}));
    status = 1;
    return;
  }
  RememberLoadedProject();
  // Lines laid out almost as records and values not read as they stand are named, and the run
  // goes on; a project beyond a capacity of the run is refused before anything is written.
  for (const std::string& note : LoadedLineNotes()) ConsoleText(" " + note);
  if (RefuseInputBeyondCapacities() != 0) {
    status = 1;
    return;
  }
  // Every name first, checked before anything is written.
  const std::string_view dir = directory.Trimmed();
  ProjectFileNames given{project, std::string(dir), "%" + base + ".par", {}, {}};
  if (!SettleName("PWDT", "", dir, names.data_file, given.inputs[0]) ||
      !SettleName("PWBG", "", dir, names.background_file, given.inputs[1]) ||
      !SettleName("PWWG", "", dir, names.weights_file, given.inputs[2]) ||
      !SettleName("PWPR", given.default_working_copy, dir, names.parameter_file, given.outputs[0]) ||
      !SettleName("PWUT", "%" + base + ".out", dir, names.listing_file, given.outputs[1]) ||
      !SettleName("PWSM", "%" + base + ".sum", dir, names.summary_file, given.outputs[2]) ||
      !SettleName("PWFO", "%" + base + ".fou", dir, names.fourier_file, given.outputs[3])) {
    status = 1;
    return;
  }
  const std::string output_refusal = OutputNameRefusal(given, batch_files);
  if (!output_refusal.empty()) {
    ConsoleText(" " + output_refusal);
    status = 1;
    return;
  }
  if (!given.inputs[1].empty()) units.unit_background = kBackgroundStream;
  names.params_file.Assign(kTempParameterFile);

  // The loader left the project's bytes in the whole-file buffer: "%par.tmp" is made from
  // exactly the file whose records were read.
  g_project_bytes.assign(g_whole_file_buffer.data.data() + 1,
                         static_cast<std::size_t>(std::max(g_whole_file_buffer.byte_count, 0)));
  std::string temp_text;
  int copy_status = 0;
  WriteParameterTempFile(g_project_bytes, temp_text, copy_status);
  if (copy_status != 0) {
    ConsoleText(" No SCAL record in " + NameInFolderText(NativePath(project)) + ": a run needs the scale factor of phase 1");
    WriteUnreadRecordNote("SCAL");
  }

  // The run holds "%par.tmp" from here to its end; a second run in this directory is refused
  // before it touches the file.
  if (!ClaimDirectoryOrRefuse(g_temp_parameter_file, ".")) {
    status = 1;
    return;
  }
  // A project in another directory than this one: the run holds that directory too, so that a
  // workbench or a run working there is not written over.
  // So does every folder an output is written into; each output is written through the folder
  // locked for it.
  if (!HoldProjectDirectory(dir) || !HoldOutputFolders(names) || !OutputsStandWhereLocked(given, batch_files, names) ||
      !KeepEarlierTempFile(temp_text, NativePath(names.parameter_file.View()))) {
    ReleaseRunFolders();
    status = 1;
    return;
  }
  RemoveTemporaryFilesOfKilledRuns(names);
  // "%par.tmp" is written whole, also after a missing scale factor (then with the control
  // records only); a run that fails before refining removes it again at its end.
  g_temp_start_text = temp_text;
  if (!g_temp_parameter_file.Replace(temp_text, false)) {
    ConsoleText(" Error writing " + std::string(kTempParameterFile) + FailureSuffix(g_temp_parameter_file.Failure()));
    status = 1;
    return;
  }
  if (copy_status != 0) {
    status = 1;
    return;
  }
  if (!OpenListing(NativePath(names.listing_file.View()))) {
    ConsoleText(" Error opening output list file");
    status = 1;
    return;
  }
}

namespace {

// The limit of open files this process had before a batch raised it (RoomForOpenFiles), which
// the batch's end restores (RestoreOpenFileLimit); none while no batch raised it.
std::optional<rlim_t>& LimitBeforeBatch() {
  static std::optional<rlim_t> limit;
  return limit;
}

// The most descriptors this process may hold open at once, raised up to the system's hard limit
// when `needed` asks for more (a batch holds one per folder it locks), for the batch's length
// only. False when even that is too few; `limit` gets the most then.
bool RoomForOpenFiles(std::size_t needed, std::size_t& limit) {
  struct rlimit open_files {};
  if (::getrlimit(RLIMIT_NOFILE, &open_files) != 0) return true;
  limit = open_files.rlim_cur;
  if (open_files.rlim_cur != RLIM_INFINITY && open_files.rlim_cur < needed) {
    const rlim_t before = open_files.rlim_cur;
    const rlim_t raised = open_files.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(open_files.rlim_max, needed);
    open_files.rlim_cur = raised;
    if (::setrlimit(RLIMIT_NOFILE, &open_files) == 0) {
      limit = raised;
      if (!LimitBeforeBatch()) LimitBeforeBatch() = before;
    }
  }
  return limit == RLIM_INFINITY || limit >= needed;
}

// Gives the process back the limit of open files it had before the batch raised it (the
// workbench, which runs batches inside itself, keeps its own).
void RestoreOpenFileLimit() {
  if (!LimitBeforeBatch()) return;
  struct rlimit open_files {};
  if (::getrlimit(RLIMIT_NOFILE, &open_files) == 0) {
    open_files.rlim_cur = *LimitBeforeBatch();
    ::setrlimit(RLIMIT_NOFILE, &open_files);
  }
  LimitBeforeBatch().reset();
}

// Descriptors a batch keeps free beside its locks: its runs' files, the console, the libraries.
constexpr std::size_t kDescriptorsBesideLocks = 64;

}  // namespace

std::string OutputRecordFolder(const RecordFileLine& line, std::string_view directory) {
  const std::string_view keyword(line.keyword.data(), line.keyword.size());
  const bool output = keyword == "PWPR" || keyword == "PWUT" || keyword == "PWSM" || keyword == "PWFO";
  if (!line.IsRecord() || !output) return {};
  const std::string_view text = line.text;
  const RecordFileName read = ReadRecordFileName(text, text.size() > 10 ? text.substr(10) : std::string_view());
  PathText name;
  if (read.too_long || read.name.empty() || !name.Assign(read.name) || PrefixDirectory(name, directory) != 1) return {};
  return WrittenFileFolder(NativePath(name.View()));
}

// The folders, links followed, that the first PWPR, PWUT, PWSM and PWFO records of the project
// file `native` (as it stands when the batch begins) name outputs in, a relative name placed
// in the project's directory `directory`; a default name stays in that directory.
std::vector<std::string> NamedOutputFolders(const std::string& native, std::string_view directory) {
  std::vector<std::string> folders;
  std::string bytes;
  if (!ReadWholeFile(native, bytes)) return folders;
  std::set<std::array<char, 4>> seen;
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line) && !line.IsEnd();) {
    if (!line.IsRecord() || !seen.insert(line.keyword).second) continue;
    std::string folder = OutputRecordFolder(line, directory);
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

bool HoldBatchDirectories(std::span<const std::string> project_paths, std::span<const std::string> block_output_folders) {
  ReleaseBatchDirectories();
  // Each folder once, by identity, in the order the batch names them: the current one, then for
  // each project the folder its path names (where its run writes) and the folder its file
  // really lives in, links followed (where an update writes).
  std::vector<std::string> directories{"."};
  for (const std::string& project : project_paths) {
    PathText path;
    path.Assign(project);
    PathText directory;
    GetDirectoryPart(path, directory);
    directories.push_back(NativeDirectory(directory.Trimmed()));
    directories.push_back(WrittenFileFolder(NativePath(project)));
  }
  // The folders that the records of the projects there now name outputs in; one not there is
  // left to the run, which refuses the name.
  std::vector<std::string> output_folders;
  std::set<std::string> read;  // each project file is read once, however often the batch names it
  for (const std::string& project : project_paths) {
    if (!read.insert(project).second) continue;
    PathText path;
    path.Assign(project);
    PathText directory;
    GetDirectoryPart(path, directory);
    for (std::string& folder : NamedOutputFolders(NativePath(project), directory.Trimmed())) {
      std::error_code error;
      if (std::filesystem::is_directory(folder, error)) output_folders.push_back(std::move(folder));
    }
  }
  for (const std::string& folder : block_output_folders) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) output_folders.push_back(folder);
  }
  directories.insert(directories.end(), output_folders.begin(), output_folders.end());
  std::vector<std::string> distinct;
  std::map<FileIdentity, std::size_t> seen;  // each folder's place in `distinct`
  for (const std::string& native : directories) {
    struct stat info {};
    FileIdentity identity;
    if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !IdentifyFile(native, identity)) {
      ConsoleText(" Cannot lock the directory " + native + ": there is no such folder");
      return false;
    }
    if (seen.try_emplace(identity, distinct.size()).second) distinct.push_back(native);
  }
  // A lock is an open folder: the batch needs a descriptor for each.
  std::size_t limit = 0;
  if (!RoomForOpenFiles(distinct.size() + kDescriptorsBesideLocks, limit)) {
    ConsoleText(" Cannot lock the " + std::to_string(distinct.size()) + " folders of this batch: this system lets a "
                "run hold at most " + std::to_string(limit) + " files open at once (ulimit -n), and the batch holds "
                "one for each folder besides " + std::to_string(kDescriptorsBesideLocks) +
                " of its runs; run refused");
    RestoreOpenFileLimit();
    return false;
  }
  // Gathered apart, and held as the batch's once all are taken.
  std::vector<BatchDirectoryLock> locks;
  for (const std::string& native : distinct) {
    auto hold = std::make_unique<HeldFile>();
    if (!ClaimDirectoryOrRefuse(*hold, native)) {
      locks.clear();
      RestoreOpenFileLimit();
      return false;
    }
    locks.push_back({native, std::move(hold)});
  }
  BatchDirectoryLocks() = std::move(locks);
  // Each project file resolved once in the folder locked for it: every write and whole read of
  // it goes there, whatever its name or its links lead to later.
  for (const std::string& project : project_paths) {
    const std::string native = NativePath(project);
    const std::string folder = WrittenFileFolder(native);
    FileIdentity identity;
    const auto at = IdentifyFile(folder, identity) ? seen.find(identity) : seen.end();
    if (at == seen.end()) continue;
    HeldFile& lock = *BatchDirectoryLocks()[at->second].held;
    if (!lock.LocksDirectory(folder)) continue;
    const std::string written = WrittenFilePath(native);
    lock.ResolveName(native, written.substr(written.rfind('/') + 1));
    BatchProjectEntries().emplace_back(native, written);
  }
  return true;
}

std::string BatchProjectEntry(const std::string& native_file) {
  for (const auto& [native, entry] : BatchProjectEntries()) {
    if (native == native_file) return entry;
  }
  return native_file;
}

bool BatchHoldsFolderOf(const std::string& native_file) {
  ResolvedName resolved;
  if (ResolvedNameOf(native_file, resolved)) return StillLeadsWhereResolved(native_file);
  const std::string folder = WrittenFileFolder(native_file);
  const std::vector<BatchDirectoryLock>& locks = BatchDirectoryLocks();
  return std::any_of(locks.begin(), locks.end(),
                     [&](const BatchDirectoryLock& lock) { return lock.held->LocksDirectory(folder); });
}

void ReleaseBatchDirectories() {
  BatchDirectoryLocks().clear();
  BatchProjectEntries().clear();
  RestoreOpenFileLimit();
}

bool RunFoldersStand() {
  for (const std::string& native : ResolvedOutputs()) {
    if (StillLeadsWhereResolved(native)) continue;
    // A link stands now where the file was resolved, or the name leads to another file of the
    // folder locked: the name itself was made a link or its link re-pointed.
    ResolvedName place;
    struct stat entry {};
    struct stat held {};
    struct stat now {};
    const bool placed = ResolvedNameOf(native, place);
    if (placed && ((::fstatat(place.folder, place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(entry.st_mode)) ||
                   (::fstat(place.folder, &held) == 0 && ::stat(WrittenFileFolder(native).c_str(), &now) == 0 &&
                    held.st_dev == now.st_dev && held.st_ino == now.st_ino))) {
      ConsoleText(" " + native + " was made a link, or its link re-pointed, during the run, and no longer leads to "
                  "the file this run locked its folder for; run stopped, its files kept in the folder it locked");
      return false;
    }
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    ConsoleText(" The folder " + folder + " of " + native +
                " is no longer the folder this run locked (it was moved, or a link re-pointed, during the run); run "
                "stopped, its files kept in the folder it locked");
    return false;
  }
  return true;
}

void CloseEngineFiles() {
  // "%par.tmp" stays held until the run's end (ReleaseTempParameterFile).
  CloseListing();
}

void ReleaseTempParameterFile(bool keep) {
  HeldFile& file = g_temp_parameter_file;
  if (!file.IsClaimed()) return;
  if (file.IsOwnVersion()) {
    // Kept only when it holds more than the run's copy of the project (a file that cannot be
    // read back is kept, as it may).
    std::string bytes;
    const bool read = keep && file.Read(bytes);
    if (read && bytes == g_temp_start_text) keep = false;
    if (keep) {
      // Closed by an end line, put in place whole: the mark by which the next run keeps these
      // records apart from the state a killed run leaves, and never replaces them. Read-only
      // besides, against a careless write.
      bool synced = false;
      bool unclosed = false;
      if (read && !bytes.empty()) {
        if (bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
        synced = file.Replace(bytes + KeptRecordsEndRow(), true);
        unclosed = !synced;
        if (unclosed) ConsoleText(" Error writing " + file.Path() + FailureSuffix(file.Failure()));
      }
      file.MakeReadOnly();
      if (!synced) file.Sync();
      if (unclosed) {
        // The records stand whole without their end line (the write of the closed version left
        // them as they were), which would make the next run take them for the state of a killed
        // run, kept only until the next such state: they go where no run replaces them, by a
        // rename, which needs no room on the disk.
        std::string kept;
        if (KeepUnderFreeName(file.Path(), kept)) {
          ConsoleText(" The refined records are kept, without an END line, as " + kept);
        } else {
          ConsoleText(" The refined records stay in " + file.Path() + " without an END line");
        }
      }
    } else {
      DeleteFileByName(file.Path());
    }
  }
  ReleaseRunFolders();
  ResolvedOutputs().clear();
  g_temp_start_text.clear();
  g_project_bytes.clear();
}

}  // namespace torval
