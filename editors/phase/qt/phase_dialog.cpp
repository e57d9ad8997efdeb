#include "editors/phase/qt/phase_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

#include "editors/phase/atom_commands.h"
#include "editors/phase/origin_change.h"
#include "editors/phase/phase_atoms.h"
#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/atom_dialogs.h"
#include "editors/phase/qt/origin_dialog.h"
#include "editors/phase/qt/restraint_dialog.h"
#include "editors/phase/site_symmetry.h"
#include "import/phase_records.h"
#include "project/dialog_numbers.h"
#include "project/site_integers.h"
#include "records/geometry.h"
#include "workbench/dialog_items.h"
#include "workbench/main_window.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }


// Field widths in characters: the longest text that a value's record field holds, that is its
// width less the blank that parts it from the field before, or more where the dialog shows
// more decimals than the record keeps.
constexpr int kValueChars = 9;     // F10.5 and F10.6 values: "-0.432921"
constexpr int kCodewordChars = 8;  // F10.3 codewords as written: "-251.125"
constexpr int kScaleChars = 13;    // E-format scale: "0.1234567E-03", shown "0.0001234567"
constexpr int kVectorChars = 4;    // F5.1
constexpr int kCountChars = 4;     // I5
constexpr int kVolumeChars = 10;   // a volume of five digits with four decimals

// A value with its codeword field to its right.
struct PairField {
  int id;
  const char* label;
  float* value;
  float* codeword;
};

// Profile-code rules of a pair.
enum class Rule { kAlways, kRightSide, kAsymmetry, kThirdShape };

// Where a pair's value and codeword are written: field `item` of `keyword` and of
// `code_keyword`.
struct PairRow {
  PairField field;
  Rule rule;
  const char* keyword;
  int item;
  const char* code_keyword;
};

std::vector<PairRow> PhasePairs(int phase) {
  PhaseTable& t = g_phase_table;
  const std::size_t p = U(phase);
  static constexpr const char* kCellLabels[] = {"", "a", "b", "c", "alpha", "beta", "gamma"};
  auto cell = [&](int k) {
    const int id = kCellFieldFirstId + 2 * (k - 1);
    return PairRow{{id, kCellLabels[k], &t.cell[p][U(k)], &t.cell_cw[p][U(k)]}, Rule::kAlways, "CELL", k, "CCEL"};
  };
  // HWTH 1-6, then STSZ 1-2.
  auto profile = [&](int id, const char* label, int k, Rule rule) {
    const bool hwth = k <= 6;
    return PairRow{{id, label, &t.profile[p][U(k)], &t.profile_cw[p][U(k)]}, rule, hwth ? "HWTH" : "STSZ",
                   hwth ? k : k - 6, hwth ? "CHWT" : "CSTS"};
  };
  auto shape = [&](int id, const char* label, int k, Rule rule) {
    return PairRow{{id, label, &t.shape[p][U(k)], &t.shape_cw[p][U(k)]}, rule, "PKSH", k, "CPKS"};
  };
  return {
      {{kScaleId, "Scale factor", &t.scale[p], &t.scale_cw[p]}, Rule::kAlways, "SCAL", 1, "CSCA"},
      {{kOverallBId, "Overall temp.", &t.overall_b[p], &t.overall_b_cw[p]}, Rule::kAlways, "SCAL", 2, "CSCA"},
      {{kAsymmetryId, "Asym. corr.", &t.asymmetry[p], &t.asymmetry_cw[p]}, Rule::kAsymmetry, "ASYM", 2, "CASY"},
      {{kOrientationPar1Id, "Par. 1", &t.orientation1[p], &t.orientation1_cw[p]}, Rule::kAlways, "ASYM", 1, "CASY"},
      {{kOrientationPar2Id, "Par. 2", &t.orientation2[p], &t.orientation2_cw[p]}, Rule::kAlways, "ASYM", 3, "CASY"},
      cell(1), cell(2), cell(3), cell(4), cell(5), cell(6),
      profile(kFwhmUId, "u", 1, Rule::kAlways), profile(kFwhmVId, "v", 2, Rule::kAlways),
      profile(kFwhmWId, "w", 3, Rule::kAlways), profile(kRightFwhmUId, "right u", 4, Rule::kRightSide),
      profile(kRightFwhmVId, "right v", 5, Rule::kRightSide), profile(kRightFwhmWId, "right w", 6, Rule::kRightSide),
      profile(kStrainId, "strain", 7, Rule::kAlways), profile(kSizeId, "size", 8, Rule::kThirdShape),
      shape(kShapeG1Id, "g1", 1, Rule::kAlways), shape(kShapeG2Id, "g2", 2, Rule::kAlways),
      shape(kShapeG3Id, "g3", 3, Rule::kThirdShape), shape(kRightShapeG1Id, "right g1", 4, Rule::kRightSide),
      shape(kRightShapeG2Id, "right g2", 5, Rule::kRightSide), shape(kRightShapeG3Id, "right g3", 6, Rule::kRightSide),
  };
}

