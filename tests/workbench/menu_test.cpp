// The menu bar and the shortcuts as built from the tables, the menu states, the dispatcher's
// request slots, and the run guard.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <map>

#include "workbench/menu_table.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

// Fixture that replaces the real commands with counters, so that a test sees which ids a menu item
// or key reaches without running the command. The frame's menus and the global request slots are
// the real ones.
class MenuTest : public WorkbenchTest {
 protected:
  // Registers a handler on every id of the tables that counts its calls.
  void CountEveryCommand() {
    for (const MenuEntry& entry : MainMenuTable()) {
      // Exit keeps its real handler, which closes the frame, and separators and popups have no
      // command to count.
      if (entry.kind == MenuKind::kItem && entry.id != kCmdExit) Count(entry.id);
    }
    Count(kCmdRecentProject1, kCmdRecentProject4);
  }
  void Count(int first, int last = 0) {
    // With last left at 0, the larger of the two is first, so a single id is registered.
    for (int id = first; id <= std::max(first, last); ++id) {
      // The id is captured by value, because the loop variable is gone by the time the handler
      // runs.
      RegisterCommandHandler(id, [this, id] { ++calls_[id]; });
    }
  }
  void Press(const char* keys) {
    const QKeySequence sequence(QString::fromLatin1(keys), QKeySequence::PortableText);
    const QKeyCombination key = sequence[0];
    // The notes pane gets the focus, so a key that no shortcut catches would end up as text there;
    // the shortcut test checks for that.
    Notes()->setFocus();
    QTest::keyClick(Notes(), key.key(), key.keyboardModifiers());
  }
  void OpenProjectWithPhases(int phases) {
    // The count must be set first, because EnableProjectMenus reads it to decide which phase items
    // to enable.
    g_job_control.phase_count = phases;
    EnableProjectMenus(1);
  }
  bool Enabled(int id) const { return frame_->MenuAction(id)->isEnabled(); }

  // Looking up an id with [] adds it with a count of 0, so a test that wants the map empty must
  // check that before it reads any count.
  std::map<int, int> calls_;
};

