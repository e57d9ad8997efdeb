/*
 * Shows eight text labels and a progress bar as plain children of the status bar, placed by hand.
 * They are not handed to QStatusBar's own layout, so resizeEvent must set their geometry from
 * ComputeStatusBarLayout whenever the size changes.
 */
#include "workbench/frame_status_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSizeGrip>

namespace torval {

FrameStatusBar::FrameStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    parts_[i] = new QLabel(this);
    parts_[i]->setObjectName(QStringLiteral("status_part_%1").arg(i + 1));
    parts_[i]->setIndent(2);
  }
  // Parts 1–3 without borders, the read-out parts 5 and 7 and the corner 8 sunken.
  SetPartText(1, 2, QStringLiteral(" "));
  SetPartText(2, 2, QStringLiteral(" "));
  SetPartText(3, 2, QStringLiteral(" "));
  SetPartText(4, 2, QStringLiteral("Twotheta"));
  SetPartText(5, 1, QStringLiteral(" "));
  SetPartText(6, 2, QStringLiteral("Intensity"));
  SetPartText(7, 1, QStringLiteral(" "));
  SetPartText(8, 1, QString());
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress_bar"));
  progress_->setRange(0, 20);
  progress_->setValue(0);
  progress_->setTextVisible(false);
}

// A part number outside the range is ignored; the test must come first because Part indexes the
// array unchecked.
void FrameStatusBar::SetPartText(int part, int style, const QString& text) {
  if (part < 1 || part > kStatusBarParts) return;
  QLabel* label = Part(part);
  label->setText(text);
  if (style == 2) {
    label->setFrameStyle(QFrame::NoFrame);
  } else {
    label->setFrameStyle(QFrame::Panel | (style == 3 ? QFrame::Raised : QFrame::Sunken));
  }
}

QString FrameStatusBar::PartText(int part) const {
  if (part < 1 || part > kStatusBarParts) return {};
  return Part(part)->text();
}

// The base class knows nothing of the hand-placed labels, so the height is kept to at least a text
// line plus 8 pixels: 24 for a 16-pixel font.
QSize FrameStatusBar::sizeHint() const {
  const QSize hint = QStatusBar::sizeHint();
  return {hint.width(), std::max(hint.height(), fontMetrics().height() + 8)};
}

void FrameStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  const int h = height();
  const StatusBarLayout layout = ComputeStatusBarLayout(width(), h);
  int left = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // Edges are measured from the bar's left side. A part from 0 to 100 gets a label 98 wide,
    // which leaves a gap of 2; the lower limit of 0 covers edges that meet.
    const int right = layout.right_edge[i];
    parts_[i]->setGeometry(left, 2, std::max(0, right - left - 2), h - 4);
    left = right;
  }
  progress_->setGeometry(layout.progress_left, layout.progress_top, std::max(0, layout.progress_width),
                         std::max(0, layout.progress_height));
  // Labels may overlap these, so the progress bar and then the size grip are brought to the front.
  progress_->raise();
  for (QSizeGrip* grip : findChildren<QSizeGrip*>()) grip->raise();
  // A new size clears the graphics window's read-out.
  SetPartText(5, 1, QStringLiteral(" "));
  SetPartText(7, 1, QStringLiteral(" "));
}

}  // namespace torval
