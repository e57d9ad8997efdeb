// The names of the files a project's records give a run, checked before anything is written
// to them: what makes a file a project's record file, and the refusal of a project name or an
// output name that would have a run write over what it must not. The engine checks them at the
// start of every run; the workbench when it opens a project and the Files editor on OK, with the
// same words.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "records/record_table.h"

namespace torval {

// "Project file refused: <path>: <reason>; <what to do>" when a run must not take the file at
// `path` as its project: its name is the run's scratch name "%par.tmp" or it is the current
// directory's "%par.tmp" under another name (a run would replace and then delete it), its name
// is one under which a run keeps an earlier "%par.tmp" ("%par.kept..."), its extension has more
// than three characters (a run would read the name cut after three, another file), or its base
// name is too long for the default output names ("%" + base name + ".par" longer than
// kFileNameWidth), or it ends in a separator, which names a folder. Empty otherwise.
std::string ProjectNameRefusal(std::string_view path);

// "Project file refused: <path>: <reason>; <what to do>" when a batch must not write records into
// the file at `path` (a project line of a chained-run or edit-run file): it is there but is not
// a plain file, is read-only, cannot be read whole, or holds neither nothing but blanks nor a project's
// records (HoldsProjectRecords), or is a loop of symbolic links (IsLinkLoop). A missing file is refused as well unless `may_be_missing` (the
// next project of a chained run, which the working copy creates). Empty when the batch may
// write it; each write itself keeps every line of it that is not a record (RecordWriteRefusal).
std::string BatchProjectRefusal(std::string_view path, bool may_be_missing);

// The files a project's records name, each as its record gives it (a relative name lies in
// `directory`).
struct ProjectFileNames {
  std::string project_file;            // the project file's path as it is opened
  std::string directory;               // the project's directory; blank for the current one
  std::string default_working_copy;    // "%" + base name + ".par"
  std::array<std::string, 3> inputs;   // PWDT, PWBG, PWWG; blank when not named
  std::array<std::string, 4> outputs;  // PWPR, PWUT, PWSM, PWFO, defaults filled in
  // Set by a caller that makes the working copy again from the project file when it holds no
  // project record (the workbench opening a project): a plain file under the default name,
  // not reached through a link, is then not looked into.
  bool working_copy_made_again = false;
};

// "Output file refused: <keyword> <name>: <reason>; <what to do>" for the first output name (in
// the order PWPR, PWUT, PWSM, PWFO) that a run must not write: a name outside the project's
// directory and its subfolders (links followed), the project file, an input file, an output
// named before it, a "%par.tmp", one of `batch_files` (the files of the batch the run belongs
// to: its batch file first, then its project files; one file system object, whatever its
// names and links), a name of a kept
// scratch file ("%par.kept..."), a name that ends with a separator, or a name whose folder
// does not exist or cannot be reached as written ("nosub/../x.par"), a loop of symbolic links
// or a name whose folder is one (said so, not as a name outside the directory), or a file that
// is read-only (IsReadOnlyFile). Once a run locked an output's folder and resolved the name there
// (ResolvedNameOf), what stands at its entry in that folder is weighed, no link followed (a link
// there is refused with kOutputLinkChanged), and read through that folder. Any
// name, the default ones too, may replace only nothing, an empty file, or a plain file that is an
// earlier output
// of its kind: a working copy holds nothing but blanks, or is this project's own (its first
// PWPR record, blank or missing: default_working_copy, placed in `directory` as a run places
// it, names that same file, as every copy of the project does and no other project does; a
// name that leads through a link never reaches a ".rec" file) and the run's copy of the
// project keeps every line of it that is not a record (RecordWriteRefusal); a listing,
// summary or Fourier file begins as the engine's writer begins it
// (BytesBeginAsListing, BytesBeginAsPatternSummary, BytesBeginAsFourierFile); but as
// working_copy_made_again says. Empty when every name is safe; otherwise `refused`, when given,
// receives the refused output's place in ProjectFileNames::outputs (0 for the working copy).
std::string OutputNameRefusal(const ProjectFileNames& names, std::span<const std::string> batch_files = {},
                              std::size_t* refused = nullptr);

// Why an output is refused whose entry, in the folder a run locked and resolved it in, is a
// symbolic link or no longer where its name leads: a link put in its way, or re-pointed, after
// the name was resolved.
inline constexpr std::string_view kOutputLinkChanged =
    "a link was put in its way or re-pointed as the run locked its folder; run again once nothing changes it";

}  // namespace torval
