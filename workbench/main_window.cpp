/*
 * Builds the application frame from the static menu and shortcut tables and turns clicks and keys
 * into command ids for OnCommand. CreateWorkbenchWindows makes the frame and its notes child and
 * publishes them in g_window_handles; the free functions for menu states reach the frame through
 * that struct and check it for null. Closing passes through closeEvent, which can refuse;
 * otherwise it asks a running command to stop, or releases the project directory, before the event
 * loop is told to exit. A fixed table of QTimer slots serves timed callbacks, and
 * DestroyWorkbenchWindows empties it before it deletes the frame.
 */
#include "workbench/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "engine/interrupt.h"
#include "workbench/command_dispatch.h"
#include "workbench/frame_status_bar.h"
#include "workbench/graphics_window.h"
#include "workbench/menu_table.h"
#include "workbench/notes_window.h"
#include "project/project.h"
#include "workbench/project_commands.h"
#include "workbench/directory_lock.h"
#include "workbench/working_copy.h"
#include "workbench/settings_file.h"

namespace torval {

// Plain pointers into the frame's object tree. DestroyWorkbenchWindows resets them in one
// assignment before it deletes the frame, so code that runs during the deletion finds no frame
// here.
WindowHandles g_window_handles;
MainLoopState g_main_loop_state;

namespace {

// Keeps an MDI child open: the notes and the graphics window live as long as the frame.
class KeepOpen : public QObject {
 public:
  using QObject::QObject;
  // Ignoring the event as well as returning true matters: the filter keeps the event from the
  // subwindow, and the ignored flag tells QWidget::close that the window stayed open.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The program's icon: a diffraction peak on its base line.
QIcon WorkbenchIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(255, 255, 255));
  painter.setPen(QPen(QColor(40, 60, 120), 1.5));
  painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 4, 4);
  QPainterPath peak;
  peak.moveTo(4, 26);
  // The curve stands 20 / (1 + t²) above the base line at y = 26, since y grows downwards in a
  // pixmap. At x = 15, t is 0 and the point lies at y = 6; at x = 4, t is about -4.23 and the
  // point lies near y = 24.9.
  for (int x = 4; x <= 28; ++x) {
    const double t = (x - 15.0) / 2.6;
    peak.lineTo(x, 26 - 20 / (1 + t * t));
  }
  painter.setPen(QPen(QColor(200, 30, 30), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(peak);
  return QIcon(picture);
}

// The recent-project item of entry i (1–4) shows its path.
QString RecentText(int i) {
  return QString::fromLatin1(g_recent_projects.paths[static_cast<std::size_t>(i)].Trimmed().data(),
                             g_recent_projects.paths[static_cast<std::size_t>(i)].Length());
}

QString MenuText(const MenuEntry& entry) {
  QString text = QString::fromLatin1(entry.text);
  // Qt shows what follows the tab in the menu's shortcut column as plain text. The label binds no
  // key; BuildShortcuts does that from its own table, so the two have to be changed together.
  if (entry.key_label != nullptr) text += QLatin1Char('\t') + QString::fromLatin1(entry.key_label);
  return text;
}

}  // namespace

MainWindow::MainWindow() {
  setWindowTitle(QString::fromLatin1(kFrameTitle));
  setWindowIcon(WorkbenchIcon());
  setObjectName(QStringLiteral("frame"));
  mdi_area_ = new QMdiArea(this);
  mdi_area_->setObjectName(QStringLiteral("mdi_client"));
  mdi_area_->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(mdi_area_);
  status_bar_ = new FrameStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("status_bar"));
  setStatusBar(status_bar_);
  BuildMenus();
  BuildShortcuts();
  // The request is recorded before close() runs. closeEvent sets it back to 0 when the close is
  // refused, so a cancelled Exit leaves no request behind.
  RegisterCommandHandler(kCmdExit, [this] {
    g_main_loop_state.close_requested = 1;
    close();
  });
  RegisterCommandHandler(kCmdTileHorizontal, [this] { TileChildren(true); });
  RegisterCommandHandler(kCmdTileVertical, [this] { TileChildren(false); });
}

