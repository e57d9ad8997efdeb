// Dialog 2573 "Pattern plot options": what the pattern plot draws (raw data, difference curve,
// background, Bragg positions; in "Calculated data" the sum and each phase's own curve).
// The phase boxes beyond the phase count, and all of them with one phase, are disabled.
#pragma once

#include <QDialog>

#include "plot/graph_view.h"
#include "plot/pattern_options_ids.h"

namespace torval {

class PatternOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows GraphView's options for a project of `phase_count` phases.
  explicit PatternOptionsDialog(int phase_count, QWidget* parent = nullptr);

 private:
  // OK: the boxes into GraphView; the dialog ends with 1. Cancel ends with 1 too, storing
  // nothing.
  void Store();

  int phase_count_;
};

// Plot > Pattern Options: reads the phase count from the working copy's JOBT record, runs the
// dialog and repaints the graphics window when there are several phases or the options
// changed. " Error opening project file " when the working copy cannot be loaded.
void EditPatternOptions();

}  // namespace torval
