/*
 * Holds the menu bar and the keyboard shortcuts as constant data, with lookups that answer
 * questions about a command id: its row, its owner, its readable name and whether it is refused
 * during a run. A row names its parent popup by id and parent 0 ends the chain, so repeated
 * FindMenuEntry calls lead from an item up to the menu bar. MainWindow builds its menus and
 * actions from the same rows at run time. Recent projects and the interrupt have no menu row, so
 * the owner and name lookups handle them by id before they search the table.
 */
#include "workbench/menu_table.h"

#include <array>

namespace torval {
namespace {

using K = MenuKind;
using O = CommandOwner;
using S = RequestSlot;

// A popup has no owner and no slot, since it runs no command itself. Its greyed flag is the state
// at start; EnableProjectMenus changes it later for the project popups.
constexpr MenuEntry Popup(int id, int parent, const char* text, bool greyed = false) {
  return {id, parent, K::kPopup, text, nullptr, greyed, O::kNone, S::kNone, 0};
}
// The defaults describe an enabled command of the dispatcher without a slot value. A row that
// needs a later argument must spell out the ones before it, as Undo does to reach owner kNone.
constexpr MenuEntry Item(int id, int parent, const char* text, const char* key = nullptr, bool greyed = false,
                         O owner = O::kDispatcher, S slot = S::kNone, int value = 0) {
  return {id, parent, K::kItem, text, key, greyed, owner, slot, value};
}
// Separators share id 0 and so cannot be looked up: FindMenuEntry returns null for 0 before it
// searches.
constexpr MenuEntry Separator(int parent) { return {0, parent, K::kSeparator, "", nullptr, false, O::kNone, S::kNone, 0}; }
constexpr MenuEntry Frame(int id, int parent, const char* text, const char* key = nullptr, bool greyed = false) {
  return Item(id, parent, text, key, greyed, O::kFrame);
}
// Lets several items share one slot and differ in the value: ids 661 to 670 carry kCurrentPhase
// with 1 to 10. The key comes last here, unlike in Item.
constexpr MenuEntry Slot(int id, int parent, const char* text, S slot, int value, const char* key = nullptr) {
  return Item(id, parent, text, key, false, O::kDispatcher, slot, value);
}

// Row order is menu order, and BuildMenus needs a popup above the rows that name it. The File rows
// end with a separator because recent projects are appended below it at run time. Phase ids stay
// consecutive across popups, 661 to 670 and 754 to 763, since EnablePhaseMenus computes them from
// the phase number. The key texts are labels; kShortcuts does the binding.
constexpr std::array kMenu = {
    Popup(kMenuFile, 0, "&File"),
    Popup(kMenuNewProject, kMenuFile, "New Project"),
    Slot(kCmdNewFromDefaults, kMenuNewProject, "From Defaults", S::kNewProjectSource, 1),
    Slot(kCmdNewFromShelx, kMenuNewProject, "From SHELX file", S::kNewProjectSource, 2),
    Slot(kCmdNewFromCif, kMenuNewProject, "From CIF", S::kNewProjectSource, 3),
    Slot(kCmdNewFromExpo, kMenuNewProject, "From EXPO", S::kNewProjectSource, 4),
    Item(kCmdOpenProject, kMenuFile, "Open Project"),
    Item(kCmdSaveProject, kMenuFile, "Save (Update) Project", nullptr, true),
    Item(kCmdSaveProjectAs, kMenuFile, "Save Project As", nullptr, true),
    Separator(kMenuFile),
    Frame(kCmdSaveNotes, kMenuFile, "&Save Notes"),
    Frame(kCmdSaveNotesAs, kMenuFile, "Save Notes As"),
    Separator(kMenuFile),
    Frame(kCmdPrint, kMenuFile, "Print"),
    Separator(kMenuFile),
    Frame(kCmdAbout, kMenuFile, "&About TORVAL"),
    Separator(kMenuFile),
    Frame(kCmdExit, kMenuFile, "E&xit"),
    Separator(kMenuFile),

    Popup(kMenuEditNotes, 0, "&Edit notes"),
    Item(kCmdUndo, kMenuEditNotes, "&Undo", "Ctrl+Z", true, O::kNone),
    Separator(kMenuEditNotes),
    Frame(kCmdCut, kMenuEditNotes, "Cu&t", "Ctrl+X", true),
    Frame(kCmdCopy, kMenuEditNotes, "&Copy", "Ctrl+C", true),
    Frame(kCmdPaste, kMenuEditNotes, "&Paste", "Ctrl+V", true),
    Frame(kCmdDelete, kMenuEditNotes, "De&lete", nullptr, true),

    Popup(kMenuSettings, 0, "Settings"),
    Item(kCmdDebugMode, kMenuSettings, "Debug mode"),

    Popup(kMenuEditProject, 0, "Edit Proje&ct", true),
    Item(kCmdEditFiles, kMenuEditProject, "Files", "F5"),
    Item(kCmdEditControls, kMenuEditProject, "Controls", "F6"),
    Item(kCmdEditGlobals, kMenuEditProject, "Globals", "F7"),
    Slot(661, kMenuEditProject, "Phase  1", S::kCurrentPhase, 1, "F8"),
    Slot(662, kMenuEditProject, "Phase  2", S::kCurrentPhase, 2, "F9"),
    Slot(663, kMenuEditProject, "Phase  3", S::kCurrentPhase, 3, "F10"),
    Popup(kMenuMorePhases, kMenuEditProject, "More Phases"),
    Slot(664, kMenuMorePhases, "Phase  4", S::kCurrentPhase, 4),
    Slot(665, kMenuMorePhases, "Phase  5", S::kCurrentPhase, 5),
    Slot(666, kMenuMorePhases, "Phase  6", S::kCurrentPhase, 6),
    Slot(667, kMenuMorePhases, "Phase  7", S::kCurrentPhase, 7),
    Slot(668, kMenuMorePhases, "Phase  8", S::kCurrentPhase, 8),
    Slot(669, kMenuMorePhases, "Phase  9", S::kCurrentPhase, 9),
    Slot(670, kMenuMorePhases, "Phase 10", S::kCurrentPhase, 10),
    Item(kCmdAddPhase, kMenuEditProject, "Add Phase"),
    Popup(kMenuDeletePhase, kMenuEditProject, "Delete Phase"),
    Slot(754, kMenuDeletePhase, "Phase  1", S::kDeletePhase, 1),
    Slot(755, kMenuDeletePhase, "Phase  2", S::kDeletePhase, 2),
    Slot(756, kMenuDeletePhase, "Phase  3", S::kDeletePhase, 3),
    Slot(757, kMenuDeletePhase, "Phase  4", S::kDeletePhase, 4),
    Slot(758, kMenuDeletePhase, "Phase  5", S::kDeletePhase, 5),
    Slot(759, kMenuDeletePhase, "Phase  6", S::kDeletePhase, 6),
    Slot(760, kMenuDeletePhase, "Phase  7", S::kDeletePhase, 7),
    Slot(761, kMenuDeletePhase, "Phase  8", S::kDeletePhase, 8),
    Slot(762, kMenuDeletePhase, "Phase  9", S::kDeletePhase, 9),
    Slot(763, kMenuDeletePhase, "Phase 10", S::kDeletePhase, 10),
    Item(kCmdMultipleRefinement, kMenuEditProject, "Multiple refinement"),
    Item(kCmdEditAuxiliaries, kMenuEditProject, "Auxiliaries", "F12"),
    Separator(kMenuEditProject),
    Item(kCmdEditAll, kMenuEditProject, "Edit All (Notepad)"),
    Item(kCmdUpdateProject, kMenuEditProject, "Update Project"),
    Item(kCmdBackupProject, kMenuEditProject, "Backup Project", "Ctrl+B"),
    Item(kCmdRestoreProject, kMenuEditProject, "Restore Project", "Ctrl+R"),

    Popup(kMenuRefine, 0, "&Refine", true),
    Item(kCmdRefine, kMenuRefine, "Refine"),
    Item(kCmdViewOutput, kMenuRefine, "View Output"),
    Item(kCmdUpdateAndRun, kMenuRefine, "Update + Run", "Ctrl+U"),

    Popup(kMenuPlot, 0, "&Plot", true),
    Item(kCmdFullPattern, kMenuPlot, "Full Pattern", "F1"),
    Item(kCmdPatternOptions, kMenuPlot, "Pattern Options"),
    Separator(kMenuPlot),
    Item(kCmdHalfwidth, kMenuPlot, "Halfwidth", "F2"),
    Separator(kMenuPlot),
    Item(kCmdStructure, kMenuPlot, "Structure"),

    Popup(kMenuDistances, 0, "&Distances", true),
    Item(kCmdDistances, kMenuDistances, "Distances and Angles"),  // Ctrl+D, not shown
    Item(kCmdDistancesFull, kMenuDistances, "Full Output"),

    Popup(kMenuFourier, 0, "Fo&urier", true),
    Item(kCmdFourier, kMenuFourier, "Fourier"),
    Item(kCmdAddPeaksAndDistances, kMenuFourier, "Add Peaks and Distances"),
    Item(kCmdAddAtoms, kMenuFourier, "Add Atoms"),
    Item(kCmdPlotMaps, kMenuFourier, "Plot Maps"),

    Popup(kMenuOutput, 0, "Output", true),
    Slot(kCmdTable, kMenuOutput, "TABLE", S::kTableMode, 1, "Ctrl+T"),
    Slot(kCmdTablePlus, kMenuOutput, "TABLE+", S::kTableMode, 2),
    Separator(kMenuOutput),
    Item(kCmdCif, kMenuOutput, "CIF"),
    Item(kCmdCifRawData, kMenuOutput, "CIF rawdata"),
    Separator(kMenuOutput),
    Item(kCmdAtoms, kMenuOutput, "ATOMS"),

    Popup(kMenuWindow, 0, "&Window"),
    Frame(kCmdTileHorizontal, kMenuWindow, "Tile Horizontal", "F3"),
    Frame(kCmdTileVertical, kMenuWindow, "Tile Vertical", "F4"),
};

// The keys that really act. A changed key must also be changed in the label of its kMenu row;
// Ctrl+D has no label there, and the interrupt has no row at all. The array size is written out,
// so an added row needs a larger number.
constexpr std::array<ShortcutEntry, 21> kShortcuts = {{
    {"Ctrl+Z", nullptr, kCmdUndo},
    {"Ctrl+X", nullptr, kCmdCut},
    {"Ctrl+C", nullptr, kCmdCopy},
    {"Ctrl+V", nullptr, kCmdPaste},
    {"Ctrl+I", "Tab", kCmdInterrupt},
    {"Ctrl+U", nullptr, kCmdUpdateAndRun},
    {"Ctrl+B", nullptr, kCmdBackupProject},
    {"Ctrl+R", nullptr, kCmdRestoreProject},
    {"Ctrl+D", nullptr, kCmdDistances},
    {"Ctrl+T", nullptr, kCmdTable},
    {"F1", nullptr, kCmdFullPattern},
    {"F2", nullptr, kCmdHalfwidth},
    {"F3", nullptr, kCmdTileHorizontal},
    {"F4", nullptr, kCmdTileVertical},
    {"F5", nullptr, kCmdEditFiles},
    {"F6", nullptr, kCmdEditControls},
    {"F7", nullptr, kCmdEditGlobals},
    {"F8", nullptr, 661},
    {"F9", nullptr, 662},
    {"F10", nullptr, 663},
    {"F12", nullptr, kCmdEditAuxiliaries},
}};

// These ids have no row in kMenu because MainWindow::ShowRecentProjects makes their items at run
// time, so a table search would not find them.
bool IsRecentProject(int id) { return id >= kCmdRecentProject1 && id <= kCmdRecentProject4; }

// Menu text without the access-letter '&'.
std::string PlainText(const char* text) {
  std::string plain;
  for (const char* p = text; *p != '\0'; ++p) {
    // Skips the marker and copies the character after it, so "E&xit" gives "Exit" and "&&" gives
    // one '&'. The test of p[1] keeps a final '&' as text and stops the pointer from passing the
    // terminator.
    if (*p == '&' && p[1] != '\0') ++p;
    plain.push_back(*p);
  }
  return plain;
}

}  // namespace

// The span views the constant table, which lives as long as the program, so callers may keep
// pointers to its rows.
std::span<const MenuEntry> MainMenuTable() { return kMenu; }

std::span<const ShortcutEntry> ShortcutTable() { return kShortcuts; }

// A linear search that returns the first match. Null for id 0 is what ends the walks from parent
// to parent, and it keeps separators from being found.
const MenuEntry* FindMenuEntry(int id) {
  if (id == 0) return nullptr;
  for (const MenuEntry& entry : kMenu) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// A popup and an unknown id both give kNone. So does Undo, whose row names that owner.
CommandOwner CommandOwnerOf(int id) {
  if (IsRecentProject(id) || id == kCmdInterrupt) return CommandOwner::kDispatcher;
  const MenuEntry* entry = FindMenuEntry(id);
  if (entry == nullptr || entry->kind != MenuKind::kItem) return CommandOwner::kNone;
  return entry->owner;
}

// Gives the menu path with the access letters removed: 757 becomes "Edit Project > Delete Phase >
// Phase  4", with the two blanks of the menu text kept. An id without a row falls back to
// "Command" and its number, so the result is not empty.
std::string CommandName(int id) {
  if (IsRecentProject(id)) return "Recent project " + std::to_string(id - kCmdRecentProject1 + 1);
  if (id == kCmdInterrupt) return "Interrupt";
  const MenuEntry* entry = FindMenuEntry(id);
  if (entry == nullptr) return "Command " + std::to_string(id);
  std::string name = PlainText(entry->text);
  // Climbs from the item to the menu bar and puts each popup's name in front, so the outermost
  // menu ends up first.
  for (const MenuEntry* up = FindMenuEntry(entry->parent); up != nullptr; up = FindMenuEntry(up->parent)) {
    name = PlainText(up->text) + " > " + name;
  }
  return name;
}

// Works on bare id numbers, apart from the recent projects, and does not consult the table. An id
// not listed gives false, so a new command counts as allowed during a run until it is added here,
// and renumbering a row means changing these ranges too. Phase items 661 to 670 and 754 to 763 are
// refused, for example, while the interrupt has no test of its own.
bool RefusedDuringRun(int id) {
  if (IsRecentProject(id)) return true;
  if ((id >= 585 && id <= 589) || id == 596 || id == 597) return true;
  if ((id >= 620 && id <= 622) || (id >= 627 && id <= 631)) return true;
  if (id == 634 || id == 636 || (id >= 638 && id <= 641)) return true;
  if (id == 644 || id == 645 || id == 647 || id == 648 || (id >= 651 && id <= 655) || id == 657) return true;
  if ((id >= 661 && id <= 670) || id == 752 || (id >= 754 && id <= 763) || id == 821) return true;
  return false;
}

}  // namespace torval
