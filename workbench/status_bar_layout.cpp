/*
 * Derives the part edges and the progress bar's rectangle from two sizes, in integer arithmetic
 * alone.
 */
#include "workbench/status_bar_layout.h"

namespace torval {

StatusBarLayout ComputeStatusBarLayout(int width, int height) {
  const int u = (50 * height) / 20;
  const int inner = width - height;  // left of the size-grip corner
  StatusBarLayout layout;
  layout.right_edge = {(5 * u) / 2, (7 * u) / 2, inner - (41 * u) / 10, inner - 3 * u,
                       inner - 2 * u, inner - u, inner, width};
  // Height 20 and width 900 give u = 50, left 150 and width 525.
  layout.progress_left = 3 * u;
  layout.progress_top = 5;
  layout.progress_width = inner - (71 * u) / 10;
  layout.progress_height = height - 8;
  return layout;
}

}  // namespace torval
