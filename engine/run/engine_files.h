// The files of one engine run: the nine file names from the project's file-name records and
// their defaults, the temporary parameter file "%par.tmp" built from the project file, and the
// listing.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "records/fixed_text.h"
#include "records/record_lines.h"

namespace torval {

// The name of the temporary parameter file; it lives in the current directory.
constexpr std::string_view kTempParameterFile = "%par.tmp";

// The start of the names under which the run keeps a "%par.tmp" that an earlier run left (in
// the current directory); no output may take such a name.
constexpr std::string_view kKeptParameterFilePrefix = "%par.kept";

// True when the keyword of `line` (columns 1–4, blank-padded, in either case) is one of the
// parameter block's (kParameterRecord in the table of record kinds: values the refinement
// changes, their e.s.d.s and results); every other record of a project is a control record.
bool IsParameterKeyword(std::string_view line);

// True when `line` is a record of a parameter keyword that is no result (RVAL, CIF1, CIF2, CRYS:
// those the run appends after the parameter block): the lines that are not records and follow
// such a record, with nothing but such lines between them, go with it in the parameter block
// (WriteParameterTempFile, KeepRecordsNotRead).
bool TakesLinesAfter(std::string_view line);

// Cuts the path in place three characters after the last point of its file name (so
// "quartz.recx" becomes "quartz.rec"); a name without a point is left whole.
void CutProjectPath(PathText& path);

// Starts the files of a run: assigns the stream roles of EngineUnits, loads the project file
// into the record table, settles EngineFileNames (PWDT, PWBG, PWWG, PWPR, PWUT, PWSM, PWFO and
// their defaults, each relative name placed in the project's directory; "%par.tmp" in the
// current directory), writes "%par.tmp" and opens the listing. `path` is cut in place
// (CutProjectPath). A project name or an output name that the run must not use
// (ProjectNameRefusal, OutputNameRefusal with `batch_files`: the batch file and the project
// files of the batch the run belongs to) ends it before anything is written. A "%par.tmp" that
// an earlier run left with more than this run writes is moved aside first: refined records of a
// failed run (closed by an end line) and
// anything that is not a plain file to the first free name of "%par.kept", "%par.kept2", … (a
// plain file whose very bytes one of these holds already is removed instead); the
// state of a killed run to "%par.kept.killed", in place of the one kept there before.
// The hidden temporary files that runs killed while writing one of this run's files left beside
// it (RemoveStaleTemporaryFiles: their writers' processes have ended) are removed then too.
// The locks of the current directory and the project's are claimed, or shared with the batch
// that holds them (HoldBatchDirectories); in a batch, a directory that is not one the batch
// holds (a folder made or a link re-pointed since it began) refuses the run. The folder each
// output is written into (links followed: a record's "sub/%quartz.sum" writes into sub/) is
// locked as well, or its lock shared, before anything is written; another run or a workbench
// holding it refuses the run with the console line that names it, as for the project's own
// directory. Each output's name is resolved there once (HeldFile::ResolveName): every write and
// read of it goes through that open folder, and follows no link there. Once the folders are
// locked the output names are checked again as they stand (OutputNameRefusal, reading what each
// output would replace through its folder), and each must still lead to the entry resolved for
// it: a link put in an output's way between the first check and the locks refuses the run as it
// would from the start. The hidden temporary files of killed runs are swept through the folders
// locked (the project's as its path names it, the current one, each output's), and a kept
// "%par.tmp" is made read-only through the file the run holds.
// status 0, or 1 after a console line; on failure no stream stays open.
void OpenEngineFiles(PathText& path, int& status, std::span<const std::string> batch_files);

// The folder, links followed, that the output record `line` (PWPR, PWUT, PWSM or PWFO) names its
// file in, a relative name placed in `directory`; empty for any other line, and for a blank name
// (the default, in `directory`) or one too long for its field or for a path (the run refuses it).
std::string OutputRecordFolder(const RecordFileLine& line, std::string_view directory);

// Whether every output of the run still leads to the folder it was resolved in as the run
// locked it (OpenEngineFiles); false after the console line that names the folder moved or
// re-pointed since (or the output made a link, or its link re-pointed, in that folder), and the
// run then stops: what it wrote stays in the folder it locked.
bool RunFoldersStand();

// Closes the run's listing; the temporary parameter file stays held.
void CloseEngineFiles();

// Takes, for a batch, the locks that its runs take one by one, for the batch's whole length
// (from before it writes anything, through its closing question): of the current directory
// (where "%par.tmp" lives), and for each of `project_paths` (as a batch line names it, ".rec"
// added) of the directory its path names, of the directory its file really lives in, links
// followed (WrittenFileFolder: where an update of it writes), and of each folder that its
// output records (PWPR, PWUT, PWSM, PWFO, as the file stands then) name an output in, and of
// each of `block_output_folders` (where the records the batch's blocks write name outputs), each
// directory once by identity.
// True when every lock is held; otherwise false after the console line of the run refused
// there (" Another run or a workbench is using this directory; run refused", " Another run or
// workbench is using the directory project/; run refused", " Cannot lock the directory …" with
// the reason: "there is no such folder" for one that is not there), holding none. The runs of
// the batch share these locks (OpenEngineFiles) instead of claiming them again: a lock is
// shared only with a run whose directory is the very directory locked, not one of its name.
bool HoldBatchDirectories(std::span<const std::string> project_paths,
                          std::span<const std::string> block_output_folders = {});
// Each project file is resolved there once (HeldFile::ResolveName): a write or a read of it (a
// block, a chain's copy, an update, the load of its run, the rewrite's load of a block) goes
// into the folder locked for it, whatever its name leads to later. Every folder takes a
// descriptor of its own: when the system lets the process hold fewer files open than the
// folders need, the limit is raised up to what the system allows for the batch's length
// (ReleaseBatchDirectories gives the process its own back), or the batch is refused with a
// console line that names the folders and the limit.
// Whether a write of `native_file` (a project file of the batch) now lands where the batch
// resolved it as it began: the name, its links followed, still leads to the same entry of the
// same folder object; for a name not resolved, whether its folder is one the batch holds. False
// when a folder or a link on the way was changed since.
bool BatchHoldsFolderOf(const std::string& native_file);
// The file a project path of the batch was resolved to as the batch began (links followed):
// the file its writes replace.
std::string BatchProjectEntry(const std::string& native_file);
// Gives up the locks of HoldBatchDirectories, and the limit of open files it raised.
void ReleaseBatchDirectories();

// Ends the run's hold on "%par.tmp": with `keep` the file stays for the user (refined records
// that did not reach the working copy), closed by an end line (the record loader stops there;
// the next run tells the file by it from the state of a killed run, which holds none), synced
// and made read-only; otherwise, and when it still holds only what
// OpenEngineFiles wrote (the run failed before a cycle or a result record reached it), it is
// deleted. A file that is no longer the run's own is left alone. When the version with the end
// line cannot be written (a full disk), the console says so with the system's reason, and the
// file, whole without its end line, is moved at once to the first free name of "%par.kept",
// "%par.kept2", …, with a console line that names it.
void ReleaseTempParameterFile(bool keep);

// Copies the project file's bytes `project`, cut into lines as the record loader cuts them,
// into `temp_text` as "%par.tmp" holds it: up to the first END line the control records and
// every line that is not a record (IsProjectRecordLine) but those that go with a parameter
// record (TakesLinesAfter), then the first SCAL record, then the other parameter records (every
// parameter keyword but RVAL) up to the first END line, each followed by the lines that go with
// it, in their order; every line whole, past column 80 too (a record shorter than 80 columns
// filled with blanks), each with CR LF, no END line, a byte-order mark before the first line
// kept: what stands past column 80 is the user's note, which the working copy keeps. status
// becomes 1 after the console line "Missing scale factor for TRVPAR" when the project holds no
// SCAL record (the control records stay in `temp_text`); otherwise it is left as it was.
void WriteParameterTempFile(std::string_view project, std::string& temp_text, int& status);

}  // namespace torval
