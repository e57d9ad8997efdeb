// The names of an open project's files: the output names its records give (or their
// defaults), the input names, the test that a file is a project file at all, and the check,
// the one a run makes, that no output name would write over the project, its inputs or
// anything outside its directory.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

#include "project/project.h"
#include "records/fixed_text.h"

namespace torval {

// The output names a project's records give, each with the extension of its default name
// "%" + base + extension.
struct OutputName {
  std::string_view keyword;
  std::string_view extension;
  PathText ProjectFiles::*field;
};
inline constexpr OutputName kOutputNames[] = {{"PWPR", ".par", &ProjectFiles::work_file},
                                              {"PWUT", ".out", &ProjectFiles::list_file},
                                              {"PWSM", ".sum", &ProjectFiles::summary_file},
                                              {"PWFO", ".fou", &ProjectFiles::fourier_file}};
inline constexpr std::size_t kOutputNameCount = std::size(kOutputNames);

// Names, title and JOBT of the project from the loaded record table (`lines` lines of
// `project_path`), the project's name and its output names checked as a run checks them
// (ProjectNameRefusal, OutputNameRefusal), but that a plain file under the default working-copy
// name passes whatever it holds (InitProject makes one without project records again). Of the
// output names only the working copy's, the one file Open writes, keeps the project from
// opening; a listing, summary or Fourier name a run would refuse is told in the notes (the
// refusal's own line) and the project opens, so that the name can be changed in the Files
// editor. A name that runs on past its record's field (ReadRecordFileName) is told in the notes
// with its record and line and kept whole, so that no file is opened or written under it
// (FileNameUsable); a working-copy name that long keeps the project from opening. 0, or −1
// after a status line.
int TakeProjectState(const PathText& project_path, int lines);

// ProjectFiles.title from the loaded record table: the first 60 characters of the TITL
// record's data, "UNTITLED" when there is none or it is blank.
void TakeProjectTitle();

// The same checks of the name of a new project `project_path` and of the output names
// ProjectFiles holds for it, before its working copy is made. 0, or −1 after a status line.
int CheckNewProjectNames(const PathText& project_path);

}  // namespace torval
