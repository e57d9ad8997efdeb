// A started workbench for widget tests: the notes console installed, the settings file in a
// scratch directory that is current for the test, the frame with its windows shown on the
// screen, no handlers but the frame's own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/interrupt.h"
#include "support/test_support.h"
#include "workbench/screen_layout_check.h"
#include "workbench/application.h"
#include "workbench/command_dispatch.h"
#include "workbench/main_window.h"
#include "workbench/notes_window.h"
#include "project/project.h"

namespace torval::test {

// While it lives, every message box that comes up is answered as a user at the keyboard
// answers it: by pressing `key` (Enter: the default button). No answerers may be installed
// (they would answer the boxes without showing them). Keeps each box's text, and whether the
// box showed it whole: the box inside its screen's available area, and the label that holds
// the text at least as tall as the text needs at the label's width.
class KeyOnMessageBoxes {
 public:
  explicit KeyOnMessageBoxes(Qt::Key key) {
    QObject::connect(&timer_, &QTimer::timeout, [this, key] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box->property("key_pressed").toBool()) return;
      box->setProperty("key_pressed", true);
      texts_.push_back(box->text().toStdString());
      shown_whole_.push_back(ShowsTextWhole(*box));
      QTest::keyClick(box, key);
    });
    timer_.start(10);
  }
  const std::vector<std::string>& Texts() const { return texts_; }
  const std::vector<bool>& ShownWhole() const { return shown_whole_; }

 private:
  static bool ShowsTextWhole(const QMessageBox& box) {
    const QLabel* label = nullptr;
    for (const QLabel* candidate : box.findChildren<QLabel*>()) {
      if (candidate->text() == box.text()) label = candidate;
    }
    if (label == nullptr || !label->isVisible() || box.screen() == nullptr) return false;
    const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    return box.screen()->availableGeometry().contains(box.geometry()) && label->height() >= needed &&
           box.rect().contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size()));
  }

  QTimer timer_;
  std::vector<std::string> texts_;
  std::vector<bool> shown_whole_;
};

class WorkbenchTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
    InstallConsoleChannel(&WorkbenchConsole());
    g_interrupt_flag.interrupt_flag = 0;
    frame_ = StartWorkbench(std::string());
    ASSERT_NE(frame_, nullptr);
    // A test starts as a user does, on the frame the window system shows: a window manager
    // frames and places the window in its own time, later on a busy machine.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_, kWindowSystemDeadlineMs));
    QApplication::processEvents();
  }

  void TearDown() override {
    DestroyWorkbenchWindows();
    ClearCommandHandlers();
    InstallConsoleChannel(nullptr);
    g_interrupt_flag.interrupt_flag = 0;
    std::filesystem::current_path(previous_directory_);
  }

  NotesWindow* Notes() const { return g_window_handles.notes_window; }

  // The notes window's lines.
  std::vector<std::string> NotesLines() const {
    std::vector<std::string> lines;
    for (int n = 1; n <= Notes()->LineCount(); ++n) lines.push_back(Notes()->Line(n));
    return lines;
  }

  // True when some notes line holds `text`.
  bool NotesHold(const std::string& text) const {
    for (const std::string& line : NotesLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The bundled example project (quartz.rec and its pattern quartz.xy) copied into a new
  // folder "quartz" of the scratch directory; returns that folder.
  std::filesystem::path CopyExampleProject() const {
    const std::filesystem::path folder = scratch_.path() / "quartz";
    std::filesystem::create_directory(folder);
    const std::filesystem::path example = DataPath("../../examples/quartz");
    std::filesystem::copy_file(example / "quartz.rec", folder / "quartz.rec");
    std::filesystem::copy_file(example / "quartz.xy", folder / "quartz.xy");
    return folder;
  }

  ScratchDir scratch_;
  std::filesystem::path previous_directory_;
  MainWindow* frame_ = nullptr;
};

}  // namespace torval::test
