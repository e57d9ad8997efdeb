// Where the frame's status bar puts its eight parts and the progress bar, from the status
// bar's height h and the width W of the frame's client area, in pixels: with u = 50h/20 the
// parts end at 5u/2, 7u/2, (W − h) − 41u/10, (W − h) − 3u, (W − h) − 2u, (W − h) − u, W − h
// and the right end; the progress bar runs from the middle of part 1 to the end of part 2.
// Every division drops its remainder.
#pragma once

#include <array>

namespace torval {

constexpr int kStatusBarParts = 8;

struct StatusBarLayout {
  std::array<int, kStatusBarParts> right_edge{};  // the last part's edge is the width W
  int progress_left = 0;
  int progress_top = 0;
  int progress_width = 0;
  int progress_height = 0;
};

StatusBarLayout ComputeStatusBarLayout(int width, int height);

}  // namespace torval
