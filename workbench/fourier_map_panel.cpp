#include "workbench/fourier_map_panel.h"

#include <QGroupBox>
#include <QMargins>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "fourier/map_panel.h"
#include "plot/fourier_map_plot.h"
#include "workbench/dialog_helpers.h"
#include "workbench/main_window.h"

namespace torval {

namespace {

ScreenRect ScreenRectOf(const QWidget& widget) {
  const QRect frame = widget.frameGeometry();
  const QPoint top_left = widget.parentWidget() != nullptr && !widget.isWindow()
                              ? widget.parentWidget()->mapToGlobal(frame.topLeft())
                              : frame.topLeft();
  return {top_left.x(), top_left.y(), top_left.x() + frame.width(), top_left.y() + frame.height()};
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
  create();  // the window decorations are known from here on where the window system tells them
  ApplyPlace();
}

void FourierMapPanel::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window decorations are known once the window system has framed the shown panel.
  if (placed_) QTimer::singleShot(0, this, [this] { ApplyPlace(); });
}

void FourierMapPanel::ApplyPlace() {
  // The decorations of the last panel framed stand for this one's until the window system
  // tells them. A shown panel may not be framed yet (shown while the program is busy, as in
  // a print): its frame then reads as no frame at all, which is not taken for its decorations
  // (the panel would go up by its own title bar), and the place is applied again shortly.
  static QMargins decorations;
  const QWindow* window = windowHandle();
  const bool framed = window != nullptr && !window->frameMargins().isNull();
  if (framed) decorations = window->frameMargins();
  if (!framed && isVisible() && frame_waits_ < kMaxFrameWaits) {
    ++frame_waits_;
    QTimer::singleShot(kFrameWaitMs, this, [this] { ApplyPlace(); });
  }
  QRect inner = wanted_frame_.marginsRemoved(decorations);
  // Never smaller than the controls need, and kept on the screen.
  const QSize least = minimumSizeHint();
  if (inner.width() < least.width()) inner.setLeft(inner.right() - least.width() + 1);
  if (inner.height() < least.height()) inner.setHeight(least.height());
  // Kept inside the workspace (on the screen with the frame window): moved up when the
  // graphics window is lower than the panel.
  const QRect area = bounds_.marginsRemoved(decorations);
  if (inner.bottom() > area.bottom()) inner.moveBottom(std::max(area.bottom(), area.top() + inner.height() - 1));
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
