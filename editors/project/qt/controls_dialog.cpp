/*
 * Builds the controls editor window and the smaller list window that it opens on top of itself.
 * Commands of the main window go straight to its model, except three that ask the model for a
 * ListEditor, run a ListEditorWindow on it and report back through ListEditorClosed. The list
 * window passes its commands to the ListEditor and refills its list box from the model's lines
 * after each one, so the rows shown are copies and the model holds the data.
 */
#include "editors/project/qt/controls_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/project/controls_ids.h"
#include "workbench/dialog_items.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {

using namespace controls_ids;

constexpr int kNumberWidth = 9;

// A line of the list box with its tabs expanded to the tab stops (in dialog units, four to a
// character), for a fixed-pitch font.
QString ExpandTabs(const std::string& line, const std::vector<int>& stops) {
  // Works in character columns: a stop is divided by four and rounded up. With a first stop of 18,
  // "1\t0.5" has one character out when the tab comes; (18 + 3) / 4 gives column 5, so four spaces
  // are added and "0.5" starts at column 5. Stops that the text has already reached are skipped.
  std::string out;
  std::size_t stop = 0;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    while (stop < stops.size() && static_cast<std::size_t>((stops[stop] + 3) / 4) <= out.size()) ++stop;
    // The column is larger than out.size() in both cases, so the subtraction below cannot wrap and
    // a tab yields at least one space. Once the stops are used up, a tab becomes exactly one
    // space.
    const std::size_t column = stop < stops.size() ? static_cast<std::size_t>((stops[stop] + 3) / 4) : out.size() + 1;
    out.append(column - out.size(), ' ');
    ++stop;
  }
  // Latin-1 maps each byte to one character, which keeps the columns counted in bytes equal to
  // those on screen.
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------

ListEditorWindow::ListEditorWindow(ListEditor& model, QWidget* parent)
    : StateDialog(model.Ids().dialog, model.Caption(), model.state, parent), model_(model) {
  // The control ids come from the model, which lets one window class serve the different list
  // editors.
  const ListEditorIds& ids = model.Ids();
  auto* layout = new QHBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(DialogItemName(ids.list));
  // ExpandTabs lines the columns up with spaces, which works only in a fixed-pitch font.
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  list_->setMinimumWidth(QFontMetrics(list_->font()).horizontalAdvance(QLatin1Char('0')) * 28);
  layout->addWidget(list_, 1);
  // Qt counts rows from 0 and reports -1 for no row, while the model is given row + 1: the first
  // row becomes 1 and no selection becomes 0.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    model_.Select(row + 1);
    Refresh();
  });

  auto* side = new QVBoxLayout;
  auto* fields = new QHBoxLayout;
  fields->addWidget(Edit(ids.value, kNumberWidth));
  // A high id of 0 marks a list of single values; otherwise a second field after the dash makes
  // each entry a range.
  if (ids.high != 0) {
    fields->addWidget(Label("-"));
    fields->addWidget(Edit(ids.high, kNumberWidth));
  }
  fields->addStretch(1);
  side->addLayout(fields);
  side->addWidget(Button(ids.change, "Change"));
  side->addWidget(Button(ids.add, "Add"));
  side->addWidget(Button(ids.insert, "Insert"));
  side->addWidget(Button(ids.remove, "Delete"));
  side->addStretch(1);
  side->addWidget(FinishButton(kOkButton, "OK"));
  side->addWidget(CancelButton());
  layout->addLayout(side);
  FillList();
  Refresh();
}