// True when the pair is greyed, kept as read and not read from its fields for the profile code.
bool Excluded(Rule rule, int profile_code) {
  switch (rule) {
    case Rule::kRightSide: return profile_code != 6;
    case Rule::kAsymmetry: return profile_code == 6 || profile_code == 7;
    case Rule::kThirdShape: return profile_code == 3 || profile_code == 5;
    default: return false;
  }
}

// The three vectors: first field id, label, the table entries and the first of their fields of
// PHNA.
struct VectorField {
  int first_id;
  const char* label;
  std::array<float*, 3> values;
  int first_item;
};

std::array<VectorField, 3> PhaseVectors(int phase) {
  PhaseTable& t = g_phase_table;
  const std::size_t p = U(phase);
  auto& o = t.orientation_vectors[p];
  auto& v = t.anisotropy_vector[p];
  return {{{kOrientationVector1Id, "Vector 1", {&o[1], &o[2], &o[3]}, 2},
           {kOrientationVector2Id, "Vector 2", {&o[4], &o[5], &o[6]}, 8},
           {kVoigtVectorId, "Voigt vector", {&v[1], &v[2], &v[3]}, 5}}};
}

QLabel* RightLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Adds label, value and codeword fields of `value_id` at (row, column group).
void AddPair(QGridLayout* grid, int row, int group, const char* label, int value_id, QWidget* parent,
             int width = kValueChars) {
  grid->addWidget(RightLabel(label, parent), row, 3 * group);
  grid->addWidget(MakeEdit(parent, value_id, width), row, 3 * group + 1);
  grid->addWidget(MakeEdit(parent, value_id + 1, kCodewordChars), row, 3 * group + 2);
}

void AddVector(QGridLayout* grid, int row, const char* label, int first_id, QWidget* parent) {
  grid->addWidget(RightLabel(label, parent), row, 0);
  auto* box = new QHBoxLayout();
  for (int k = 0; k < 3; ++k) box->addWidget(MakeEdit(parent, first_id + k, kVectorChars));
  grid->addLayout(box, row, 1, 1, 2);
}

QGroupBox* Group(int id, const char* title, QWidget* parent) {
  auto* group = new QGroupBox(QString::fromLatin1(title), parent);
  group->setObjectName(DialogItemName(id));
  return group;
}

struct PairCell {
  const char* label;
  int value_id;
};

// A group of pairs in two columns, added row by row, left then right; its layout is a grid.
QGroupBox* PairGroup(int id, const char* title, QWidget* parent, std::initializer_list<std::array<PairCell, 2>> rows) {
  auto* group = Group(id, title, parent);
  auto* grid = new QGridLayout(group);
  int row = 0;
  for (const auto& cells : rows) {
    for (int column = 0; column < 2; ++column) {
      AddPair(grid, row, column, cells[U(column)].label, cells[U(column)].value_id, group);
    }
    ++row;
  }
  return group;
}

}  // namespace

PhaseDialog::PhaseDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_2426"));
  setWindowTitle(QStringLiteral("Edit parameters and codewords"));
  phase_ = std::clamp(g_editor_requests.current_phase, 1, kMaxPhases);
  Build();
  ShowPhase();
  opening_ = false;
  for (const PairRow& row : PhasePairs(phase_)) {
    for (int id : {row.field.id, row.field.id + 1}) opened_texts_[id] = QString::fromStdString(RawDialogText(this, id));
  }
  for (const VectorField& v : PhaseVectors(phase_)) {
    for (int k = 0; k < 3; ++k) opened_texts_[v.first_id + k] = QString::fromStdString(RawDialogText(this, v.first_id + k));
  }
}

