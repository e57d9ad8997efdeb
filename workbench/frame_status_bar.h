// The frame's status bar: eight text parts and the progress bar, placed by
// ComputeStatusBarLayout on every resize. Part 1 shows the project's title, part 4 reads
// "Twotheta" and part 6 "Intensity", parts 5 and 7 carry the graphics window's read-out.
#pragma once

#include <QStatusBar>
#include <array>

#include "workbench/status_bar_layout.h"

class QLabel;
class QProgressBar;

namespace torval {

class FrameStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit FrameStatusBar(QWidget* parent = nullptr);

  // Parts numbered 1–8; style 2 no border, 3 raised, otherwise sunken.
  void SetPartText(int part, int style, const QString& text);
  QString PartText(int part) const;
  QLabel* Part(int part) const { return parts_[static_cast<std::size_t>(part - 1)]; }
  QProgressBar* Progress() const { return progress_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::array<QLabel*, kStatusBarParts> parts_{};
  QProgressBar* progress_ = nullptr;
};

}  // namespace torval
