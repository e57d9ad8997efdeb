// The menu commands of the project settings editors: Edit Project > Files (620, F5),
// Controls (621, F6), Globals (622, F7), Auxiliaries (627, F12) and Multiple refinement (821).
//
// An editor's command holds the graphics window's edit lock while it works, then goes on as
// its dialog ended: a run button with Update + Run, the Auxiliaries' Apply with Update Project,
// the Controls editor with the phase menus. Update Project and Update + Run belong to the
// project commands, which connect them through SetProjectEditorHooks; a hook not connected yet
// writes a status line naming what could not be done.
#pragma once

#include <functional>

namespace torval {

struct ProjectEditorHooks {
  std::function<void()> update_project;     // copy the working copy over the project file
  std::function<void()> update_and_run;     // the same, then run the project's job
};
void SetProjectEditorHooks(ProjectEditorHooks hooks);
const ProjectEditorHooks& GetProjectEditorHooks();

// Registers the five commands with the dispatcher.
void RegisterProjectEditorCommands();

// The commands themselves (as the handlers run them).
void EditFilesCommand();
void EditControlsCommand();
void EditGlobalsCommand();
void EditAuxiliariesCommand();
void MultipleRunCommand();

}  // namespace torval