void PhaseDialog::KeepUntypedUnreadRecords() {
  // Each record with the ids of the fields that show its values.
  std::map<std::string, std::vector<int>> records;
  for (const PairRow& row : PhasePairs(phase_)) {
    records[row.keyword].push_back(row.field.id);
    records[row.code_keyword].push_back(row.field.id + 1);
  }
  for (const VectorField& v : PhaseVectors(phase_)) {
    for (int k = 0; k < 3; ++k) records["PHNA"].push_back(v.first_id + k);
  }
  for (const auto& [keyword, ids] : records) {
    if (!PhaseRecordUnread(keyword, phase_)) continue;
    const bool typed = std::any_of(ids.begin(), ids.end(), [&](int id) {
      return QString::fromStdString(RawDialogText(this, id)) != opened_texts_[id];
    });
    KeepUnreadPhaseRecord(keyword, phase_, !typed);
  }
}

void PhaseDialog::Build() {
  auto* top = new QVBoxLayout(this);
  auto* head = new QGridLayout();
  head->addWidget(RightLabel("Phase title", this), 0, 0);
  head->addWidget(MakeEdit(this, kPhaseTitleId, 40), 0, 1);
  head->addWidget(RightLabel("Spacegroup", this), 0, 2);
  head->addWidget(MakeEdit(this, kSpaceGroupId, 14), 0, 3);
  top->addLayout(head);

  // The phase's own values stand in two rows under the title, so that the groups below take
  // four value pairs across: every value shows whole on a 1366 x 768 screen.
  auto* values = new QGridLayout();
  AddPair(values, 0, 0, "Scale factor", kScaleId, this, kScaleChars);
  AddPair(values, 0, 1, "Overall temp.", kOverallBId, this);
  AddPair(values, 0, 2, "Asym. corr.", kAsymmetryId, this);
  values->setColumnStretch(9, 1);
  top->addLayout(values);
  auto* more = new QHBoxLayout();
  more->addWidget(RightLabel("Voigt vector", this));
  for (int k = 0; k < 3; ++k) more->addWidget(MakeEdit(this, kVoigtVectorId + k, kVectorChars));
  more->addSpacing(12);
  more->addWidget(RightLabel("F.W.    MULT", this));
  more->addWidget(MakeEdit(this, kFormulaWeightId, kValueChars));
  more->addWidget(MakeEdit(this, kMultiplicityId, kCountChars));
  more->addSpacing(12);
  more->addWidget(RightLabel("Cell volume", this));
  more->addWidget(MakeEdit(this, kVolumeId, kVolumeChars));
  more->addSpacing(12);
  more->addWidget(RightLabel("Density", this));
  more->addWidget(MakeEdit(this, kDensityId, kValueChars));
  more->addStretch(1);
  top->addLayout(more);

  auto* middle = new QHBoxLayout();
  auto* cell = PairGroup(kUnitCellGroupId, "Unit cell", this,
                         {{{{"a", kCellAId}, {"alpha", kCellAlphaId}}},
                          {{{"b", kCellBId}, {"beta", kCellBetaId}}},
                          {{{"c", kCellCId}, {"gamma", kCellGammaId}}}});
  auto* fwhm = PairGroup(kFwhmGroupId, "Full width at half maximum (FWHM)", this,
                         {{{{"u", kFwhmUId}, {"right u", kRightFwhmUId}}},
                          {{{"v", kFwhmVId}, {"right v", kRightFwhmVId}}},
                          {{{"w", kFwhmWId}, {"right w", kRightFwhmWId}}},
                          {{{"strain", kStrainId}, {"size", kSizeId}}}});
  auto* shape = PairGroup(kPeakShapeGroupId, "Peak shape (Lorentzian fraction)", this,
                          {{{{"g1", kShapeG1Id}, {"right g1", kRightShapeG1Id}}},
                           {{{"g2", kShapeG2Id}, {"right g2", kRightShapeG2Id}}},
                           {{{"g3", kShapeG3Id}, {"right g3", kRightShapeG3Id}}}});
  static_cast<QGridLayout*>(shape->layout())->addWidget(MakeButton(shape, kMoreShapeId, "More"), 3, 5);

  auto* centre = new QVBoxLayout();
  centre->addWidget(cell);
  centre->addWidget(fwhm);
  middle->addLayout(centre);

  auto* orientation = Group(kOrientationGroupId, "Preferred orientation", this);
  auto* orientation_grid = new QGridLayout(orientation);
  AddVector(orientation_grid, 0, "Vector 1", kOrientationVector1Id, orientation);
  AddPair(orientation_grid, 0, 1, "Par. 1", kOrientationPar1Id, orientation);
  AddVector(orientation_grid, 1, "Vector 2", kOrientationVector2Id, orientation);
  AddPair(orientation_grid, 1, 1, "Par. 2", kOrientationPar2Id, orientation);
  // The peak shape stands under the preferred orientation, so that the dialog keeps to the
  // height of a 768-pixel screen.
  auto* right = new QVBoxLayout();
  right->addWidget(orientation);
  right->addWidget(shape);
  right->addStretch(1);
  middle->addLayout(right);
  top->addLayout(middle);

  auto* atoms = Group(kAtomsGroupId, "Atomic parameters and codewords", this);
  auto* atom_box = new QVBoxLayout(atoms);
  atoms_ = MakeList(atoms, kAtomListId);
  atoms_->setItemDelegate(new TabStopDelegate(atoms_, {20, 40, 55, 90, 125, 160, 195, 220, 250, 280, 310, 340}));
  atoms_->setMinimumWidth(DialogUnitsToPixels(atoms_, 400) + atoms_->verticalScrollBar()->sizeHint().width());
  atoms_->setMinimumHeight(atoms_->fontMetrics().height() * 8);
  atom_box->addWidget(atoms_, 1);
  auto* atom_buttons = new QGridLayout();
  const struct {
    int id;
    const char* text;
  } buttons[] = {{kEditAtomId, "Edit"},           {kAddAtomId, "Add/Insert"},         {kMoveAtomsId, "Move/Copy"},
                 {kDeleteAtomsId, "Delete"},       {kResetOccupanciesId, "Reset g:s"}, {kResetOccupancyFlagsId, "Reset g flags"},
                 {kChangeOriginId, "Change origin"}, {kSetupRestraintsId, "Setup restraints"}};
  int n = 0;
  for (const auto& b : buttons) {
    atom_buttons->addWidget(MakeButton(atoms, b.id, b.text), n / 4, n % 4);
    ++n;
  }
  atom_box->addLayout(atom_buttons);
  top->addWidget(atoms);

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  auto* ok = MakeButton(this, kOkButton, "OK");
  ok->setDefault(true);
  bottom->addWidget(ok);
  bottom->addWidget(MakeButton(this, kRefineButton, "Refine"));
  bottom->addWidget(MakeButton(this, kCompareButton, "Compare"));
  bottom->addWidget(MakeButton(this, kCalculateButton, "Calculate"));
  bottom->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  bottom->addStretch(1);
  top->addLayout(bottom);

  auto button = [this](int id) { return qobject_cast<QPushButton*>(FindDialogItem(this, id)); };
  connect(button(kOkButton), &QPushButton::clicked, this, [this] { Finish(kDialogOk, 0); });
  connect(button(kRefineButton), &QPushButton::clicked, this, [this] { Finish(kDialogRun, kRefineButton); });
  connect(button(kCompareButton), &QPushButton::clicked, this, [this] { Finish(kDialogRun, kCompareButton); });
  connect(button(kCalculateButton), &QPushButton::clicked, this, [this] { Finish(kDialogRun, kCalculateButton); });
  connect(button(kCancelButton), &QPushButton::clicked, this, &QDialog::reject);
  connect(button(kEditAtomId), &QPushButton::clicked, this, [this] { EditAtom(); });
  connect(atoms_, &QListWidget::itemDoubleClicked, this, [this] { EditAtom(); });
  connect(button(kAddAtomId), &QPushButton::clicked, this, [this] { AddAtom(); });
  connect(button(kMoveAtomsId), &QPushButton::clicked, this, [this] { MoveAtoms(); });
  connect(button(kDeleteAtomsId), &QPushButton::clicked, this, [this] { DeleteAtoms(); });
  connect(button(kResetOccupanciesId), &QPushButton::clicked, this, [this] {
    ResetOccupancies(phase_);
    RebuildAtomList(-1);
  });
  connect(button(kResetOccupancyFlagsId), &QPushButton::clicked, this, [this] {
    ResetOccupancyCodewords(phase_);
    RebuildAtomList(-1);
  });
  connect(button(kChangeOriginId), &QPushButton::clicked, this, [this] { ChangeOrigin(); });
  connect(button(kSetupRestraintsId), &QPushButton::clicked, this, [this] { SetupRestraints(); });

  auto* symbol = qobject_cast<QLineEdit*>(FindDialogItem(this, kSpaceGroupId));
  connect(symbol, &QLineEdit::textChanged, this, [this] { OnSymbolChanged(); });
  // Leaving the symbol field ends its edit; the next edit starts from the cell as it then is.
  connect(symbol, &QLineEdit::editingFinished, this, [this] { have_cell_snapshot_ = false; });
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
    auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(this, id));
    connect(edit, &QLineEdit::textEdited, this, [this] { have_cell_snapshot_ = false; });
  }
}

