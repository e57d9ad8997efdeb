#include "workbench/fourier_map_panel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "fourier/map_panel.h"
#include "plot/fourier_map_plot.h"
#include "workbench/dialog_helpers.h"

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

void FourierMapPanel::PlaceBeside(const QWidget& graphics_window, const QWidget& mdi_client) {
  const ScreenRect place = PlaceMapPanel(ScreenRectOf(graphics_window), ScreenRectOf(mdi_client), sizeHint().width());
  setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
}

void FourierMapPanel::reject() { Command(kMapPanelClose); }

void FourierMapPanel::Command(int id) {
  if (done_) return;
  done_ = true;
  ApplyMapPanelCommand(id);
  QDialog::done(QDialog::Accepted);
  deleteLater();
  if (repaint_) repaint_();
}

}  // namespace torval