// The handlers registered in the constructor capture this, so their ids get an empty handler
// before the frame is gone.
MainWindow::~MainWindow() {
  RegisterCommandHandler(kCmdExit, nullptr);
  RegisterCommandHandler(kCmdTileHorizontal, nullptr);
  RegisterCommandHandler(kCmdTileVertical, nullptr);
}

// Walks the table once from top to bottom, so a popup must stand before the entries that name it
// as parent: menus_.at throws std::out_of_range for a parent not yet made. Parent 0 puts a popup
// on the menu bar; separators and items need a real parent, because the pointer is dereferenced
// for them.
void MainWindow::BuildMenus() {
  menus_[0] = nullptr;
  for (const MenuEntry& entry : MainMenuTable()) {
    QMenu* parent = entry.parent == 0 ? nullptr : menus_.at(entry.parent);
    switch (entry.kind) {
      case MenuKind::kPopup: {
        QMenu* menu = parent == nullptr ? menuBar()->addMenu(QString::fromLatin1(entry.text))
                                        : parent->addMenu(QString::fromLatin1(entry.text));
        menu->setObjectName(QStringLiteral("menu_%1").arg(entry.id));
        menu->menuAction()->setEnabled(!entry.greyed);
        menus_[entry.id] = menu;
        // A popup's menuAction is stored under the popup's id, so MenuAction and the upward walk
        // in IsCommandEnabled treat popups and items alike.
        actions_[entry.id] = menu->menuAction();
        break;
      }
      case MenuKind::kSeparator:
        parent->addSeparator();
        break;
      case MenuKind::kItem: {
        QAction* action = parent->addAction(MenuText(entry));
        action->setObjectName(QStringLiteral("action_%1").arg(entry.id));
        action->setData(entry.id);
        action->setEnabled(!entry.greyed);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[entry.id] = action;
        break;
      }
    }
  }
  // On a checkable action Qt flips the mark before it emits triggered, so the command already sees
  // the new state.
  actions_.at(kCmdDebugMode)->setCheckable(true);
  QMenu* window_menu = menus_.at(kMenuWindow);
  // Marks where the window list starts. UpdateWindowMenu deletes what follows it, so fixed Window
  // items belong in the table, which puts them above.
  window_list_separator_ = window_menu->addSeparator();
  connect(window_menu, &QMenu::aboutToShow, this, &MainWindow::UpdateWindowMenu);
}

void MainWindow::BuildShortcuts() {
  for (const ShortcutEntry& entry : ShortcutTable()) {
    for (const char* keys : {entry.keys, entry.second_keys}) {
      if (keys == nullptr) continue;
      auto* shortcut = new QAction(this);
      shortcut->setObjectName(QStringLiteral("shortcut_%1_%2").arg(entry.id).arg(QString::fromLatin1(keys)));
      shortcut->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
      shortcut->setShortcutContext(Qt::WindowShortcut);
      const int id = entry.id;
      connect(shortcut, &QAction::triggered, this, [this, id] {
        // Greying a menu item does not disable this separate action, so the state is tested at the
        // moment the key is pressed.
        if (IsCommandEnabled(id)) OnCommand(id);
      });
      addAction(shortcut);
    }
  }
}

// Nothing here tests whether the command is enabled. Qt does not trigger a disabled menu action,
// and BuildShortcuts tests before it calls; another caller has to ask IsCommandEnabled itself.
void MainWindow::OnCommand(int id) {
  if (DispatchMenuCommand(id) == 0) RunFrameCommand(id);
}

