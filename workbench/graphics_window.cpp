#include "workbench/graphics_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "workbench/main_window.h"
#include "workbench/status_line.h"

namespace torval {

GraphicsWindow::GraphicsWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("graphics_window"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setMinimumSize(100, 80);
}

void CreateGraphicsWindow() {
  MainWindow* frame = g_window_handles.frame;
  if (frame == nullptr || g_window_handles.graphics_window != nullptr) {
    LogStatus("Error initializing graphics window");
    return;
  }
  auto* graphics = new GraphicsWindow();
  QMdiSubWindow* sub = frame->AddChildWindow(graphics, QString::fromLatin1(kGraphicsTitle));
  sub->setGeometry(100, 15, 645, 470);
  g_window_handles.graphics_window = graphics;
  frame->TileChildren(true);
}

}  // namespace torval
