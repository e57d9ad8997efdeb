// Batch runs: a project list (mlt), a chained-run file (exp) or an edit-run file (edt) worked
// through in one call of the engine, and the closing dialogue that puts the working copies
// over the project files.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/record_lines.h"

namespace torval {

// Record lines of one block of a chained-run or edit-run file.
constexpr int kMaxBatchBlockLines = 100;

// Runs one project (RunSingleProject in the engine) as a run of the batch whose files (its
// batch file, then every project path of it, ".rec" added as the batch adds it) it is given,
// and tells what it wrote to the project's working copy; 0 on a normal end, 1 on failure.
using ProjectRunner =
    std::function<int(PathText& path, std::span<const std::string> batch_files, WrittenWorkingCopy& written)>;

// Works through the batch file `batch_path` of run kind 1 (project list), 2 (chained run) or
// 3 (edit run), its lines read by RecordFileLines (any line ends; a byte-order mark before its
// first line passed over; blanks and tabs before or after a project name are no part of it). Returns 0
// when the batch ends with every update it made going through (a list or an edit run after its
// dialogue, whatever the answers), and 1 when the batch file cannot be opened, names itself or
// a name a run refuses as a project, a path too long or a project whose folder is not there,
// names one project file under two hard links or under two paths, names a project file of a
// chained or edit run that it may not write records into, or holds a block line that is not a
// record, when another run or a workbench holds the current directory, the directory a
// project's path names or the one its file really lives in, links followed, or a folder its
// output records name (HoldBatchDirectories: the batch holds them from then on to its end) (each refused before
// anything is written: the whole file is checked first, in a time that grows with its lines),
// when a run fails or a project file may not be written (no later project runs, no dialogue),
// or when an update of a project or a copy of the batch was refused or failed (the last console
// line then names the project files not updated). Every write of a project file (a block, a
// chain's copy, an update) lands in a folder the batch locked, the same folder object: one made
// or re-pointed since stops the write with nothing written there; a name re-pointed after the
// check still writes only the file the batch resolved it to as it began, and the console then
// names that file. A project is replaced only by
// the working copy its own run of this batch wrote, only while the project file still holds
// what that run started from and the working copy still holds what it wrote (a project that a
// list or an edit run names twice is updated once, from its last run, and its earlier runs
// are named as such); a project whose run wrote none stays as it is, with a console line that
// says so. A chained run whose project file could not be updated goes on from what its run
// wrote, and says so; it stops when the next step, or any later one, is that project file: the
// batch never writes again a file it left. A batch that stops (a run that failed or was refused, a project file that may not
// be written) says so after the reason: "Batch stopped: the run of p2.rec did not end
// normally; not run: p3.rec" (or "Batch stopped at p2.rec; …" when it stopped before that
// project ran), then "Project files not updated: …" with every project it leaves as it was,
// each file once (two spellings of one missing file, or a dangling link to it, are one file:
// SameFile), but a later step's file
// that an earlier step of a chain updated.
int RunBatch(int kind, const PathText& batch_path, const ProjectRunner& run_project);

// ".rec" added to a project path whose file name has no point, as a batch line and the
// engine's command line take it; false, after a console line, when the longer path does not
// fit the path width.
bool AddRecExtension(PathText& path);

// Reads the next project line of a batch file into `path` (its blanks and tabs before and after
// the name passed over, ".rec" added when its file name has no point). 1 when a path was read; 0 at the end of
// the file or at a blank line (blanks and tabs); -1 after
// a console line when the line is too long for a path or the extension cannot be added.
int ReadBatchProjectLine(RecordFileLines& batch, PathText& path);

// The project line `line` of the batch file `batch_path` as a batch takes it: refused, after a
// console line, when it holds a control byte (ProjectNameControlByteNote), is too long for a path
// or cannot take its extension; else `path` holds the name, its blanks and tabs before and after
// passed over (no part of a name), with ".rec" added when its file name has no point.
bool TakeBatchProjectLine(const RecordFileLine& line, const PathText& batch_path, PathText& path);

// The project files that a batch's lines name, in their order, each name looked up once
// (KeyOfFile): a batch listing one project thousands of times is checked in a time that grows
// with its lines.
class BatchProjectFiles {
 public:
  // The key of the file `path` names, looked up the first time the name comes.
  const FileKey& KeyOf(const std::string& path);
  // Takes the project path of the next line. Empty when it may stand, `again` telling whether an
  // earlier line named its file under the same entry; else why a batch refuses it: an earlier
  // line names its file under another entry once every link is followed (another hard link,
  // another mount), and an update would replace it under one name only.
  std::string Add(const std::string& path, bool& again);

 private:
  std::map<std::string, FileKey> keys_;
  // The first line that named each existing file: its path and its entry.
  std::map<FileIdentity, std::pair<std::string, std::string>> named_;
};

// Reads a record block: lines up to the first blank line (consumed), the end of the file, or
// the 100th line; each line whole, past column 80 too (the user's text, which the block writes
// with its record), its keyword (columns 1–4) in upper case.
std::vector<std::string> ReadRecordBlock(RecordFileLines& batch);

// Applies a block to a project file (ReplaceRecordBlock): every old record of its keywords
// dropped, in every phase, and the block put where the first of them stood, or appended when
// none stood there; a block line with a text of its own past column 80 is written whole, and a
// record written over an old one keeps what that held past column 80. An empty block changes
// nothing. False, after the rewrite's console line, when the block could not be written (a line
// of the file that is not a record would be lost, a write failed): the file is then as it was.
bool ApplyRecordBlock(const PathText& project_file, std::span<const std::string> block);

}  // namespace torval