QStringList ListEditorWindow::ModelLines() const {
  QStringList lines;
  for (const std::string& line : model_.Lines()) lines.push_back(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  return lines;
}

void ListEditorWindow::FillList() {
  // Without the blocker, clear() and setCurrentRow() could emit currentRowChanged, and the handler
  // would change the model's selection in the middle of the refill.
  const QSignalBlocker blocker(list_);
  list_->clear();
  const std::vector<int> stops = model_.TabStops();
  for (const std::string& line : model_.Lines()) list_->addItem(ExpandTabs(line, stops));
  // With no current row, a click on any row counts as a change and reaches Select, even on the row
  // used before.
  list_->setCurrentRow(-1);
}

void ListEditorWindow::Command(int id) {
  // The message is held back until the list has been refilled, so the box already shows the
  // command's outcome when the message appears.
  const DialogMessage message = model_.Command(id);
  FillList();
  ShowMessage(message);
}

// Nothing is checked or stored here. The entries stay in the ListEditor, and
// ControlsDialogWindow::Command learns from the dialog's result whether they were accepted.
DialogMessage ListEditorWindow::Finish(int) { return {}; }

// ---------------------------------------------------------------------------------------

ControlsDialogWindow::ControlsDialogWindow(ControlsDialog& model, QWidget* parent)
    : StateDialog(ControlsDialog::kTemplate, ControlsDialog::kCaption, model.state, parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);
  QGridLayout* grid = nullptr;

  // Left: the radio groups.
  auto* left = new QVBoxLayout;
  // A button's id is first plus its index in labels, so the labels must stand in id order:
  // "Comparison", at index 2, gets kJobFirst + 2. The first id also identifies the group in the
  // loop below.
  struct RadioGroup {
    const char* title;
    int first;
    std::vector<const char*> labels;
  };
  const RadioGroup kGroups[] = {
      {"Radiation", kXrays, {"X-rays", "Neutrons"}},
      {"Job type", kJobFirst, {"Refinement", "Calculation", "Comparison"}},
      {"Profile function", kPseudoVoigt, {"pseudo-Voigt", "Pearson VII", "Voigt"}},
      {"Asymmetry", kRietveld, {"Rietveld,", "5-peak", "split", "axial div."}},
      {"Background", kChebyshev, {"Chebyshev", "polynomial"}},
      {"Weighting", kWeightFirst, {"1/Yobs", "1/Ycalc", "from file"}},
  };
  for (const RadioGroup& g : kGroups) {
    left->addWidget(Group(g.title, grid));
    int id = g.first;
    for (std::size_t k = 0; k < g.labels.size(); ++k) grid->addWidget(Radio(id++, g.labels[k]), 0, static_cast<int>(k));
    // Only the asymmetry group has a limit field. It goes in row 1 across four columns, one for
    // each of the group's radio buttons.
    if (g.first == kRietveld) {
      auto* limit = new QHBoxLayout;
      QLineEdit* field = Edit(kLimit, kNumberWidth);
      limit->addWidget(Label("limit", field));
      limit->addWidget(field);
      limit->addStretch(1);
      grid->addLayout(limit, 1, 0, 1, 4);
    }
    // Stretches the empty column after the last button, such as column 3 for three labels, to keep
    // the buttons together on the left.
    grid->setColumnStretch(static_cast<int>(g.labels.size()), 1);
  }
  left->addStretch(1);
  columns->addLayout(left);

  // Middle: least squares, phases, atom types, excluded regions.
  auto* middle = new QVBoxLayout;
  middle->addWidget(Group("Least-squares control", grid));
  int row = 0;
  AddField(grid, row++, 0, "Number of cycles", Edit(kCycles, kNumberWidth));
  AddField(grid, row++, 0, "No. of halfwidths in peak", Edit(kPeakRange, kNumberWidth));
  // The row is not advanced here, so that the word after the field lands in the same row; the
  // Label line does the increment. "Refine every" works the same way.
  AddField(grid, row, 0, "Terminate when shift .lt.", Edit(kConvergence, kNumberWidth));
  grid->addWidget(Label("sigma"), row++, 2);
  AddField(grid, row++, 0, "Diagonal damping factor", Edit(kDamping, kNumberWidth));
  AddField(grid, row, 0, "Refine every", Edit(kPointStep, kNumberWidth));
  grid->addWidget(Label("point"), row++, 2);
  AddField(grid, row++, 0, "Restraints weight", Edit(kRestraintWeight, kNumberWidth));
  AddField(grid, row++, 0, "Two-theta start", Edit(kTwoThetaStart, kNumberWidth));
  AddField(grid, row++, 0, "Two-theta stop", Edit(kTwoThetaEnd, kNumberWidth));
  AddField(grid, row++, 0, "Two-theta step", Edit(kTwoThetaStep, kNumberWidth));
  grid->setColumnStretch(3, 1);
  struct CountGroup {
    const char* title;
    int field;
    int button;
    const char* text;
  };
  // The last two buttons open list editors in Command, while kAddPhase goes to the model like an
  // ordinary command.
  static constexpr CountGroup kCounts[] = {
      {"Phases", kPhases, kAddPhase, "Add phase"},
      {"Atom types", kAtomTypes, kEnterAtoms, "Enter atoms"},
      {"Excluded regions", kRegions, kEnterRegions, "Enter regions"},
  };
  for (const CountGroup& g : kCounts) {
    middle->addWidget(Group(g.title, grid));
    AddField(grid, 0, 0, "Number", Edit(g.field, 4));
    grid->addWidget(Button(g.button, g.text), 0, 2);
    grid->setColumnStretch(3, 1);
  }
  middle->addStretch(1);
  columns->addLayout(middle);

  // Right: corrections, calibration, relaxation factors, wavelengths, output.
  auto* right = new QVBoxLayout;
  right->addWidget(Group("Corrections", grid));
  // Group has just pointed grid at a new, empty layout, so the row count starts again.
  row = 0;
  AddField(grid, row++, 0, "Mono polarization", Edit(kMonoPolarisation, kNumberWidth));
  AddField(grid, row++, 0, "Cylinder muR", Edit(kMuR, kNumberWidth));
  AddField(grid, row++, 0, "Flat plate muT", Edit(kMuT, kNumberWidth));
  AddField(grid, row++, 0, "Synchrotron polarization", Edit(kSyncPolarisation, kNumberWidth));
  AddField(grid, row++, 0, "Guinier tangent angle", Edit(kIncidenceAngle, kNumberWidth));
  AddField(grid, row++, 0, "Autodivergence slit", Edit(kDivergenceSlit, kNumberWidth));
  grid->setColumnStretch(2, 1);
  right->addWidget(Group("Raw data calibration", grid));
  grid->addWidget(Radio(kSpline, "Spline"), 0, 0);
  grid->addWidget(Radio(kFromFile, "From File"), 0, 1);
  grid->addWidget(Radio(kPolynomialCalibration, "Polynomial"), 0, 2);
  grid->addWidget(Button(kEnterData, "Enter data"), 0, 3);
  right->addWidget(Group("Parameter relaxation factors", grid));
  AddField(grid, 0, 0, "Atomic", Edit(kRelaxAtomic, 5));
  AddField(grid, 0, 2, "Thermal", Edit(kRelaxThermal, 5));
  AddField(grid, 1, 0, "Profile", Edit(kRelaxProfile, 5));
  AddField(grid, 1, 2, "Others", Edit(kRelaxOthers, 5));
  grid->setColumnStretch(4, 1);
  right->addWidget(Group("Wavelength(s)", grid));
  AddField(grid, 0, 0, "Alpha 1", Edit(kAlpha1, kNumberWidth));
  AddField(grid, 1, 0, "Alpha 2", Edit(kAlpha2, kNumberWidth));
  AddField(grid, 2, 0, "Alpha2/Alpha1", Edit(kAlphaRatio, kNumberWidth));
  grid->setColumnStretch(2, 1);
  right->addWidget(Group("Output controls", grid));
  AddField(grid, 0, 0, "Reflections", Edit(kReflections, 5));
  AddField(grid, 0, 2, "Correlation matrix", Edit(kCorrelation, 5));
  grid->setColumnStretch(4, 1);
  right->addStretch(1);
  columns->addLayout(right);

  layout->addLayout(RunButtonRow());
  Refresh();
}

void ControlsDialogWindow::Command(int id) {
  // These three ids need a window of their own, which the model cannot show; the rest are handled
  // by the model alone.
  if (id != kEnterAtoms && id != kEnterRegions && id != kEnterData) {
    model_.Command(id);
    return;
  }
  // The editor is declared before the window because the window refers to it and must be destroyed
  // first. The window is also destroyed before its parent, so Qt does not try to delete this stack
  // object as a child.
  ListEditor editor = model_.OpenListEditor(id);
  ListEditorWindow window(editor, this);
  const int result = RunModalDialog(window);
  // Called after a cancel too, with false, so the model hears the outcome either way.
  model_.ListEditorClosed(editor, result == QDialog::Accepted);
}

int RunControlsEditor() {
  return EditControlsRecords([](ControlsDialog& model) {
    // EditControlsRecords supplies the model and the return value; the result of RunModalDialog is
    // not used here.
    ControlsDialogWindow window(model);
    window.ShowOpeningNotice(UnreadRecordsNotice());
    RunModalDialog(window);
  });
}

}  // namespace torval
