/*
 * Reaches the status bar and progress bar through the pointers in g_window_handles, testing them
 * for null on each call, so that without a frame the setters do nothing and the getters return an
 * empty text or 0.
 */
#include "workbench/status_bar_text.h"

#include <QProgressBar>

#include "records/fixed_text.h"
#include "workbench/frame_status_bar.h"
#include "workbench/latin1_text.h"
#include "workbench/main_window.h"

namespace torval {

int SetStatusBarText(int part, int style, std::string_view text) {
  FrameStatusBar* bar = g_window_handles.status_bar;
  if (bar == nullptr || part < 1 || part > kStatusBarParts) return 0;
  bar->SetPartText(part, style, Latin1(TrimRight(text)));
  return 1;
}

std::string StatusBarText(int part) {
  FrameStatusBar* bar = g_window_handles.status_bar;
  return bar == nullptr ? std::string() : Latin1(bar->PartText(part));
}

// With a range of 0 to 20, 19 steps to 20 and 20 to 0, so a full round takes 21 calls.
void StepProgressBar() {
  QProgressBar* bar = g_window_handles.progress_bar;
  if (bar == nullptr) return;
  // Past the end the bar starts over.
  bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
}

void ResetProgressBar() {
  if (QProgressBar* bar = g_window_handles.progress_bar) bar->setValue(bar->minimum());
}

int ProgressBarValue() {
  const QProgressBar* bar = g_window_handles.progress_bar;
  return bar == nullptr ? 0 : bar->value();
}

}  // namespace torval
