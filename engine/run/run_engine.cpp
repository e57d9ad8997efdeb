// The engine's entry and the run sequence of one project.
#include "engine/run/run_engine.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/cycle_driver.h"
#include "engine/lsq/parameter_records.h"
#include "engine/model/peak_assignment.h"
#include "engine/run/batch.h"
#include "engine/run/engine_files.h"
#include "engine/run/final_output.h"
#include "engine/run/input_reader.h"
#include "engine/state.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_lines.h"
#include "records/record_table.h"

namespace torval {
namespace {

// A milestone line of the listing, written in debug mode only.
void Milestone(std::string_view line) {
  if (g_engine_debug_flag.debug_mode == 1) WriteListingLine(line);
}

}  // namespace

int GetRunKind(std::string_view path) {
  path = TrimRight(path);
  const std::size_t point = path.find_last_of('.');
  if (point == std::string_view::npos) return kRunSingleProject;
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos && separator > point) return kRunSingleProject;
  std::string extension(path.substr(point + 1, 3));
  extension.resize(3, ' ');
  if (extension == "MLT" || extension == "mlt") return kRunProjectList;
  if (extension == "EXP" || extension == "exp") return kRunChainedFile;
  if (extension == "EDT" || extension == "edt") return kRunEditRunFile;
  return kRunSingleProject;
}

ClockReading ReadLocalClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

int ElapsedSeconds(const ClockReading& start, const ClockReading& end) {
  int end_hour = end.hour;
  if (start.hour > end_hour) end_hour += 24;
  return end_hour * 3600 + end.minute * 60 + end.second - (start.hour * 3600 + start.minute * 60 + start.second);
}

namespace {

// After a refinement: the working copy replaced by the run's "%par.tmp", whose bytes `written`
// then holds. Returns 0, or 1 after a console line with the working copy left as it was (the
// refined records then stay in "%par.tmp"): when "%par.tmp" is no longer the run's own, when
// its lines or its bytes would pass the capacity of a record file, when the working copy now holds a line
// that they would lose (RecordWriteRefusal), when its folder was moved or a link to it
// re-pointed since the run locked it (RunFoldersStand), or when the copy fails.
int UpdateWorkingCopy(WrittenWorkingCopy& written) {
  static const Layout kept("'Error updating output parameter file; the refined records are kept in ',A");
  const HeldFile& temp = g_temp_parameter_file;
  const std::string target = NativePath(g_engine_file_names.parameter_file.View());
  std::string bytes;
  if (!ReadHeldParameterFile(temp, bytes)) {
    WriteConsoleLine(" " + target + " not updated");
    return 1;
  }
  int lines = 0;
  RecordFileLines reader(bytes);
  for (RecordFileLine line; reader.Next(line);) lines = line.number;
  if (lines > kMaxRecordFileLines) {
    WriteConsoleLine(" The refined records hold " + std::to_string(lines) + " lines, more than the " +
                     std::to_string(kMaxRecordFileLines) + " of a project: " + target + " not updated");
    WriteConsoleLine(FormatFields(kept, {temp.Path()}));
    return 1;
  }
  if (bytes.size() > static_cast<std::size_t>(kMaxWholeFileBytes)) {
    WriteConsoleLine(" The refined records hold " + std::to_string(bytes.size()) + " bytes, more than the " +
                     std::to_string(kMaxWholeFileBytes) + " of a record file: " + target + " not updated");
    WriteConsoleLine(FormatFields(kept, {temp.Path()}));
    return 1;
  }
  // A folder moved or a link re-pointed since the run locked it: nothing more is written.
  if (!RunFoldersStand()) {
    WriteConsoleLine(FormatFields(kept, {temp.Path()}));
    return 1;
  }
  // The working copy was checked before the run; a line put into it meanwhile stays too.
  std::string old;
  const std::string refusal =
      ReadFileToReplace(target, old) ? RecordWriteRefusal(old, bytes) : "cannot be read whole as a record file";
  if (!refusal.empty()) {
    WriteConsoleLine(" " + target + ": " + refusal + "; not updated");
    WriteConsoleLine(FormatFields(kept, {temp.Path()}));
    return 1;
  }
  SafeFileWriter writer(target);
  if (!writer.Open() || !writer.Write(bytes) || !writer.Commit()) {
    writer.Abandon();
    WriteConsoleLine(writer.FailureLine(" Error writing"));
    WriteConsoleLine(FormatFields(kept, {temp.Path()}));
    return 1;
  }
  written.written = true;
  written.path = g_engine_file_names.parameter_file;
  written.bytes = std::move(bytes);
  return 0;
}

// Ends a run: the listing closed; "%par.tmp" kept (synced) after a failed refinement whose
// refined records it holds, otherwise deleted. Returns `status`.
int EndRun(int status, int refine_flag = 0) {
  CloseEngineFiles();
  ReleaseTempParameterFile(status != 0 && refine_flag == 1);
  return status;
}

// While a run lasts: the console text that its listing does not hold, passed on to the channel
// installed before. It holds everything written from the run's start until the listing's first
// line, then only what was written after the listing's latest line: the notes on the project's
// lines and the error that ended a run.
class UnlistedConsoleText final : public ConsoleChannel {
 public:
  UnlistedConsoleText() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }
  ~UnlistedConsoleText() override { InstallConsoleChannel(previous_); }
  UnlistedConsoleText(const UnlistedConsoleText&) = delete;
  UnlistedConsoleText& operator=(const UnlistedConsoleText&) = delete;

