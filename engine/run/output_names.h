// The names of the files a project's records give a run, checked before anything is written
// to them: what makes a file a project's record file, the width of a file-name record, and the
// refusal of a project name or an output name that would have a run write over what it must
// not. The engine checks them at the start of every run; the workbench when it opens a project
// and the Files editor on OK, with the same words.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace torval {

// The characters of a file name that a file-name record (PWDT … PWFO) holds.
constexpr int kFileNameWidth = 70;

// A line laid out as a record of a project: one of the project's keywords in columns 1–4
// (either case), and columns 5–10 blank up to the first comma or control character, where a
// record's data may begin early.
bool IsProjectRecordLine(std::string_view line);

// Whether `bytes`, cut into lines as the record loader cuts them, hold a project record.
bool BytesHoldProjectRecord(std::string_view bytes);

// "Project file refused: <path>: <reason>" when a run must not take the file at `path` as its
// project: its name is the run's scratch name "%par.tmp" or it is the current directory's
// "%par.tmp" under another name (a run would replace and then delete it), or its base name is
// too long for the default output names ("%" + base name + ".par" longer than kFileNameWidth).
// Empty otherwise.
std::string ProjectNameRefusal(std::string_view path);

// The files a project's records name, each as its record gives it (a relative name lies in
// `directory`).
struct ProjectFileNames {
  std::string project_file;            // the project file's path as it is opened
  std::string directory;               // the project's directory; blank for the current one
  std::string default_working_copy;    // "%" + base name + ".par"
  std::array<std::string, 3> inputs;   // PWDT, PWBG, PWWG; blank when not named
  std::array<std::string, 4> outputs;  // PWPR, PWUT, PWSM, PWFO, defaults filled in
};

// "Output file refused: <keyword> <name>: <reason>" for the first output name (in the order
// PWPR, PWUT, PWSM, PWFO) that a run must not write: a name outside the project's directory and
// its subfolders (links followed), the project file, an input file, an output named before it
// or a "%par.tmp" (one file system object, whatever its names and links), or a working copy
// named by its record that exists and holds no project record. Empty when every name is safe.
std::string OutputNameRefusal(const ProjectFileNames& names);

}  // namespace torval