QAction* MainWindow::MenuAction(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* MainWindow::Menu(int popup_id) const {
  const auto found = menus_.find(popup_id);
  return found == menus_.end() ? nullptr : found->second;
}

// Recent projects have no table row, so having an action stands for being enabled. For a table
// item the loop climbs until parent 0, where FindMenuEntry returns null: item 664 tests Phase 4,
// then More Phases, then Edit Project, and one disabled link refuses the command.
bool MainWindow::IsCommandEnabled(int id) const {
  if (id == kCmdInterrupt) return true;
  if (id >= kCmdRecentProject1 && id <= kCmdRecentProject4) return MenuAction(id) != nullptr;
  for (const MenuEntry* entry = FindMenuEntry(id); entry != nullptr; entry = FindMenuEntry(entry->parent)) {
    const QAction* action = MenuAction(entry->id);
    if (action == nullptr || !action->isEnabled()) return false;
  }
  // An id without a table row skips the loop, so this turns it into false.
  return FindMenuEntry(id) != nullptr;
}

QMdiSubWindow* MainWindow::AddChildWindow(QWidget* child, const QString& title) {
  QMdiSubWindow* sub = mdi_area_->addSubWindow(child);
  sub->setWindowTitle(title);
  // The subwindow is the filter's parent and deletes it along with itself.
  sub->installEventFilter(new KeepOpen(sub));
  sub->setWindowIcon(windowIcon());
  child->setWindowTitle(title);
  sub->show();
  return sub;
}

void MainWindow::TileChildren(bool horizontal) {
  QList<QMdiSubWindow*> windows = mdi_area_->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  const QRect area = mdi_area_->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* window = windows[i];
    if (window->isMinimized() || window->isMaximized()) window->showNormal();
    if (horizontal) {
      // Both edges are computed from the full height, so rounding leaves neither gap nor overlap:
      // 401 pixels for two windows give 0 to 200 and 200 to 401.
      const int top = area.height() * i / n;
      const int bottom = area.height() * (i + 1) / n;
      window->setGeometry(0, top, area.width(), bottom - top);
    } else {
      const int left = area.width() * i / n;
      const int right = area.width() * (i + 1) / n;
      window->setGeometry(left, 0, right - left, area.height());
    }
  }
  // The notes window comes to the top and takes the keyboard.
  mdi_area_->setActiveSubWindow(windows.first());
}

void MainWindow::UpdateWindowMenu() {
  QMenu* window_menu = menus_.at(kMenuWindow);
  // actions() returns a copy of the list, so removing and deleting entries does not disturb the
  // loop.
  const QList<QAction*> all = window_menu->actions();
  const qsizetype first = all.indexOf(window_list_separator_) + 1;
  for (qsizetype i = first; i < all.size(); ++i) {
    window_menu->removeAction(all[i]);
    delete all[i];
  }
  const QList<QMdiSubWindow*> windows = mdi_area_->subWindowList(QMdiArea::CreationOrder);
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[i];
    QAction* action = window_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
    action->setCheckable(true);
    action->setChecked(window == mdi_area_->activeSubWindow());
    // The list is rebuilt on aboutToShow, just before the menu opens, so the captured pointer
    // belongs to a child present at that moment.
    connect(action, &QAction::triggered, this, [this, window] { mdi_area_->setActiveSubWindow(window); });
  }
}

