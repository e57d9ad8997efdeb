/*
 * Maps command ids to registered functions and decides whether one may run at this moment. A menu
 * command passes the owner test, the interrupt test and the test for a running command, then has
 * its request slot filled and its handler called; frame commands go to their handler without slot
 * or guard. The handler map and the count of running commands are the shared state, and the count
 * is what turns away a command that arrives through events handled inside another one.
 */
#include "workbench/command_dispatch.h"

#include <map>
#include <string>

#include "engine/interrupt.h"
#include "workbench/menu_table.h"
#include "project/project.h"
#include "project/status_line.h"

namespace torval {
namespace {

std::map<int, CommandHandler>& Handlers() {
  // Built on first use, so a registration made during static initialization would find the map
  // ready whatever the order of the source files.
  static std::map<int, CommandHandler> handlers;
  return handlers;
}

int g_running_commands = 0;

void SetRequestSlot(int id) {
  if (id >= kCmdRecentProject1 && id <= kCmdRecentProject4) {
    // Recent entries count from 1: the id kCmdRecentProject1 itself gives 0 + 1 = 1.
    g_recent_projects.chosen = id - kCmdRecentProject1 + 1;
    return;
  }
  const MenuEntry* entry = FindMenuEntry(id);
  if (entry == nullptr) return;
  switch (entry->slot) {
    case RequestSlot::kNone:
      break;
    case RequestSlot::kNewProjectSource:
      g_editor_requests.new_project_source = entry->slot_value;
      break;
    case RequestSlot::kCurrentPhase:
      g_editor_requests.current_phase = entry->slot_value;
      break;
    case RequestSlot::kDeletePhase:
      g_editor_requests.delete_phase = entry->slot_value;
      break;
    case RequestSlot::kTableMode:
      g_editor_requests.table_mode = entry->slot_value;
      break;
  }
}

// Runs the handler of `id` (a copy, so that a handler may re-register itself), or says that
// the command is not available.
void RunHandler(int id) {
  const auto found = Handlers().find(id);
  if (found == Handlers().end() || !found->second) {
    LogStatus(CommandName(id) + ": not available in this version");
    return;
  }
  const CommandHandler handler = found->second;
  handler();
}

}  // namespace

void RegisterCommandHandler(int id, CommandHandler handler) {
  if (handler) {
    Handlers()[id] = std::move(handler);
  } else {
    Handlers().erase(id);
  }
}

void RegisterCommandHandler(int first_id, int last_id, const CommandHandler& handler) {
  for (int id = first_id; id <= last_id; ++id) RegisterCommandHandler(id, handler);
}

bool HasCommandHandler(int id) { return Handlers().count(id) != 0; }

CommandHandler CommandHandlerOf(int id) {
  const auto found = Handlers().find(id);
  return found == Handlers().end() ? CommandHandler() : found->second;
}

bool RunRegisteredHandler(int id) {
  const auto found = Handlers().find(id);
  if (found == Handlers().end() || !found->second) return false;
  const CommandHandler handler = found->second;
  handler();
  return true;
}

void ClearCommandHandlers() { Handlers().clear(); }

int DispatchMenuCommand(int id) {
  if (CommandOwnerOf(id) != CommandOwner::kDispatcher) return 0;
  // Tested ahead of the running check, since an interrupt is of use just while another command
  // runs. It sets the flag and returns at once; the running work has to look at the flag itself.
  if (id == kCmdInterrupt) {
    g_interrupt_flag.interrupt_flag = 1;
    return 1;
  }
  if (!RefusedDuringRun(id)) {
    SetRequestSlot(id);
    RunHandler(id);
    return 1;
  }
  // Refused before SetRequestSlot, so that the refused command cannot overwrite a slot the running
  // handler may still read.
  if (CommandRunning()) {
    LogStatus(CommandName(id) + ": not possible while another command is running");
    return 1;
  }
  // Lives until the return, so the count also drops when a handler leaves by an exception.
  const RunGuard guard;
  SetRequestSlot(id);
  RunHandler(id);
  return 1;
}

int RunFrameCommand(int id) {
  const CommandOwner owner = CommandOwnerOf(id);
  // Undo is answered before its owner is looked at, so it reaches neither the handler map nor a
  // status line.
  if (id == kCmdUndo) return 1;
  if (owner != CommandOwner::kFrame) return 0;
  RunHandler(id);
  return 1;
}

RunGuard::RunGuard() { ++g_running_commands; }

RunGuard::~RunGuard() { --g_running_commands; }

bool CommandRunning() { return g_running_commands > 0; }

}  // namespace torval