void PhaseDialog::ShowPhase() {
  PhaseTable& t = g_phase_table;
  const std::size_t p = U(phase_);
  const int profile_code = g_job_control.profile_code;
  symbol_read_ = t.space_group[p];
  cell_read_ = t.cell[p];
  SetDialogText(this, kPhaseTitleId, t.phase_title[p].View());
  SetDialogText(this, kSpaceGroupId, t.space_group[p].View());
  const int origin_group = FindOriginChoiceGroup(t.space_group[p]);
  g_origin_shift.origin_group = origin_group;
  EnableDialogItems(this, kChangeOriginId, kChangeOriginId, origin_group >= 1 ? 1 : 0);
  for (const VectorField& v : PhaseVectors(phase_)) {
    for (int k = 0; k < 3; ++k) kept_.Show(this, v.first_id + k, *v.values[U(k)]);
  }
  ShowDialogReal(this, kMultiplicityId, static_cast<float>(t.operator_count[p]), 0);
  ShowDialogReal(this, kFormulaWeightId, t.cell_mass[p], 1);
  // A pair the profile code does not use is shown greyed with what the records hold, and kept
  // as it stands.
  for (const PairRow& row : PhasePairs(phase_)) {
    if (Excluded(row.rule, profile_code)) EnableDialogItems(this, row.field.id, row.field.id + 1, 0);
  }
  for (const PairRow& row : PhasePairs(phase_)) {
    kept_.Show(this, row.field.id, *row.field.value);
    kept_.Show(this, row.field.id + 1, *row.field.codeword);
  }
  // Volume and density of the cell as read; blank for a cell that has no volume.
  const float volume = ComputeCellVolume(std::span<const float, 6>(&t.cell[p][1], 6));
  if (std::isfinite(volume) && volume > 0.0f) {
    ShowDialogReal(this, kVolumeId, volume, 4);
    const float density = t.cell_mass[p] / volume / 0.6023f;
    if (std::isfinite(density)) ShowDialogReal(this, kDensityId, density, 4);
  }
  if (g_project_files.raw_data_present == 0) EnableDialogItems(this, kRefineButton, kCompareButton, 0);
  RebuildAtomList(-1);
  ApplyConstraints(t.space_group[p]);
  for (int id : {kMoreShapeId, kMultiplicityId, kFormulaWeightId, kVolumeId, kDensityId}) EnableDialogItems(this, id, id, 0);
  CenterWindow(this, g_window_handles.frame);
}

