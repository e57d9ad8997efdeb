// The settings file "torval.ini" in the directory current at start-up: the starting directory
// for projects (DIR), the editor (EDT) and the structure viewer (VIS) started on output files,
// the frame's origin and size (ORX, ORY, EXX, EXY) and the list of recent projects. Only the
// recent-project block is ever rewritten, under a lock on the settings file, through a
// temporary file of its own in the same directory and a rename over the settings file (over the
// file it leads to when it is a link).
#pragma once

#include <string>
#include <string_view>

namespace torval {

constexpr std::string_view kSettingsFileName = "torval.ini";

// ReadIniFile results.
constexpr int kSettingsRead = 1;        // read (after creating it when it was absent)
constexpr int kSettingsUnreadable = 0;  // exists but cannot be read, or cannot be created: defaults in use

// The lines of a new settings file. `home` is the starting directory with its final '/'.
std::string DefaultSettingsText(std::string_view home);

// Fills AppSettings, ProjectFiles.project_dir and RecentProjects (count, paths) from the
// settings file in `directory` (the current directory when empty). When the file is absent it
// is created with the default lines; a file that exists but cannot be read is never written.
// Only a regular file (or a link to one) of at most kMaxWholeFileBytes is read: a FIFO, a
// device or a larger file leaves the defaults, with a console line naming it.
// Defaults: DIR the user's home directory, EDT and VIS "xdg-open", the frame at (20, 20) with
// size 900 × 700. Returns kSettingsRead, or kSettingsUnreadable with the defaults in place
// (the caller shows "Error opening ini-file").
int ReadIniFile(std::string_view directory = {});

// Moves `path` (a full project path) to the top of the recent list, dropping the oldest entry
// of a full list. Returns false when it already was the newest entry, or when the path holds a
// control character such as a line break (logged "Project path with a control character not
// added to the recent list"); nothing changes then.
bool AddRecentProject(std::string_view path);

// Moves `project` (a full project path) to the top of the recent list the settings file holds
// now, read under its lock (another workbench started in the same directory may have rewritten
// it since this one read it), and rewrites the file's recent-project block with that list;
// RecentProjects (count, paths) then holds it. The file is not rewritten when the project
// already is its newest entry. The lines up to a line beginning "!END" or "!end" are kept, the
// old block is replaced, or a block is appended when there was none. The old block is the
// lines ReadIniFile takes for it (a line beginning "!" or "[" ends it, as does a path after
// four), so no settings line after it is lost. Failures are logged ("Error opening ini-file"
// or, when another program holds its lock too long, "ini-file in use by another program", then
// the path; "Error opening temporary ini-file", "Error updating ini-file") and leave the
// settings file and RecentProjects as they were; a path AddRecentProject refuses is not
// written. Returns 1 on success, 0 on failure.
int RewriteRecentBlock(std::string_view project);

}  // namespace torval
