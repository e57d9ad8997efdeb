#include "workbench/fourier_map_panel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <QGuiApplication>
#include <QMargins>
#include <QWindow>
#include <algorithm>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "fourier/map_panel.h"
#include "plot/fourier_map_plot.h"
#include "workbench/dialog_items.h"
#include "workbench/main_window.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

ScreenRect ScreenRectOf(const QWidget& widget) {
  const QRect frame = widget.frameGeometry();
  const QPoint top_left = widget.parentWidget() != nullptr && !widget.isWindow()
                              ? widget.parentWidget()->mapToGlobal(frame.topLeft())
                              : frame.topLeft();
  return {top_left.x(), top_left.y(), top_left.x() + frame.width(), top_left.y() + frame.height()};
}

// The screen that holds the middle of `frame`; when none does (the place lies off every
// screen), the screen of `owner`'s window, or the primary screen.
QScreen* ScreenUnder(const QRect& frame, const QWidget* owner) {
  if (QScreen* screen = QGuiApplication::screenAt(frame.center())) return screen;
  if (owner != nullptr && owner->window()->screen() != nullptr) return owner->window()->screen();
  return QGuiApplication::primaryScreen();
}

}  // namespace

FourierMapPanel::FourierMapPanel(QWidget* owner, std::function<void()> repaint)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), repaint_(std::move(repaint)) {
  setObjectName("id_2310");
  setWindowTitle("Fourier");
  setModal(false);

  auto* layout = new QVBoxLayout(this);
  auto* plot = new QGroupBox("Plot", this);
  plot->setObjectName(DialogItemName(301));
  auto* plot_layout = new QVBoxLayout(plot);
  const struct {
    int id;
    const char* text;
  } buttons[] = {{kMapPanelNext, "Next"}, {kMapPanelPrevious, "Previous"}, {kMapPanelPrint, "Print"}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(b.text, plot);
    button->setObjectName(DialogItemName(b.id));
    if (b.id == kMapPanelNext) button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [this, id = b.id] { Command(id); });
    plot_layout->addWidget(button);
  }
  layout->addWidget(plot);

  auto* projection = new QGroupBox("Projection", this);
  projection->setObjectName(DialogItemName(306));
  auto* projection_layout = new QVBoxLayout(projection);
  const int current = MapPanelProjectionButton(g_map_view_request.projection);
  const struct {
    int id;
    const char* text;
  } radios[] = {{kMapPanelProjectionX, "X"}, {kMapPanelProjectionY, "Y"}, {kMapPanelProjectionZ, "Z"}};
  for (const auto& r : radios) {
    auto* radio = new QRadioButton(r.text, projection);
    radio->setObjectName(DialogItemName(r.id));
    radio->setChecked(r.id == current);
    connect(radio, &QRadioButton::clicked, this, [this, id = r.id] { Command(id); });
    projection_layout->addWidget(radio);
  }
  layout->addWidget(projection);
}

QSize FourierMapPanel::minimumSizeHint() const {
  QSize least = QDialog::minimumSizeHint();
  // Title bars set their caption in bold; the buttons, the icon and the bar's margins take
  // about a button's width each.
  QFont caption = QApplication::font("QMdiSubWindowTitleBar");
  caption.setBold(true);
  const int button = style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, this);
  least.setWidth(std::max(least.width(), QFontMetrics(caption).horizontalAdvance(windowTitle()) + 6 * button));
  return least;
}

void FourierMapPanel::PlaceBeside(const QWidget& graphics_frame, const QWidget& graphics_client,
                                  const QWidget& mdi_client) {
  const ScreenRect frame = ScreenRectOf(graphics_frame);
  const int title_bar = std::max(graphics_client.mapToGlobal(QPoint(0, 0)).y() - frame.top, 0);
  const QSize least = minimumSizeHint().expandedTo(sizeHint());
  const ScreenRect area = ScreenRectOf(mdi_client);
  const ScreenRect place = PlaceMapPanel(frame, area, least.width(), title_bar);
  wanted_frame_ = QRect(QPoint(place.left, place.top), QPoint(place.right - 1, place.bottom - 1));
  bounds_ = QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
  placed_ = true;
  create();
  // Until the window manager has framed the panel, its decorations are taken to be those of
  // the frame window, which the same window manager has framed: a panel not yet framed reports
  // no frame, or a frame that is not its own.
  windowHandle()->installEventFilter(this);
  ApplyPlace(ExpectedDecorations(*this, parentWidget()));
}

bool FourierMapPanel::eventFilter(QObject* watched, QEvent* event) {
  // The panel's frame is known once the panel is shown on the screen, and each later change of
  // its place or size reports it anew. The place is applied again when the panel first shows
  // and whenever its decorations turn out other than those applied. A panel closed by its
  // command is left alone.
  const QEvent::Type type = event->type();
  if (watched == windowHandle() && placed_ && !done_ &&
      (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)) {
    QMargins decorations;
    if (KnownDecorations(*this, decorations) && (!framed_ || decorations != decorations_)) {
      framed_ = true;
      ApplyPlace(decorations);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FourierMapPanel::ApplyPlace(const QMargins& decorations) {
  decorations_ = decorations;
  QRect inner = wanted_frame_.marginsRemoved(decorations);
  // Never smaller than the controls need.
  const QSize least = minimumSizeHint();
  if (inner.width() < least.width()) inner.setLeft(inner.right() - least.width() + 1);
  if (inner.height() < least.height()) inner.setHeight(least.height());
  // Kept inside the workspace: moved up when the graphics window is lower than the panel.
  const QRect area = bounds_.marginsRemoved(decorations);
  if (inner.bottom() > area.bottom()) inner.moveBottom(std::max(area.bottom(), area.top() + inner.height() - 1));
  // Then on the screen, whatever the frame window's place: moved into the available area of
  // the screen it stands on, as far as needed, after cutting its bottom at the area's bottom as
  // far as its controls leave room.
  if (const QScreen* screen = ScreenUnder(inner.marginsAdded(decorations), parentWidget())) {
    const QRect room = screen->availableGeometry().marginsRemoved(decorations);
    if (inner.bottom() > room.bottom()) inner.setBottom(std::max(room.bottom(), inner.top() + least.height() - 1));
    if (inner.right() > room.right()) inner.moveRight(room.right());
    if (inner.left() < room.left()) inner.moveLeft(room.left());
    if (inner.bottom() > room.bottom()) inner.moveBottom(room.bottom());
    if (inner.top() < room.top()) inner.moveTop(room.top());
  }
  if (inner != geometry()) setGeometry(inner);
}

FourierMapPanel::~FourierMapPanel() {
  if (g_window_handles.modeless_dialog == this) g_window_handles.modeless_dialog = nullptr;
}

void FourierMapPanel::reject() { Command(kMapPanelClose); }

void FourierMapPanel::Command(int id) {
  if (done_) return;
  done_ = true;
  ApplyMapPanelCommand(id);
  if (g_window_handles.modeless_dialog == this) g_window_handles.modeless_dialog = nullptr;
  QDialog::done(QDialog::Accepted);
  deleteLater();
  if (repaint_) repaint_();
}

}  // namespace torval