  void Write(std::string_view text) override {
    if (ListingBytesWritten() != listed_) {
      text_.clear();
      listed_ = ListingBytesWritten();
    }
    text_ += text;
    for (const char c : text) {
      if (c != '\n') {
        line_ += c;
        continue;
      }
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      if (line_.find("WARNING") != std::string::npos || line_.starts_with(" Warning:")) warnings_.push_back(line_);
      line_.clear();
    }
    previous_->Write(text);
  }
  int ReadLine(char* buffer, int capacity) override { return previous_->ReadLine(buffer, capacity); }
  void Pump() override { previous_->Pump(); }
  void WaitQuit() override { previous_->WaitQuit(); }

  // Keeps the text held across what the listing got meanwhile (a milestone line).
  void KeepAcrossListing() { listed_ = ListingBytesWritten(); }
  // Holds from now on only what is written next.
  void Forget() {
    text_.clear();
    listed_ = ListingBytesWritten();
  }
  // Empty once the listing got a line after the text (a line written to both).
  std::string Text() const { return ListingBytesWritten() == listed_ ? text_ : std::string(); }
  // The console's warning lines of the run, whole, wherever they stand.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  ConsoleChannel* previous_;
  std::string text_;
  std::size_t listed_ = 0;
  std::string line_;
  std::vector<std::string> warnings_;
};

// Ends a run that failed with its listing open: the listing is written whole, with the console's
// warning lines and the console text it does not hold (the notes and the error) at its end; a
// listing that holds nothing yet begins with the banner line, as every listing does. Returns 1.
int FailRun(const UnlistedConsoleText& unlisted, int refine_flag) {
  if (ListingIsOpen()) {
    std::string text = unlisted.Text();
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (ListingBytesWritten() == 0) {
      WriteListingLine(kListingBannerLine);
      WriteListingLine("");
    }
    // The warnings the unlisted text does not end with.
    for (const std::string& warning : unlisted.Warnings()) {
      if (text.find(warning + "\n") == std::string::npos) WriteListingLine(warning);
    }
    WriteListingText(text);
  }
  return EndRun(1, refine_flag);
}

// Ends a refinement whose working copy was not updated once its listing was put in place: the
// refined records are kept in "%par.tmp" (EndRun), and what the console said since (the stop and
// where the records are kept) is added to the listing, which so ends as the run does. Returns 1.
int FailAfterListing(UnlistedConsoleText& unlisted) {
  ReleaseTempParameterFile(true);
  std::string text = unlisted.Text();
  if (!text.empty() && text.back() != '\n') text += '\n';
  WriteListingText(text);
  CloseEngineFiles();
  return 1;
}

}  // namespace

int RunSingleProject(PathText& path, std::span<const std::string> batch_files, WrittenWorkingCopy& written) {
  written = WrittenWorkingCopy{};
  ClearEngineCommons();
  const ClockReading start = ReadLocalClock();

  // A run that fails before its listing opens leaves the earlier listing as it was.
  UnlistedConsoleText unlisted;
  int status = 0;
  OpenEngineFiles(path, status, batch_files);
  if (status != 0) return EndRun(1);
  Milestone(kListingOpenedLine);
  unlisted.KeepAcrossListing();

  int refine_flag = 0;
  ReadEngineInput(refine_flag, status);
  if (status != 0) return FailRun(unlisted, refine_flag);
  Milestone(" Input read");

  AssignPeaksToPoints(status);
  if (status == 0) status = RefuseFewerPoints();
  if (status != 0) return FailRun(unlisted, refine_flag);
  Milestone(" Assignements done");

  RunLeastSquaresCycles(status);
  if (status != 0 || !RunFoldersStand()) return FailRun(unlisted, refine_flag);
  Milestone(" Refinements done");

  WriteFinalResults(status);
  if (status != 0) return FailRun(unlisted, refine_flag);
  Milestone(" Output done");
  // A listing that cannot be written whole fails the run as the other results do: the working
  // copy then stays as it was, the refined records in "%par.tmp". Put in place, it stays open for
  // the run's end.
  if (!CommitListing()) return EndRun(1, refine_flag);

  const int elapsed = ElapsedSeconds(start, ReadLocalClock());
  WriteConsoleLine(FormatFields(Layout("I7,' seconds elapsed',/,/"), {elapsed}));

  unlisted.Forget();
  if (refine_flag == 1 && UpdateWorkingCopy(written) != 0) return FailAfterListing(unlisted);
  return EndRun(0);
}

int RunEngine(int debug_request, const PathText& project_path) {
  g_engine_debug_flag.debug_mode = debug_request == 1 ? 1 : 0;
  PathText path = project_path;
  const int kind = GetRunKind(path.View());
  if (kind == kRunSingleProject) {
    WrittenWorkingCopy written;
    return RunSingleProject(path, {}, written);
  }
  return RunBatch(kind, path, RunSingleProject);
}

}  // namespace torval
