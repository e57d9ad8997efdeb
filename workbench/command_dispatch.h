// Command dispatch: every menu item and shortcut arrives here as its command id (see
// workbench/menu_table.h). Handlers are registered per id; a command whose handler is not
// registered answers with a status line naming it.
//
// The run guard: while a command that loads record files, runs the engine or a tool, or edits
// the project is running (and lets window events through), the other commands of that kind
// are refused with a status line, whether they come from the menu or from a shortcut.
// DispatchMenuCommand holds the guard around every such handler; code that runs such work
// outside a dispatched command (a repaint that would load a file, for one) asks
// CommandRunning() first. Handlers call each other's functions directly, never through
// DispatchMenuCommand, which would refuse them.
#pragma once

#include <functional>

namespace torval {

using CommandHandler = std::function<void()>;

// Installs the handler of a command id, replacing any earlier one; an empty handler removes it.
// The dispatcher sets the id's request slot (phase, recent entry, new-project source, TABLE
// form) before it calls the handler, so one handler may serve a range of ids.
void RegisterCommandHandler(int id, CommandHandler handler);
void RegisterCommandHandler(int first_id, int last_id, const CommandHandler& handler);
bool HasCommandHandler(int id);
// The handler of `id` (empty when none is registered), so that a group may put a step before it.
CommandHandler CommandHandlerOf(int id);
// Runs the handler of `id` directly (no request slot, no run guard), for a command that calls
// another command's work (New Project runs the editors). False when none is registered.
bool RunRegisteredHandler(int id);
// Removes every handler (tests, and the end of a session).
void ClearCommandHandlers();

// For the dispatcher's ids (every menu command not handled by the frame itself, the recent
// projects and the interrupt): sets the request slot, runs the handler to its end and returns
// 1. The interrupt (614) sets the interrupt flag at any time. A refused command, and a command
// without a handler, writes its status line and returns 1. Any other id returns 0.
int DispatchMenuCommand(int id);

// The frame's own commands (notes saving and editing, Print, About, Exit, tiling): runs the
// registered handler, or writes the status line of a command that is not available; returns 1.
// Undo (600) does nothing and returns 1; an unknown id returns 0.
int RunFrameCommand(int id);

// Marks a command as running for its lifetime (nesting allowed).
class RunGuard {
 public:
  RunGuard();
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
};

// True while a RunGuard lives.
bool CommandRunning();

}  // namespace torval