void PhaseDialog::OnSymbolChanged() {
  // While the dialog opens, the symbol is shown before the cell: its constraints would act on
  // empty cell fields (on rhombohedral axes they would copy an empty alpha into the angles).
  // The opening applies them once the cell is shown.
  if (opening_) return;
  SymbolText symbol;
  GetDialogText(this, kSpaceGroupId, symbol, 20);
  const std::size_t p = U(phase_);
  if (!have_cell_snapshot_) {
    // Each evaluation during this edit starts from the cell as it is now.
    for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
      cell_snapshot_.Text(id) = RawDialogText(this, id);
      cell_snapshot_.Enabled(id) = FindDialogItem(this, id)->isEnabled();
    }
    table_cell_snapshot_ = g_phase_table.cell[p];
    table_cell_cw_snapshot_ = g_phase_table.cell_cw[p];
    have_cell_snapshot_ = true;
  } else {
    for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
      SetDialogText(this, id, cell_snapshot_.Text(id));
      FindDialogItem(this, id)->setEnabled(cell_snapshot_.Enabled(id));
    }
    g_phase_table.cell[p] = table_cell_snapshot_;
    g_phase_table.cell_cw[p] = table_cell_cw_snapshot_;
  }
  ApplyConstraints(symbol);
  g_origin_shift.origin_group = FindOriginChoiceGroup(symbol);
  EnableDialogItems(this, kChangeOriginId, kChangeOriginId, g_origin_shift.origin_group != 0 ? 1 : 0);
}