// Brings the File menu in line with g_recent_projects: positions past count lose their action, the
// others get a new action or a new text. New actions are appended, so they land below the
// separator that ends the File rows of the table.
void MainWindow::ShowRecentProjects() {
  QMenu* file_menu = menus_.at(kMenuFile);
  for (int i = 1; i <= kMaxRecentProjects; ++i) {
    const int id = kCmdRecentProject1 + i - 1;
    QAction* action = MenuAction(id);
    if (i > g_recent_projects.count) {
      if (action != nullptr) {
        // The map entry goes before the action is deleted, so MenuAction returns no dangling
        // pointer and IsCommandEnabled reports the id as disabled.
        actions_.erase(id);
        file_menu->removeAction(action);
        delete action;
      }
      continue;
    }
    if (action == nullptr) {
      action = file_menu->addAction(RecentText(i));
      action->setObjectName(QStringLiteral("action_%1").arg(id));
      action->setData(id);
      connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
      actions_[id] = action;
    } else {
      action->setText(RecentText(i));
    }
  }
  g_recent_projects.shown = g_recent_projects.count;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Changes of the working copy that are not in the project file are offered for Update
  // first; Cancel keeps the workbench open. A command still running (a refinement letting
  // events through) is asked to stop after its current cycle; the event loops end, and the
  // program ends once that command has returned to the main loop.
  if (!CommandRunning() && !OfferUpdateFirst(WorkingCopyUse::kLeft)) {
    g_main_loop_state.close_requested = 0;
    event->ignore();
    return;
  }
  g_main_loop_state.close_requested = 1;
  // With a command running, the project directory is not released here; otherwise it is released
  // now, after OfferUpdateFirst has returned true.
  if (CommandRunning()) {
    g_interrupt_flag.interrupt_flag = 1;
  } else {
    ReleaseProjectDirectory();
  }
  event->accept();
  emit closing();
  // QCoreApplication::exit has no effect without a running event loop, so a close that comes
  // earlier is carried by close_requested.
  if (g_main_loop_state.main_loop_running != 0) QCoreApplication::exit(0);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  g_window_handles.client_height = mdi_area_->height();
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr int kMaxTimers = 100;

// A slot is free when timer_id is 0, which is why SetTimerCallback refuses 0 as an id. The slot
// owns its timer.
struct TimerSlot {
  int timer_id = 0;
  std::unique_ptr<QTimer> timer;
};

std::array<TimerSlot, kMaxTimers>& TimerTable() {
  static std::array<TimerSlot, kMaxTimers> table;
  return table;
}

// Returns a copy of the ids, so a caller can kill timers, which changes the table, while walking
// the list.
std::vector<int> ActiveTimerIds() {
  std::vector<int> ids;
  for (const TimerSlot& slot : TimerTable()) {
    if (slot.timer_id != 0) ids.push_back(slot.timer_id);
  }
  return ids;
}

}  // namespace

// A second call replaces the workbench: the old timers and frame go first. The frame's handles are
// filled before show(), so events handled while it appears already find them.
MainWindow* CreateWorkbenchWindows() {
  DestroyWorkbenchWindows();
  auto* frame = new MainWindow();
  g_window_handles.frame = frame;
  g_window_handles.mdi_client = frame->MdiArea();
  g_window_handles.status_bar = frame->Status();
  g_window_handles.progress_bar = frame->Status()->Progress();
  frame->move(g_app_settings.frame_origin[1], g_app_settings.frame_origin[2]);
  // The floor of 200 by 150 pixels keeps a stored size of 0 from giving an empty frame. The
  // settings arrays are read from index 1, horizontal value first.
  frame->resize(std::max(g_app_settings.frame_extent[1], 200), std::max(g_app_settings.frame_extent[2], 150));
  frame->show();

  auto* notes = new NotesWindow();
  notes->setObjectName(QStringLiteral("notes_window"));
  QMdiSubWindow* notes_sub = frame->AddChildWindow(notes, QString::fromLatin1(kNotesTitle));
  notes_sub->resize(200, 200);
  g_window_handles.notes_window = notes;
  g_console_input.input_column = 0;
  WorkbenchConsole().FlushPending();
  g_window_handles.client_height = frame->MdiArea()->height();
  return frame;
}

// Timers stop first, so no callback fires into windows that are gone. With no frame made, the
// delete acts on null and does nothing.
void DestroyWorkbenchWindows() {
  for (int id : ActiveTimerIds()) KillTimerCallback(id);
  MainWindow* frame = g_window_handles.frame;
  g_window_handles = WindowHandles{};
  delete frame;
}

void EnableProjectMenus(int flag) {
  MainWindow* frame = g_window_handles.frame;
  if (frame == nullptr) return;
  const bool enabled = flag != 0;
  // MenuAction's result is used untested here, so these ids must keep their rows in the menu
  // table.
  for (int id : {kMenuEditProject, kMenuRefine, kMenuPlot, kMenuDistances, kMenuFourier, kMenuOutput, kCmdSaveProject,
                 kCmdSaveProjectAs}) {
    frame->MenuAction(id)->setEnabled(enabled);
  }
  // Disabling stops at the popups. Phase items may stay enabled inside a greyed popup, and their
  // keys are still refused because IsCommandEnabled climbs to it.
  if (enabled) EnablePhaseMenus();
}

