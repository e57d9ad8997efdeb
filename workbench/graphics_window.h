// The graphics window: the MDI child in which the plots are drawn. It paints white until a
// plot is drawn into it.
#pragma once

#include <QWidget>

namespace torval {

class GraphicsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit GraphicsWindow(QWidget* parent = nullptr);
};

// Makes the graphics window in the frame's MDI area, titled "Graphics", and tiles the
// children one above the other (Tile Horizontal). Logs "Error initializing graphics window" when there is no frame or
// the window exists already.
void CreateGraphicsWindow();

}  // namespace torval
