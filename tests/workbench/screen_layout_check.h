// Geometry checks of a window as a user sees it on a screen of a given size: every control
// shows whole, on the screen, and no control covers another; every field shows its text whole
// from its first character; a dialog stands centred on its owner within the screen. Windows are
// measured as the window system shows them, also under a window manager that frames them in
// its own time.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace torval::test {

// A widget's rectangle in screen coordinates.
inline QRect GlobalRect(const QWidget& widget) {
  return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// "x,y wxh" of a rectangle.
inline std::string Describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

inline std::string Describe(const QWidget& widget) {
  return widget.metaObject()->className() + std::string(" ") + widget.objectName().toStdString() + " \"" +
         widget.property("text").toString().toStdString() + "\" at " + Describe(GlobalRect(widget));
}

// The controls of `window` that a user reads or works: buttons, fields, lists, labels and
// group boxes, as far as they are shown.
inline std::vector<const QWidget*> VisibleControls(const QWidget& window) {
  std::vector<const QWidget*> controls;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QLabel*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QGroupBox*>(w)) {
      controls.push_back(w);
    }
  }
  return controls;
}

// How long a test waits for the window system to show, frame or move a window: a window
// manager does so in its own time, later on a busy machine.
constexpr int kWindowSystemDeadlineMs = 5000;

// The frame of the top-level `window` as the window system reports it now, the window manager's
// decorations included (QWidget::frameGeometry keeps the decorations it read last, which may
// be from before the window was framed).
inline QRect FrameOnScreen(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameGeometry() : window.frameGeometry();
}

// True once the window system shows `window` on the screen (a window manager has framed it).
inline bool ShownOnScreen(const QWidget& window) {
  return window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
}

// Every control of `window` lies inside the window and inside each of its parents, has at
// least the size its contents need, and overlaps no other control (a group box and the
// controls inside it aside); the window itself lies on `screen`, once the window system shows
// it there.
inline void ExpectControlsShowWhole(const QWidget& window, const QRect& screen, const std::string& what) {
  SCOPED_TRACE(what);
  static_cast<void>(QTest::qWaitFor(
      [&] { return ShownOnScreen(window) && screen.contains(FrameOnScreen(window)); }, kWindowSystemDeadlineMs));
  const QRect outer = FrameOnScreen(window);
  EXPECT_TRUE(screen.contains(outer)) << "window at " << Describe(outer);
  const std::vector<const QWidget*> controls = VisibleControls(window);
  EXPECT_FALSE(controls.empty());
  for (const QWidget* c : controls) {
    const QRect r = GlobalRect(*c);
    for (const QWidget* p = c->parentWidget(); p != nullptr; p = p->parentWidget()) {
      EXPECT_TRUE(GlobalRect(*p).contains(r)) << Describe(*c) << " outside " << Describe(*p);
      if (p == &window) break;
    }
    const QSize least = c->minimumSizeHint();
    EXPECT_GE(r.width(), least.width()) << Describe(*c);
    EXPECT_GE(r.height(), least.height()) << Describe(*c);
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget* a = controls[i];
      const QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      EXPECT_FALSE(GlobalRect(*a).intersects(GlobalRect(*b))) << Describe(*a) << " covers " << Describe(*b);
    }
  }
}

// The width in which a line edit draws its text: its contents less the text margins and the
// two pixels it keeps free on either side.
inline int FieldTextWidth(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 4;
}

// Every shown field of `window` holds its whole text: the text with the cursor's pixel fits
// the field's text width by the field's font, and a field the user is not in shows it from its
// first character.
inline void ExpectFieldTextsShowWhole(const QWidget& window, const std::string& what) {
  SCOPED_TRACE(what);
  for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
    if (!edit->isVisibleTo(&window) || edit->text().isEmpty()) continue;
    const int needed = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 1;
    EXPECT_LE(needed, FieldTextWidth(*edit)) << Describe(*edit);
    if (!edit->hasFocus()) {
      EXPECT_EQ(edit->cursorPosition(), 0) << Describe(*edit);
    }
  }
}

// Where a window of `size` stands when centred on `owner` (frame rectangles) and then moved
// into `area` as far as it fits.
inline QPoint CentredTopLeft(const QRect& owner, QSize size, const QRect& area) {
  const int left = owner.left() + (owner.width() - size.width()) / 2;
  const int top = owner.top() + (owner.height() - size.height()) / 2;
  return QPoint(std::max(std::min(left, area.left() + area.width() - size.width()), area.left()),
                std::max(std::min(top, area.top() + area.height() - size.height()), area.top()));
}

// Holds the window manager up while it lives, when the tests run under one whose process the
// test runner names (TORVAL_TEST_WM_PID, set by run_under_window_manager.py): a window shown
// meanwhile is framed only afterwards, as on a busy machine. Otherwise it does nothing. A
// window manager stopped while it holds the X server to itself would stop the test as well, so
// the hold ends by itself after a few seconds.
class WindowManagerHold {
 public:
  WindowManagerHold() : pid_(WindowManagerPid()) {
    if (pid_ <= 0) return;
    kill(pid_, SIGSTOP);
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; });
      kill(pid_, SIGCONT);
    });
  }
  ~WindowManagerHold() {
    if (pid_ <= 0) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    released_.notify_one();
    watchdog_.join();
  }
  // True when there is a window manager to hold.
  static bool Available() { return WindowManagerPid() > 0; }
  WindowManagerHold(const WindowManagerHold&) = delete;
  WindowManagerHold& operator=(const WindowManagerHold&) = delete;

 private:
  static pid_t WindowManagerPid() {
    const char* text = std::getenv("TORVAL_TEST_WM_PID");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && pid > 1 && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
  }
  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  std::thread watchdog_;
};

// `window` (shown) stands centred on `owner`, inside the available area of the screen: its
// frame, once the window system shows it, on the owner's frame.
inline void ExpectCentredOn(const QWidget& window, const QWidget& owner, const std::string& what) {
  SCOPED_TRACE(what);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const auto centred = [&] {
    const QRect outer = FrameOnScreen(window);
    return ShownOnScreen(window) && outer.topLeft() == CentredTopLeft(FrameOnScreen(owner), outer.size(), area);
  };
  static_cast<void>(QTest::qWaitFor(centred, kWindowSystemDeadlineMs));
  EXPECT_TRUE(ShownOnScreen(window));
  const QRect outer = FrameOnScreen(window);
  const QRect frame = FrameOnScreen(owner);
  EXPECT_EQ(outer.topLeft(), CentredTopLeft(frame, outer.size(), area))
      << "window " << Describe(outer) << " owner " << Describe(frame);
  EXPECT_TRUE(area.contains(outer)) << "window " << Describe(outer);
}

}  // namespace torval::test