// With 3 phases, items 1 to 3 are enabled, More Phases is grey because phase 4 is its first entry,
// and Delete Phase is open. With 1 phase Delete Phase is grey, so the last phase cannot be picked
// there. Ids are computed from the first one, so phase ids must stay consecutive.
void EnablePhaseMenus() {
  MainWindow* frame = g_window_handles.frame;
  if (frame == nullptr) return;
  const int n = g_job_control.phase_count;
  for (int i = 1; i <= kMaxPhases; ++i) {
    frame->MenuAction(kCmdEditPhase1 - 1 + i)->setEnabled(i <= n);
    frame->MenuAction(kCmdDeletePhase1 - 1 + i)->setEnabled(i <= n);
  }
  frame->MenuAction(kMenuMorePhases)->setEnabled(n >= 4);
  frame->MenuAction(kMenuDeletePhase)->setEnabled(n >= 2);
}

void SetMenuItemEnabled(int id, bool enabled) {
  if (g_window_handles.frame == nullptr) return;
  if (QAction* action = g_window_handles.frame->MenuAction(id)) action->setEnabled(enabled);
}

void SetMenuItemChecked(int id, bool checked) {
  if (g_window_handles.frame == nullptr) return;
  if (QAction* action = g_window_handles.frame->MenuAction(id)) {
    // setChecked does nothing on an action that is not checkable. It does not emit triggered
    // either, so setting the mark runs no command.
    action->setCheckable(true);
    action->setChecked(checked);
  }
}

void UpdateRecentProjects() {
  MainWindow* frame = g_window_handles.frame;
  // While entries are loaded but none is shown yet, the call just fills the menu; the list keeps
  // its order even when a project is open.
  if (g_recent_projects.shown == 0 && g_recent_projects.count > 0) {
    if (frame != nullptr) frame->ShowRecentProjects();
    return;
  }
  if (g_project_files.project_file.IsBlank()) return;
  const std::string path = std::string(g_project_files.project_dir.Trimmed()) + g_project_files.project_file.Str();
  // The list in memory takes the project first, so the menu shows it even when the settings
  // file cannot be rewritten; a rewrite merges it into the file's list, which the menu follows.
  const bool moved = AddRecentProject(path);
  if (RewriteRecentBlock(path) == 0 && !moved) return;
  if (frame != nullptr) frame->ShowRecentProjects();
  g_recent_projects.shown = g_recent_projects.count;
}

// Qt stacks override cursors, and the static flag holds this function to one entry on that stack.
// Calls do not nest: after two calls with true, a single false restores the cursor.
void SetWaitCursor(bool on) {
  static bool shown = false;
  if (on && !shown) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!on && shown) QApplication::restoreOverrideCursor();
  shown = on;
}

int SetTimerCallback(int timer_id, int interval_ms, std::function<void()> callback) {
  if (timer_id == 0) return 0;
  // Frees the slot of an earlier timer with this id, so a replacement succeeds even in a full
  // table and an id occupies at most one slot.
  KillTimerCallback(timer_id);
  for (TimerSlot& slot : TimerTable()) {
    if (slot.timer_id != 0) continue;
    slot.timer_id = timer_id;
    slot.timer = std::make_unique<QTimer>();
    slot.timer->setInterval(interval_ms);
    if (callback) QObject::connect(slot.timer.get(), &QTimer::timeout, std::move(callback));
    slot.timer->start();
    return 1;
  }
  return 0;
}

// The search ends at the first match, since ids are unique in the table; an id not found changes
// nothing.
void KillTimerCallback(int timer_id) {
  for (TimerSlot& slot : TimerTable()) {
    if (slot.timer_id != timer_id) continue;
    slot.timer_id = 0;
    slot.timer.reset();
    return;
  }
}

}  // namespace torval