TEST_F(MenuTest, EveryTableEntryIsInTheMenuWithItsTextKeyAndInitialState) {
  for (const MenuEntry& entry : MainMenuTable()) {
    if (entry.kind == MenuKind::kSeparator) continue;
    SCOPED_TRACE(entry.id);
    QAction* action = frame_->MenuAction(entry.id);
    ASSERT_NE(action, nullptr);
    QString text = QString::fromLatin1(entry.text);
    // The key is shown as text after a tab, in the same string as the item's name; the two are
    // compared together.
    if (entry.key_label != nullptr) text += QLatin1Char('\t') + QString::fromLatin1(entry.key_label);
    EXPECT_EQ(action->text(), text);
    EXPECT_EQ(action->isEnabled(), !entry.greyed);
  }
  // The greyed start: no project is open.
  for (int id : {kMenuEditProject, kMenuRefine, kMenuPlot, kMenuDistances, kMenuFourier, kMenuOutput,
                 kCmdSaveProject, kCmdSaveProjectAs, kCmdUndo, kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  EXPECT_EQ(frame_->MenuAction(661)->text(), QStringLiteral("Phase  1\tF8"));
  EXPECT_EQ(frame_->MenuAction(670)->text(), QStringLiteral("Phase 10"));
  // The Window menu is the menu bar's tenth entry, after the six project popups.
  EXPECT_EQ(frame_->menuBar()->actions().at(9), frame_->MenuAction(kMenuWindow));
}

TEST_F(MenuTest, EveryMenuItemReachesItsHandler) {
  CountEveryCommand();
  OpenProjectWithPhases(10);
  for (const MenuEntry& entry : MainMenuTable()) {
    if (entry.kind != MenuKind::kItem || entry.id == kCmdExit) continue;
    // A disabled action ignores trigger, so items that start greyed are enabled first.
    frame_->MenuAction(entry.id)->setEnabled(true);
    frame_->MenuAction(entry.id)->trigger();
    const int expected = entry.owner == CommandOwner::kNone ? 0 : 1;  // Undo does nothing
    EXPECT_EQ(calls_[entry.id], expected) << entry.id;
  }
}

TEST_F(MenuTest, EveryShortcutReachesItsCommandWhenItsItemIsEnabled) {
  CountEveryCommand();
  OpenProjectWithPhases(3);
  // These three start greyed even with a project open, and their keys would otherwise do nothing.
  for (int id : {kCmdCut, kCmdCopy, kCmdPaste}) SetMenuItemEnabled(id, true);
  ASSERT_EQ(ShortcutTable().size(), 21u);
  for (const ShortcutEntry& entry : ShortcutTable()) {
    for (const char* keys : {entry.keys, entry.second_keys}) {
      if (keys == nullptr) continue;
      SCOPED_TRACE(keys);
      // Count and flag start afresh for each key, so that a single entry in the map afterwards
      // proves that this key ran its own command and no other.
      calls_.clear();
      g_interrupt_flag.interrupt_flag = 0;
      const std::size_t lines = NotesLines().size();
      Press(keys);
      // The interrupt does not go through a counter here: its effect is the flag, which the engine
      // can look at during a run.
      if (entry.id == kCmdInterrupt) {
        EXPECT_EQ(g_interrupt_flag.interrupt_flag, 1);
      } else if (entry.id == kCmdUndo) {
        EXPECT_TRUE(calls_.empty());  // Ctrl+Z does nothing
      } else {
        EXPECT_EQ(calls_[entry.id], 1);
        EXPECT_EQ(calls_.size(), 1u);
      }
      EXPECT_EQ(NotesLines().size(), lines);  // no key reached the text
    }
  }
  // Tab is among the keys pressed, so a tab in the notes would mean that the pane had taken it as
  // text.
  EXPECT_EQ(Notes()->toPlainText().indexOf(QLatin1Char('\t')), -1);
}

TEST_F(MenuTest, ShortcutOfAGreyedItemOrUnderAGreyedPopupDoesNothing) {
  CountEveryCommand();
  Press("F5");  // Edit Project is greyed: no project open
  Press("Ctrl+U");
  Press("Ctrl+T");
  Press("Ctrl+X");  // Cut is greyed without a selection
  EXPECT_TRUE(calls_.empty());

  OpenProjectWithPhases(1);
  Press("F9");  // Phase 2 of a project of one phase
  EXPECT_TRUE(calls_.empty());
  Press("F8");
  EXPECT_EQ(calls_[661], 1);
  EXPECT_EQ(g_editor_requests.current_phase, 1);

  // The phase item itself stays enabled when the project closes. It is the greyed popup above it
  // that must stop F8, so the count stays at 1.
  EnableProjectMenus(0);
  Press("F8");
  EXPECT_EQ(calls_[661], 1);
}

TEST_F(MenuTest, PhaseMenusFollowThePhaseCount) {
  struct Case {
    int phases;
    int enabled_up_to;
    bool more_phases;
    bool delete_phase;
  };
  // The counts go up and down again on purpose: 10 followed by 0 shows that items are greyed
  // again, not only enabled. A count of 12 enables 10 items, as there are no more.
  for (const Case& c : {Case{1, 1, false, false}, Case{3, 3, false, true}, Case{4, 4, true, true},
                        Case{10, 10, true, true}, Case{0, 0, false, false}, Case{12, 10, true, true}}) {
    SCOPED_TRACE(c.phases);
    OpenProjectWithPhases(c.phases);
    for (int i = 1; i <= 10; ++i) {
      EXPECT_EQ(Enabled(660 + i), i <= c.enabled_up_to) << i;
      // The edit items are 661 to 670 and the delete items 754 to 763, so phase i is 660 + i in
      // one menu and 753 + i in the other.
      EXPECT_EQ(Enabled(753 + i), i <= c.enabled_up_to) << i;
    }
    // The popup for more phases opens from the fourth phase on, while deleting needs more than one
    // phase, so that the last one cannot be removed.
    EXPECT_EQ(Enabled(kMenuMorePhases), c.more_phases);
    EXPECT_EQ(Enabled(kMenuDeletePhase), c.delete_phase);
  }
}

TEST_F(MenuTest, ClosingTheProjectGreysThePopupsAndSaveItemsButNotThePhaseItems) {
  OpenProjectWithPhases(3);
  for (int id : {kMenuEditProject, kMenuRefine, kMenuPlot, kMenuDistances, kMenuFourier, kMenuOutput, kCmdSaveProject,
                 kCmdSaveProjectAs}) {
    EXPECT_TRUE(Enabled(id)) << id;
  }
  EnableProjectMenus(0);
  for (int id : {kMenuEditProject, kMenuRefine, kMenuPlot, kMenuDistances, kMenuFourier, kMenuOutput, kCmdSaveProject,
                 kCmdSaveProjectAs}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  // The phase items keep the state of the last project, here three phases: 663 is phase 3 and 664
  // would be phase 4.
  EXPECT_TRUE(Enabled(663));
  EXPECT_FALSE(Enabled(664));
  EXPECT_TRUE(Enabled(kMenuDeletePhase));
}

TEST_F(MenuTest, DispatcherSetsTheRequestSlotBeforeTheHandlerRuns) {
  struct Case {
    int id;
    const int* slot;
    int value;
  };
  const Case cases[] = {
      {kCmdNewFromShelx, &g_editor_requests.new_project_source, 2},
      {kCmdNewFromExpo, &g_editor_requests.new_project_source, 4},
      {663, &g_editor_requests.current_phase, 3},
      {670, &g_editor_requests.current_phase, 10},
      {756, &g_editor_requests.delete_phase, 3},
      {kCmdTablePlus, &g_editor_requests.table_mode, 2},
      {kCmdTable, &g_editor_requests.table_mode, 1},
      {692, &g_recent_projects.chosen, 3},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a handler that never ran shows up as a wrong value.
    int seen = -1;
    // The slot is read inside the handler, which proves that the dispatcher had filled it before
    // the call and not after.
    RegisterCommandHandler(c.id, [&seen, &c] { seen = *c.slot; });
    EXPECT_EQ(DispatchMenuCommand(c.id), 1);
    EXPECT_EQ(seen, c.value) << c.id;
  }
  EXPECT_EQ(DispatchMenuCommand(kCmdSaveNotes), 0);  // the frame's own
  EXPECT_EQ(DispatchMenuCommand(9999), 0);
}

TEST_F(MenuTest, CommandNotBuiltAnswersWithAStatusLineNamingIt) {
  ClearCommandHandlers();  // as if none of these commands were built
  frame_->MenuAction(kCmdOpenProject)->trigger();
  EXPECT_TRUE(NotesHold("File > Open Project: not available in this version"));
  frame_->MenuAction(kCmdNewFromCif)->trigger();
  EXPECT_TRUE(NotesHold("File > New Project > From CIF: not available in this version"));
  RegisterCommandHandler(kCmdSaveNotes, CommandHandler());  // a frame command without its handler
  frame_->MenuAction(kCmdSaveNotes)->trigger();
  EXPECT_TRUE(NotesHold("File > Save Notes: not available in this version"));
}

TEST_F(MenuTest, DuringARunProjectCommandsAreRefusedAndTheInterruptAndOthersStayAvailable) {
  CountEveryCommand();
  OpenProjectWithPhases(2);
  bool ran = false;
  // Takes the place of the counter for Refine. Its body runs while the command counts as running,
  // so each key and menu item in it meets the run guard.
  RegisterCommandHandler(kCmdRefine, [&] {
    ran = true;
    // What the user does while the engine lets events through.
    Press("F5");
    frame_->MenuAction(kCmdOpenProject)->trigger();
    Press("Ctrl+U");
    // This is the interrupt key; it has to work during a run, and the flag is checked once the run
    // is over.
    Press("Tab");
    frame_->MenuAction(kCmdDebugMode)->trigger();
    frame_->MenuAction(kCmdViewOutput)->trigger();
    Press("F3");
    EXPECT_TRUE(CommandRunning());
  });
  frame_->MenuAction(kCmdRefine)->trigger();
  // Without this check, the counts of 0 below would also hold if the handler had never been
  // called.
  ASSERT_TRUE(ran);
  EXPECT_FALSE(CommandRunning());
  EXPECT_EQ(calls_[kCmdEditFiles], 0);
  EXPECT_EQ(calls_[kCmdOpenProject], 0);
  EXPECT_EQ(calls_[kCmdUpdateAndRun], 0);
  EXPECT_EQ(g_interrupt_flag.interrupt_flag, 1);
  EXPECT_EQ(calls_[kCmdDebugMode], 1);
  // Commands that do not touch the project, such as this one and the tiling of windows, still go
  // through during a run.
  EXPECT_EQ(calls_[kCmdViewOutput], 1);
  EXPECT_EQ(calls_[kCmdTileHorizontal], 1);
  EXPECT_TRUE(NotesHold("Edit Project > Files: not possible while another command is running"));
  EXPECT_TRUE(NotesHold("File > Open Project: not possible while another command is running"));
  // After the run the same command works again.
  Press("F5");
  EXPECT_EQ(calls_[kCmdEditFiles], 1);
}

TEST_F(MenuTest, RecentProjectsFollowTheFileMenusLastSeparator) {
  g_recent_projects.count = 2;
  g_recent_projects.paths[1].Assign("/data/a.rec");
  g_recent_projects.paths[2].Assign("/data/b.rec");
  // Zero says that no recent projects are in the menu yet; UpdateRecentProjects raises it to the
  // number it has added.
  g_recent_projects.shown = 0;
  UpdateRecentProjects();
  const QList<QAction*> items = frame_->Menu(kMenuFile)->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_TRUE(items[items.size() - 3]->isSeparator());
  EXPECT_EQ(items[items.size() - 2]->text(), QStringLiteral("/data/a.rec"));
  EXPECT_EQ(items[items.size() - 1]->text(), QStringLiteral("/data/b.rec"));
  EXPECT_EQ(g_recent_projects.shown, 2);
  Count(kCmdRecentProject1, kCmdRecentProject4);
  items.last()->trigger();
  // The second entry has id 691, since the ids run on from that of the first, and chosen counts
  // from 1.
  EXPECT_EQ(calls_[691], 1);
  EXPECT_EQ(g_recent_projects.chosen, 2);
}

// A workbench started from the same directory rewrote the list after this one read it: opening
// a project merges it into the file's list, and the File menu shows the merged list.
TEST_F(MenuTest, RecentProjectsFollowTheListAnotherWorkbenchWrote) {
  const std::filesystem::path ini = scratch_ / "torval.ini";
  const std::string settings = ReadFileBytes(ini);
  ASSERT_FALSE(settings.empty());
  ASSERT_TRUE(WriteFileBytes(ini, settings + "OLD PROJECT FILES\n/data/other.rec\nEND PROJECT FILES\n"));
  g_project_files.project_dir.Assign("/data/");
  g_project_files.project_file.Assign("mine.rec");
  UpdateRecentProjects();
  // The project just opened comes first and the other workbench's entry follows it. The settings
  // above the list must come back byte for byte.
  EXPECT_EQ(ReadFileBytes(ini), settings + "OLD PROJECT FILES\n/data/mine.rec\n/data/other.rec\nEND PROJECT FILES\n");
  const QList<QAction*> items = frame_->Menu(kMenuFile)->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_TRUE(items[items.size() - 3]->isSeparator());
  EXPECT_EQ(items[items.size() - 2]->text(), QStringLiteral("/data/mine.rec"));
  EXPECT_EQ(items[items.size() - 1]->text(), QStringLiteral("/data/other.rec"));
  EXPECT_EQ(g_recent_projects.shown, 2);
  // The names are global and this fixture has no TearDown of its own to clear them, so the test
  // does it before the next one starts.
  ResetProjectFiles();
}

TEST_F(MenuTest, ExitClosesTheFrame) {
  frame_->MenuAction(kCmdExit)->trigger();
  // Exit does two things: it asks the main loop to end and it hides the frame.
  EXPECT_EQ(g_main_loop_state.close_requested, 1);
  EXPECT_FALSE(frame_->isVisible());
}

}  // namespace
}  // namespace torval::test
