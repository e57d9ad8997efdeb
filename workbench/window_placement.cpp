#include "workbench/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "workbench/main_window.h"

namespace torval {

QWidget* DialogOwner() { return g_window_handles.frame; }

namespace {

// The rectangle `widget` takes on the screen: a window's frame with the decorations known (or
// else `decorations`), the widget itself inside another.
QRect ScreenRect(const QWidget& widget, QMargins decorations) {
  if (!widget.isWindow()) return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  KnownDecorations(widget, decorations);
  return widget.geometry().marginsAdded(decorations);
}

// Places `window`, with the window manager's `decorations` around it, at the centre of
// `parent` (the screen when nullptr), within the screen's available area as far as it fits.
void PlaceCentred(QWidget* window, const QWidget* parent, const QMargins& decorations) {
  const bool top_level = window->isWindow();
  const QSize size = top_level ? window->size().grownBy(decorations) : window->size();
  QScreen* screen = nullptr;
  QRect reference;
  if (parent != nullptr) {
    reference = ScreenRect(*parent, decorations);
    screen = QGuiApplication::screenAt(reference.center());
    if (screen == nullptr) screen = parent->screen();
  } else {
    screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) reference = screen->geometry();
  }
  int left = reference.left() + (reference.width() - size.width()) / 2;
  int top = reference.top() + (reference.height() - size.height()) / 2;
  if (screen != nullptr && top_level) {
    const QRect area = screen->availableGeometry();
    left = std::max(std::min(left, area.left() + area.width() - size.width()), area.left());
    top = std::max(std::min(top, area.top() + area.height() - size.height()), area.top());
  }
  if (top_level) {
    // The frame's top left at (left, top): the window itself lies inside its decorations.
    const QRect inner(QPoint(left + decorations.left(), top + decorations.top()), window->size());
    if (inner != window->geometry()) window->setGeometry(inner);
  } else {
    window->move(window->parentWidget()->mapFromGlobal(QPoint(left, top)));
  }
  window->update();
}

// Centres its window on the owner when the window is shown, and once more when the window
// manager has framed it, should its decorations be other than those taken for it; then goes.
class CentreWhenShown : public QObject {
 public:
  CentreWhenShown(QWidget* window, QWidget* owner) : QObject(window), owner_(owner), has_owner_(owner != nullptr) {
    window->installEventFilter(this);
  }
  void SetOwner(QWidget* owner) {
    owner_ = owner;
    has_owner_ = owner != nullptr;
  }
  bool Finished() const { return finished_; }
  // Centres the shown window now; stays until the window is framed when its decorations are
  // not known yet.
  void Place() {
    auto* window = static_cast<QWidget*>(parent());
    // An owner gone meanwhile leaves the window where the window system puts it.
    if (has_owner_ && owner_ == nullptr) return Finish();
    PlaceCentred(window, owner_, ExpectedDecorations(*window, owner_));
    QMargins known;
    const bool framed = KnownDecorations(*window, known);
    QWindow* handle = window->windowHandle();
    if (framed || !window->isWindow() || handle == nullptr) return Finish();
    waiting_for_frame_ = true;
    handle->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(parent());
    if (watched == window && event->type() == QEvent::Show && !waiting_for_frame_) {
      Place();
    } else if (watched == window && event->type() == QEvent::Hide && waiting_for_frame_) {
      Finish();
    } else if (waiting_for_frame_ && watched == window->windowHandle() && event->type() == QEvent::Expose) {
      // Placed again with its own decorations; a window already where they put it stays.
      QMargins decorations;
      if (KnownDecorations(*window, decorations)) {
        if (!has_owner_ || owner_ != nullptr) PlaceCentred(window, owner_, decorations);
        Finish();
      }
    }
    return false;
  }

 private:
  void Finish() {
    auto* window = static_cast<QWidget*>(parent());
    window->removeEventFilter(this);
    if (QWindow* handle = window->windowHandle()) handle->removeEventFilter(this);
    waiting_for_frame_ = false;
    finished_ = true;
    deleteLater();
  }

  QPointer<QWidget> owner_;
  bool has_owner_;
  bool waiting_for_frame_ = false;
  bool finished_ = false;
};

CentreWhenShown* PendingCentring(QWidget* window) {
  for (QObject* child : window->children()) {
    auto* pending = dynamic_cast<CentreWhenShown*>(child);
    if (pending != nullptr && !pending->Finished()) return pending;
  }
  return nullptr;
}

}  // namespace

bool KnownDecorations(const QWidget& window, QMargins& decorations) {
  const QWindow* handle = window.windowHandle();
  if (!window.isWindow() || !window.isVisible() || handle == nullptr || !handle->isExposed()) return false;
  const QMargins frame = handle->frameMargins();
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return false;
  decorations = frame;
  return true;
}

QMargins ExpectedDecorations(const QWidget& window, const QWidget* owner) {
  QMargins decorations;
  if (KnownDecorations(window, decorations)) return decorations;
  if (owner == nullptr) owner = DialogOwner();
  if (owner != nullptr) KnownDecorations(*owner->window(), decorations);
  return decorations;
}

void CenterWindow(QWidget* window, QWidget* parent) {
  if (window == nullptr) return;
  CentreWhenShown* pending = PendingCentring(window);
  if (pending == nullptr) {
    pending = new CentreWhenShown(window, parent);
  } else {
    pending->SetOwner(parent);
  }
  if (window->isVisible()) pending->Place();
}

}  // namespace torval
