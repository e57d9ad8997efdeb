// Dialog 2573 "Pattern plot options": what the pattern plot draws (raw data, difference curve,
// background, Bragg positions; in "Calculated data" the sum and each phase's own curve).
// The phase boxes beyond the phase count, and all of them with one phase, are disabled.
#pragma once

#include <QDialog>

#include "plot/graph_view.h"

namespace torval {

// Control ids of the dialog.
constexpr int kIdRawData = 574;
constexpr int kIdSum = 575;
constexpr int kIdDifference = 576;
constexpr int kIdBackground = 577;
constexpr int kIdBraggPositions = 578;
constexpr int kIdCalculatedGroup = 105;
constexpr int kIdPhase1 = 350;  // Phase 1 … Phase 10: 350 … 359
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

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