void PhaseDialog::ApplyConstraints(const SymbolText& symbol) {
  CellDialogFields fields;
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
    fields.Text(id) = RawDialogText(this, id);
    fields.Enabled(id) = FindDialogItem(this, id)->isEnabled();
  }
  ApplyCellSymmetryConstraints(fields, phase_, CellConstraintCode(symbol));
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
    if (RawDialogText(this, id) != fields.Text(id)) SetDialogText(this, id, fields.Text(id));
    FindDialogItem(this, id)->setEnabled(fields.Enabled(id));
  }
}

void PhaseDialog::RebuildAtomList(int select_row) {
  atoms_->clear();
  int first = 0, count = 0;
  if (PhaseAtomRange(phase_, first, count)) {
    for (int k = 0; k < count; ++k) AddListBoxString(this, kAtomListId, AtomListLine(first + k, k + 1));
  }
  if (select_row >= 0 && select_row < atoms_->count()) atoms_->setCurrentRow(select_row);
  else atoms_->setCurrentRow(-1);
}

int PhaseDialog::SelectedRow() const {
  const QList<QListWidgetItem*> selected = atoms_->selectedItems();
  return selected.isEmpty() ? -1 : atoms_->row(selected.front());
}

void PhaseDialog::StoreSymbolAndCell() {
  const std::size_t p = U(phase_);
  GetDialogText(this, kSpaceGroupId, g_phase_table.space_group[p], 20);
  // A cell value that does not read as a number stays as stored until OK names it.
  for (int k = 1; k <= 6; ++k) {
    std::string problem;
    const float value = kept_.Read(this, kCellFieldFirstId + 2 * (k - 1), "", problem);
    if (problem.empty()) g_phase_table.cell[p][U(k)] = value;
  }
}

std::string PhaseDialog::ReadFields(RefusalOffer& offer) {
  PhaseTable& t = g_phase_table;
  const std::size_t p = U(phase_);
  const int profile_code = g_job_control.profile_code;
  GetDialogText(this, kSpaceGroupId, t.space_group[p], 20);
  ApplyConstraints(t.space_group[p]);
  // Every number first: nothing is stored while one of them is refused.
  std::string problem;
  std::vector<std::pair<float*, float>> values;
  // The room of each field in its record after a blank (the scale with an exponent), which every
  // value of the record takes: the phase editor's layouts (F5.1 for PHNA, F10.5 and F10.3 for
  // the others), where the group's rule may copy a cell edge into a later field.
  for (const VectorField& v : PhaseVectors(phase_)) {
    for (int k = 0; k < 3; ++k) {
      const RecordPlace place{.keyword = "PHNA", .field = v.first_item + k, .room = 4, .whole_without_point = true};
      values.emplace_back(v.values[U(k)], kept_.Read(this, v.first_id + k, v.label, problem, place, &offer));
    }
  }
  for (const PairRow& row : PhasePairs(phase_)) {
    if (Excluded(row.rule, profile_code)) continue;
    const std::string codeword = std::string(row.field.label) + " codeword";
    const bool scale = std::string_view(row.keyword) == "SCAL" && row.item == 1;
    // A whole number stands without its point in the phase's records, after a blank but in a
    // record's first field, which the writer gives its whole width (a cell edge aside, which
    // the group's rule may copy into a later field).
    const bool whole_width = row.item == 1 && !scale && std::string_view(row.keyword) != "CELL";
    const RecordPlace place{.keyword = row.keyword,
                            .field = row.item,
                            .room = whole_width ? 10 : 9,
                            .exponent = scale,
                            .whole_without_point = !scale};
    const RecordPlace code_place{.keyword = row.code_keyword, .field = row.item, .room = 9, .whole_without_point = true};
    values.emplace_back(row.field.value, kept_.Read(this, row.field.id, row.field.label, problem, place, &offer));
    values.emplace_back(row.field.codeword, kept_.Read(this, row.field.id + 1, codeword, problem, code_place, &offer));
  }
  if (!problem.empty()) return problem;
  // Then each value is held to the range a run holds its record field to, shown or typed, as
  // the phase's records hold it.
  const PhaseTable stored = t;
  for (const auto& [target, value] : values) *target = value;
  const std::string out_of_range = PhaseRecordsRangeRefusal(t, phase_);
  if (!out_of_range.empty()) {
    t = stored;
    return out_of_range;
  }
  // A symbol that a run refuses: the site integers stay as they were.
  const std::string unread = SymbolRefusal(phase_);
  if (!unread.empty()) {
    t = stored;
    return unread;
  }
  std::array<char, 70> title{};
  const int length = GetDialogText(this, kPhaseTitleId, std::span<char>(title), 70);
  // A blank title would leave the PHTI line without data, and the rewrite would drop it.
  if (length == 0) t.phase_title[p].Assign("untitled");
  else t.phase_title[p].AssignCut(std::string_view(title.data(), static_cast<std::size_t>(length)));
  // Site integers from the group and cell as they now stand.
  int first = 0, count = 0;
  if (PhaseAtomRange(phase_, first, count) && (t.space_group[p].View() != symbol_read_.View() || t.cell[p] != cell_read_)) {
    for (int j = first; j < first + count; ++j) StoreSiteIntegers(j);
  }
  CountSiteSymmetry();
  return {};
}

