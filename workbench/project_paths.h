// Small helpers that the project commands share: the full name of a project file and the
// calls into the graphics window's hooks (see PlotHooks).
#pragma once

#include "records/fixed_text.h"

namespace torval {

// `name` (trailing blanks removed) in the project directory; an absolute name stays as it is.
// False with a console line when the joined name does not fit the path width.
bool ProjectFilePath(const PathText& name, PathText& path);

void ShowFullPatternPlot();
void ResetPatternPlotView();
void NotifyProjectOpened();
// The graphics window drawn afresh (with no project it paints nothing).
void RepaintGraphicsWindow();

}  // namespace torval
