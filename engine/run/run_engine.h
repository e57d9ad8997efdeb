// The engine's entry: one project, or a batch of projects, run from start to end without a
// window.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "records/fixed_text.h"

namespace torval {

// Kinds of run, told by the last three characters of the project path.
constexpr int kRunSingleProject = 0;
constexpr int kRunProjectList = 1;   // .mlt / .MLT
constexpr int kRunChainedFile = 2;   // .exp / .EXP
constexpr int kRunEditRunFile = 3;   // .edt / .EDT

// The run kind of a path: the three characters after the last point of its file name, all
// lower or all upper case; any other path (a.Mlt, a.rec, a name without a point) is a single
// project.
int GetRunKind(std::string_view path);

// Runs the project (or the batch) named by `project_path` with the debug milestones when
// `debug_request` is 1. Returns 0 when every run ended normally (for a batch, including its
// closing dialogue), 1 when a batch file cannot be opened or a stage of a run fails (the stage
// has written its message). The caller's path is not changed.
int RunEngine(int debug_request, const PathText& project_path);

// What one run of a project did to its working copy, as the batch it belongs to needs it.
struct WrittenWorkingCopy {
  // The run replaced its working copy: a refinement that ended normally. A calculation or a
  // comparison job, and a failed run, write none.
  bool written = false;
  PathText path;      // the working copy's name (EngineFileNames.parameter_file) when written
  std::string bytes;  // what the run put there
};

// One run of one project: reset, files, input, peak assignment, least-squares cycles, final
// output, closing, elapsed time and, after a refinement, the working copy replaced by
// "%par.tmp", which is then deleted. A failed run keeps "%par.tmp" only when it holds refined
// records that did not reach the working copy. `path` is cut in place after its extension.
// `batch_files`: the files of the batch the run belongs to (its batch file first, then its
// project files), which no output of the run may replace; empty for a run of its own.
// `written` tells what the run wrote to the working copy. Returns 0 or 1. After a normal end
// EngineFileNames.parameter_file still names the project's working copy.
int RunSingleProject(PathText& path, std::span<const std::string> batch_files, WrittenWorkingCopy& written);

// A reading of the local clock.
struct ClockReading {
  int hour = 0;
  int minute = 0;
  int second = 0;
};
ClockReading ReadLocalClock();

// Seconds from `start` to `end`, with one passage of midnight when the end hour is below the
// start hour.
int ElapsedSeconds(const ClockReading& start, const ClockReading& end);

}  // namespace torval