std::string PhaseDialog::OfferedCellRefusal(const RefusalOffer& offer) const {
  // The cell field the offer names, by its label.
  int field = 0;
  for (const PairRow& row : PhasePairs(phase_)) {
    if (std::string_view(row.keyword) == "CELL" && row.field.label == offer.field) field = row.item;
  }
  if (field < 1 || field > 6 || offer.value.empty()) return {};
  const TypedNumber read = ReadTypedNumber(offer.value);
  if (read.kind != TypedNumberKind::kNumber) return {};
  float& value = g_phase_table.cell[U(phase_)][U(field)];
  const float typed = value;
  value = read.value;
  std::string refused = CellRefusal(phase_);
  if (refused.empty()) refused = PhaseReachRefusal(phase_);
  value = typed;
  return refused;
}

void PhaseDialog::Finish(int result, int run_button) {
  SymbolText symbol;
  if (GetDialogText(this, kSpaceGroupId, symbol, 20) == 0) {
    // A blank symbol would leave the SPGR line without data; the rewrite would drop it.
    ShowWarningBox("Edit parameters and codewords", "Enter the space group symbol");
    return;
  }
  // A number that does not read, or holds more digits than its field keeps, is named here, the
  // dialog still open.
  RefusalOffer offer;
  std::string refused = ReadFields(offer);
  if (!refused.empty()) {
    // A cell value offered in place of one typed is offered only where the cell it makes is one
    // the run takes; else the offer gives way to the refusal of that cell.
    const std::string offered_cell = OfferedCellRefusal(offer);
    const std::string offer_text = OfferText(offer.value);
    if (!offered_cell.empty() && refused.ends_with(" " + offer_text)) {
      refused = refused.substr(0, refused.size() - offer_text.size()) + "The nearest value it holds, " + offer.value +
                ", is refused too: " + offered_cell;
    }
    ShowWarningBox("Edit parameters and codewords", refused);
    return;
  }
  KeepUntypedUnreadRecords();
  const int job_code = g_job_control.job_code;
  if (result == kDialogRun) {
    const int r = ((g_job_control.job_code % 2) + 2) % 2;
    const bool raw = g_project_files.raw_data_present != 0;
    if (run_button == kRefineButton && raw) g_job_control.job_code = r;
    else if (run_button == kCompareButton && raw) g_job_control.job_code = r + 4;
    else g_job_control.job_code = r + 2;
  }
  // A value that cannot stand apart in its record field is refused here, the dialog still open.
  PhaseRecordBlocks blocks;
  std::string problem;
  RefusalOffer built_offer;
  if (!BuildPhaseRecordBlocks(PhaseBlockLayout::kPhaseEditor, 0, blocks, &problem, NewRecordValues::kAllDigits,
                              &built_offer)) {
    // A cell value offered in place of one typed is offered only where the cell it makes is one
    // the run takes; else the cell's own refusal is told.
    if (!OfferedCellRefusal(built_offer).empty()) {
      const std::string no_cell = CellRefusal(phase_);
      if (!no_cell.empty()) problem = no_cell;
    }
    ShowWarningBox("Edit parameters and codewords", problem.empty() ? "The phase records cannot be written" : problem);
    g_job_control.job_code = job_code;
    return;
  }
  // A cell that the run refuses under its space group, once each value fits its field.
  const std::string no_cell = CellRefusal(phase_);
  if (!no_cell.empty()) {
    ShowWarningBox("Edit parameters and codewords", no_cell);
    g_job_control.job_code = job_code;
    return;
  }
  // Phases with which a run finds no reflection that reaches a point.
  const std::string no_reflection = PhaseReachRefusal(phase_);
  if (!no_reflection.empty()) {
    ShowWarningBox("Edit parameters and codewords", no_reflection);
    g_job_control.job_code = job_code;
    return;
  }
  // A refined asymmetry that acts on no reflection, as the run refuses it.
  const std::string unused = PhaseAsymmetryRefusal();
  if (!unused.empty()) {
    ShowWarningBox("Edit parameters and codewords", unused);
    g_job_control.job_code = job_code;
    return;
  }
  // Codewords that refine more parameters than the points a refinement fits.
  const std::string few = PhaseFewerPointsRefusal();
  if (!few.empty()) {
    ShowWarningBox("Edit parameters and codewords", few);
    g_job_control.job_code = job_code;
    return;
  }
  // Written now: a write that fails leaves the dialog open with what was typed.
  const std::string unwritten = WritePhaseEditorRecordsFromDialog();
  if (!unwritten.empty()) {
    ShowWarningBox("Edit parameters and codewords", unwritten);
    g_job_control.job_code = job_code;
    return;
  }
  g_editor_requests.dialog_result = result;
  QDialog::done(QDialog::Accepted);
}

