// The main menu and the keyboard shortcuts as one table each, keyed by command id. The window
// side builds its menu bar and shortcuts from these tables; the dispatcher and the tests speak
// the same ids.
#pragma once

#include <span>
#include <string>

namespace torval {

// ---------------------------------------------------------------------------------------
// Command ids

// File
constexpr int kMenuFile = 583;
constexpr int kMenuNewProject = 584;
constexpr int kCmdNewFromDefaults = 585;
constexpr int kCmdNewFromShelx = 586;
constexpr int kCmdNewFromCif = 587;
constexpr int kCmdNewFromExpo = 597;
constexpr int kCmdOpenProject = 588;
constexpr int kCmdSaveProject = 589;
constexpr int kCmdSaveProjectAs = 596;
constexpr int kCmdSaveNotes = 590;
constexpr int kCmdSaveNotesAs = 591;
constexpr int kCmdPrint = 593;
constexpr int kCmdAbout = 594;
constexpr int kCmdExit = 595;
constexpr int kCmdRecentProject1 = 690;  // 690–693: recent projects 1–4
constexpr int kCmdRecentProject4 = 693;
// Edit notes
constexpr int kMenuEditNotes = 599;
constexpr int kCmdUndo = 600;
constexpr int kCmdCut = 610;
constexpr int kCmdCopy = 611;
constexpr int kCmdPaste = 612;
constexpr int kCmdDelete = 613;
// Settings
constexpr int kMenuSettings = 616;
constexpr int kCmdDebugMode = 617;
// Edit Project
constexpr int kMenuEditProject = 619;
constexpr int kCmdEditFiles = 620;
constexpr int kCmdEditControls = 621;
constexpr int kCmdEditGlobals = 622;
constexpr int kCmdEditPhase1 = 661;  // 661–670: phases 1–10
constexpr int kCmdEditPhase10 = 670;
constexpr int kMenuMorePhases = 623;
constexpr int kCmdAddPhase = 752;
constexpr int kMenuDeletePhase = 753;
constexpr int kCmdDeletePhase1 = 754;  // 754–763: phases 1–10
constexpr int kCmdDeletePhase10 = 763;
constexpr int kCmdMultipleRefinement = 821;
constexpr int kCmdEditAuxiliaries = 627;
constexpr int kCmdEditAll = 628;
constexpr int kCmdUpdateProject = 629;
constexpr int kCmdBackupProject = 630;
constexpr int kCmdRestoreProject = 631;
// Refine
constexpr int kMenuRefine = 633;
constexpr int kCmdRefine = 634;
constexpr int kCmdViewOutput = 635;
constexpr int kCmdUpdateAndRun = 636;
// Plot
constexpr int kMenuPlot = 637;
constexpr int kCmdFullPattern = 638;
constexpr int kCmdPatternOptions = 639;
constexpr int kCmdHalfwidth = 640;
constexpr int kCmdStructure = 641;
// Distances
constexpr int kMenuDistances = 642;
constexpr int kCmdDistances = 644;
constexpr int kCmdDistancesFull = 645;
// Fourier
constexpr int kMenuFourier = 646;
constexpr int kCmdFourier = 647;
constexpr int kCmdAddPeaksAndDistances = 648;
constexpr int kCmdAddAtoms = 657;
constexpr int kCmdPlotMaps = 649;
// Output
constexpr int kMenuOutput = 650;
constexpr int kCmdTable = 651;
constexpr int kCmdTablePlus = 652;
constexpr int kCmdCif = 653;
constexpr int kCmdCifRawData = 655;
constexpr int kCmdAtoms = 654;
// Window
constexpr int kMenuWindow = 699;
constexpr int kCmdTileHorizontal = 701;
constexpr int kCmdTileVertical = 700;
// No menu item: Ctrl+I and Tab.
constexpr int kCmdInterrupt = 614;

// ---------------------------------------------------------------------------------------
// Tables

enum class MenuKind { kPopup, kItem, kSeparator };

// Who handles a command: the dispatcher (DispatchMenuCommand), the frame's own handling, or
// nobody (Undo).
enum class CommandOwner { kDispatcher, kFrame, kNone };

// The request slot the dispatcher sets before it calls a command's handler.
enum class RequestSlot { kNone, kNewProjectSource, kCurrentPhase, kDeletePhase, kTableMode };

struct MenuEntry {
  int id;                 // command or popup id; 0 for a separator
  int parent;             // id of the popup holding it; 0 for the menu bar
  MenuKind kind;
  const char* text;       // with '&' before the access letter
  const char* key_label;  // shown after the text ("F5", "Ctrl+B"); nullptr when none is shown
  bool greyed;            // greyed when the menu is built
  CommandOwner owner;
  RequestSlot slot;
  int slot_value;
};

// The main menu in display order: every popup comes before its entries. The recent projects
// (690–693) are not in the table; they are added after the File menu's last separator.
std::span<const MenuEntry> MainMenuTable();

// The 21 shortcuts, in table order. `keys` is a key sequence in Qt's portable text form;
// `second_keys` another sequence for the same entry (Tab for the interrupt, which types the
// same character as Ctrl+I), or nullptr.
struct ShortcutEntry {
  const char* keys;
  const char* second_keys;
  int id;
};
std::span<const ShortcutEntry> ShortcutTable();

// The menu entry of `id` (popup or item), or nullptr.
const MenuEntry* FindMenuEntry(int id);

// Who handles `id`: recent projects and the interrupt belong to the dispatcher; ids in no
// table to nobody.
CommandOwner CommandOwnerOf(int id);

// The command as a user finds it: "File > New Project > From Defaults", "Recent project 2",
// "Interrupt"; "Command <id>" for an unknown id.
std::string CommandName(int id);

// True for the commands that load a record file, run the engine or a tool, or edit the
// project: they are refused while another such command runs.
bool RefusedDuringRun(int id);

}  // namespace torval
