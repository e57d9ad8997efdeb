// The frame: the main window "TORVAL - Rietveld refinement framework" with the MDI area (the
// notes and the graphics window, tiled), the status bar in eight parts with the progress bar,
// the menu bar and the shortcuts built from workbench/menu_table.h.
//
// Every menu item and shortcut goes to MainWindow::OnCommand: first DispatchMenuCommand, then
// the frame's own commands (RunFrameCommand). A shortcut acts only while its menu item and
// every popup above it are enabled.
#pragma once

#include <QMainWindow>
#include <map>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;

namespace torval {

class FrameStatusBar;
class NotesWindow;

constexpr const char* kFrameTitle = "TORVAL - Rietveld refinement framework";
constexpr const char* kNotesTitle = "Notes";
constexpr const char* kGraphicsTitle = "Graphics";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;

  // Menu commands and shortcuts arrive here.
  void OnCommand(int id);

  // The action of a menu item or popup (a popup's menuAction), or nullptr.
  QAction* MenuAction(int id) const;
  QMenu* Menu(int popup_id) const;
  // True when the item and every popup above it are enabled (recent items and the interrupt:
  // always).
  bool IsCommandEnabled(int id) const;

  QMdiArea* MdiArea() const { return mdi_area_; }
  FrameStatusBar* Status() const { return status_bar_; }
  // Adds a child window to the MDI area (the notes and the graphics window).
  QMdiSubWindow* AddChildWindow(QWidget* child, const QString& title);
  // Tiles the MDI children one above the other, each as wide as the area (horizontal), or side
  // by side (vertical); the notes window first, on top and with the keyboard.
  void TileChildren(bool horizontal);

  // The File menu's recent-project items 690… show RecentProjects.
  void ShowRecentProjects();

 signals:
  // The frame is closing (Exit or the close box): a console read waiting for a line ends.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void BuildShortcuts();
  void UpdateWindowMenu();

  QMdiArea* mdi_area_ = nullptr;
  FrameStatusBar* status_bar_ = nullptr;
  std::map<int, QAction*> actions_;  // items and popups by id
  std::map<int, QMenu*> menus_;      // popups by id
  QAction* window_list_separator_ = nullptr;
};

// The windows of the workbench; null until made (and after they are gone).
struct WindowHandles {
  MainWindow* frame = nullptr;
  QMdiArea* mdi_client = nullptr;
  NotesWindow* notes_window = nullptr;
  QWidget* graphics_window = nullptr;
  FrameStatusBar* status_bar = nullptr;
  QProgressBar* progress_bar = nullptr;
  QWidget* modeless_dialog = nullptr;  // the open modeless dialog, if any
  int client_height = 0;               // height of the MDI area in pixels
};
extern WindowHandles g_window_handles;

struct MainLoopState {
  int close_requested = 0;    // the frame has begun to close (Exit, close box): the program ends
  int main_loop_running = 0;  // the application's event loop runs
};
extern MainLoopState g_main_loop_state;

// Makes the frame with its notes and graphics windows at the settings' origin and size, and
// shows it. The windows live until DestroyWorkbenchWindows (or the end of the program).
MainWindow* CreateWorkbenchWindows();
void DestroyWorkbenchWindows();

// Menu states (no effect without a frame).
// Nonzero enables, zero greys the popups Edit Project, Refine, Plot, Distances, Fourier and
// Output and the items Save (Update) Project and Save Project As; nonzero then applies
// EnablePhaseMenus.
void EnableProjectMenus(int flag);
// Phase items 1–10 of Edit Project and Delete Phase enabled up to the phase count of
// JobControl, More Phases from 4 phases on, Delete Phase from 2 on.
void EnablePhaseMenus();
void SetMenuItemEnabled(int id, bool enabled);
void SetMenuItemChecked(int id, bool checked);

// Puts the current project at the top of the recent list, shows the list in the File menu
// and rewrites the settings file's recent block; with no project named, only shows the list.
void UpdateRecentProjects();

// The wait cursor over the whole application while `on`.
void SetWaitCursor(bool on);

// Timers: `callback` runs every `interval_ms` until KillTimerCallback(timer_id). At most 100
// at once; returns 1, or 0 when the table is full. A second timer with the same id replaces
// the first.
int SetTimerCallback(int timer_id, int interval_ms, std::function<void()> callback);
void KillTimerCallback(int timer_id);

}  // namespace torval