void PhaseDialog::done(int result) {
  if (result == QDialog::Rejected) g_editor_requests.dialog_result = kDialogCancel;
  QDialog::done(result);
}

void PhaseDialog::EditAtom() {
  const int row = SelectedRow();
  if (row < 0) {
    ShowWarningBox("Edit atom", "Select an atom first");
    return;
  }
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase_, first, count)) return;
  StoreSymbolAndCell();
  g_editor_requests.edit_atom = first + row;
  EditAtomDialog dialog(this);
  RunModalDialog(dialog);
  if (g_editor_requests.edit_atom == 1) RebuildAtomList(row);
  atoms_->setCurrentRow(row);
}

void PhaseDialog::AddAtom() {
  const int row = SelectedRow();
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase_, first, count)) return;
  StoreSymbolAndCell();
  g_editor_requests.add_atom = row < 0 ? -1 : first + row;
  AddAtomDialog dialog(this);
  RunModalDialog(dialog);
  if (g_editor_requests.add_atom == 1) RebuildAtomList(row);
}

void PhaseDialog::MoveAtoms() {
  const int row = SelectedRow();
  g_editor_requests.move_atoms = row + 1;
  MoveCopyAtomsDialog dialog(this);
  RunModalDialog(dialog);
  if (g_editor_requests.move_atoms == 1) RebuildAtomList(row);
}

void PhaseDialog::DeleteAtoms() {
  const int row = SelectedRow();
  g_editor_requests.delete_atoms = row + 1;
  DeleteAtomsDialog dialog(this);
  RunModalDialog(dialog);
  if (g_editor_requests.delete_atoms == 1) RebuildAtomList(-1);
}

void PhaseDialog::ChangeOrigin() {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  GetOriginShift(g_origin_shift.origin_group, x, y, z);
  g_origin_shift.origin_shift = {0.0f, x, y, z};
  ChangeOriginDialog dialog(this);
  RunModalDialog(dialog);
  if (g_editor_requests.dialog_result == kDialogOk) {
    ApplyConfirmedOriginShift();
    RebuildAtomList(-1);
  }
  g_editor_requests.dialog_result = kDialogCancel;
}

void PhaseDialog::SetupRestraints() {
  StoreSymbolAndCell();
  SetupRestraintsDialog dialog(this);
  RunModalDialog(dialog);
}

}  // namespace torval
