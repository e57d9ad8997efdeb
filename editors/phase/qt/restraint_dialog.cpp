/*
 * Builds the restraint window and turns its clicks into calls on the shared g_restraint_setup
 * state, which holds the working list, the atoms and the candidates. Opening refills that state, a
 * search fills the candidates, adding turns selected candidates into one restraint, and OK copies
 * the working list back to g_restraint_list. List rows count from 0 and state entries from 1, so
 * row r shows entry r + 1 and the handlers convert between them. Each list must therefore keep the
 * order of the state it shows. The state is global, so a second opening discards what the first
 * one had not committed.
 */
#include "editors/phase/qt/restraint_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "editors/phase/phase_atoms.h"
#include "editors/phase/qt/dialog_parts.h"
#include "editors/phase/restraint_dialog_ids.h"
#include "editors/phase/restraint_setup.h"
#include "project/dialog_numbers.h"
#include "records/fixed_layout.h"
#include "workbench/dialog_items.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Short names of the ids used most.
constexpr int kCentres = kCentralAtomListId, kSearch = kSearchButtonId, kCandidates = kCandidateListId;
constexpr int kAdd = kAddRestraintButtonId, kRestraints = kRestraintListId, kDelete = kDeleteRestraintButtonId;

// The two tabs split label, distance and symmetry code into the columns that the list's
// TabStopDelegate lays out.
std::string CandidateLine(int n) {
  const RestraintSetupState& s = g_restraint_setup;
  return std::string(s.candidate_labels[U(n)].View()) + '\t' + FormatFixedField(s.candidate_distances[U(n)], 6, 3) +
         '\t' + FormatIntegerField(s.candidate_codes[U(n)], 6);
}

// One line per restraint: number, central atom, weight, ideal distance, then six ligand pairs of
// label and code. Column 1 of the labels is the central atom, so ligands start at column 2, and
// the central atom's code is not shown.
std::string RestraintLine(int n) {
  static const Layout layout("(I3,2X,A4,2X,I6,2X,F5.2,6(2X,A4,2X,I6))");
  const RestraintSetupState& s = g_restraint_setup;
  const auto& labels = s.working_labels[U(n)];
  const auto& codes = s.working_codes[U(n)];
  // Both bounds fill the six characters of I6 exactly, the lower one with its minus sign, so the
  // weight cannot overflow its field. Clamping also makes infinities finite, but a NaN passes
  // through it and is shown as 0 by the test that follows.
  const float weight = std::clamp(s.working_values[U(n)][1], -99999.0f, 999999.0f);
  const int rounded = std::isfinite(weight) ? static_cast<int>(std::lround(weight)) : 0;
  return FormatFields(layout, {n, labels[1], rounded, s.working_values[U(n)][2], labels[2], codes[2], labels[3], codes[3],
                               labels[4], codes[4], labels[5], codes[5], labels[6], codes[6], labels[7], codes[7]});
}

QGroupBox* Group(int id, const char* title, QWidget* parent) {
  auto* group = new QGroupBox(QString::fromLatin1(title), parent);
  group->setObjectName(DialogItemName(id));
  return group;
}

}  // namespace

// Creates the widgets first, because the connections and the initial values look them up by id,
// then loads the state and fills the lists from it.
SetupRestraintsDialog::SetupRestraintsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_2520"));
  setWindowTitle(QStringLiteral("Setup restraints"));
  auto* top = new QVBoxLayout(this);
  auto* upper = new QHBoxLayout();

  auto* left = new QVBoxLayout();
  auto* type = Group(kRestraintTypeGroupId, "Type of restraint", this);
  auto* type_box = new QVBoxLayout(type);
  const struct {
    int id;
    const char* text;
    int ligands;
  } types[] = {{kSingleBondId, "Single bond", 1}, {kTetrahedronId, "Tetrahedron", 4}, {kOctahedronId, "Octahedron", 6}};
  for (const auto& t : types) {
    auto* radio = new QRadioButton(QString::fromLatin1(t.text), type);
    radio->setObjectName(DialogItemName(t.id));
    type_box->addWidget(radio);
    // Copied into a local so that the lambda keeps the number itself; the types table is gone once
    // the constructor returns.
    const int ligands = t.ligands;
    connect(radio, &QRadioButton::clicked, this, [ligands] { g_restraint_setup.ligand_count = ligands; });
  }
  left->addWidget(type);
  auto* values = new QGridLayout();
  const struct {
    int label_id;
    const char* label;
    int id;
  } fields[] = {{kMinDistanceLabelId, "Min.  distance", kMinDistanceId},
                {kMaxDistanceLabelId, "Max.  distance", kMaxDistanceId},
                {kIdealDistanceLabelId, "Ideal distance", kIdealDistanceId},
                {kRestraintWeightLabelId, "    1/sigma**2", kRestraintWeightId}};
  int row = 0;
  for (const auto& f : fields) {
    auto* label = new QLabel(QString::fromLatin1(f.label), this);
    label->setObjectName(DialogItemName(f.label_id));
    values->addWidget(label, row, 0);
    values->addWidget(MakeEdit(this, f.id, 7), row, 1);
    ++row;
  }
  left->addLayout(values);
  left->addStretch(1);
  upper->addLayout(left);

  auto* centre = Group(kCentralAtomGroupId, "Central atom", this);
  auto* centre_box = new QVBoxLayout(centre);
  centres_ = MakeList(centre, kCentres);
  centre_box->addWidget(centres_);
  centre_box->addWidget(MakeButton(centre, kSearch, "OK"));
  upper->addWidget(centre);

  auto* ligands = Group(kLigandGroupId, "Select ligand(s)", this);
  auto* ligand_box = new QVBoxLayout(ligands);
  candidates_ = MakeList(ligands, kCandidates);
  // Each click toggles one row without a modifier key, as a tetrahedron needs four rows selected
  // together and an octahedron six.
  candidates_->setSelectionMode(QAbstractItemView::MultiSelection);
  candidates_->setItemDelegate(new TabStopDelegate(candidates_, {25, 50}));
  ligand_box->addWidget(candidates_);
  ligand_box->addWidget(MakeButton(ligands, kAdd, "OK"));
  upper->addWidget(ligands, 1);
  top->addLayout(upper);

  auto* coding = Group(kRestraintCodingGroupId, "Restraints coding", this);
  auto* coding_box = new QVBoxLayout(coding);
  restraints_ = MakeList(coding, kRestraints);
  QFont fixed(QStringLiteral("DejaVu Sans Mono"));
  fixed.setStyleHint(QFont::Monospace);
  restraints_->setFont(fixed);
  // A restraint line takes 24 characters up to the ideal distance and 14 for each of six ligands,
  // 24 + 84 = 108, so 112 shows it whole with four to spare. A change to the layout in
  // RestraintLine needs this width checked too.
  restraints_->setMinimumWidth(restraints_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 112);
  coding_box->addWidget(restraints_);
  auto* delete_row = new QHBoxLayout();
  delete_row->addStretch(1);
  delete_row->addWidget(MakeButton(coding, kDelete, "Delete"));
  delete_row->addStretch(1);
  coding_box->addLayout(delete_row);
  top->addWidget(coding);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // The only one of the three buttons captioned OK that commits and closes; the other two search
  // and add.
  auto* ok = MakeButton(this, kOkButton, "OK");
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  buttons->addStretch(1);
  top->addLayout(buttons);

  auto button = [this](int id) { return qobject_cast<QPushButton*>(FindDialogItem(this, id)); };
  connect(button(kSearch), &QPushButton::clicked, this, [this] { Search(); });
  connect(button(kAdd), &QPushButton::clicked, this, [this] { Add(); });
  connect(button(kDelete), &QPushButton::clicked, this, [this] { Delete(); });
  // Commits before accept(), so that whatever reacts to the accepted result already finds the new
  // restraint list.
  connect(ok, &QPushButton::clicked, this, [this] {
    CommitRestraintSetup();
    accept();
  });
  // Nothing has to be undone on Cancel: up to here the edits exist only in the working copy, which
  // the next opening overwrites.
  connect(button(kCancelButton), &QPushButton::clicked, this, &QDialog::reject);

  // Has to run before the lists are filled, since it loads both the working restraints and the
  // atoms of the phase.
  OpenRestraintSetup();
  ListRestraints();
  // setChecked() does not emit clicked, so this leaves ligand_count alone. The preselected button
  // has to agree with the 4 that OpenRestraintSetup stores.
  qobject_cast<QRadioButton*>(FindDialogItem(this, kTetrahedronId))->setChecked(true);
  const RestraintSetupState& s = g_restraint_setup;
  for (int i = 1; i <= s.phase_atom_count; ++i) AddListBoxString(this, kCentres, s.phase_atom_labels[U(i)].View());
  // No candidates exist until a search has run, which matches add_enabled being false after
  // opening.
  button(kAdd)->setEnabled(false);
  ShowDialogReal(this, kMinDistanceId, 1.5f, 1);
  ShowDialogReal(this, kMaxDistanceId, 1.8f, 1);
  ShowDialogReal(this, kIdealDistanceId, 1.62f, 2);
  // A weight of 10000 corresponds to a sigma of 0.01.
  ShowDialogReal(this, kRestraintWeightId, 10000.0f, 0);
  CenterWindow(this, parent);
}

// Rebuilds every line, which keeps row n - 1 equal to working restraint n, the relation Delete
// relies on.
void SetupRestraintsDialog::ListRestraints() {
  restraints_->clear();
  for (int n = 1; n <= g_restraint_setup.working_count; ++n) AddListBoxString(this, kRestraints, RestraintLine(n));
}

// Codes for which RestraintSetupMessage has no text, kSetupDone among them, show no box, so
// callers may pass a result on without testing it.
void SetupRestraintsDialog::Report(int result) {
  std::string caption, text;
  RestraintSetupMessage(result, caption, text);
  if (!text.empty()) ShowWarningBox(caption, text);
}

void SetupRestraintsDialog::Search() {
  const int row = centres_->currentRow();
  // A list can have a current row that is not selected, so both are tested before the row counts
  // as a choice.
  if (row < 0 || !centres_->item(row)->isSelected()) {
    Report(kSetupNoCentralAtom);
    return;
  }
  std::string problem;
  const float low = ReadNumberField(this, kMinDistanceId, "Min. distance", problem);
  const float high = ReadNumberField(this, kMaxDistanceId, "Max. distance", problem);
  // Returning here leaves the previous candidates on screen and in the state, still matching each
  // other.
  if (!problem.empty()) {
    ShowWarningBox("Setup restraints", problem);
    return;
  }
  candidates_->clear();
  const int result = SearchRestraintCandidates(row + 1, low, high);
  // Filled before the result is reported: when the search stops at its limit, the candidates found
  // so far are kept, listed and can be added.
  for (int n = 1; n <= g_restraint_setup.candidate_count; ++n) AddListBoxString(this, kCandidates, CandidateLine(n));
  Report(result);
  EnableDialogItems(this, kAdd, kAdd, g_restraint_setup.add_enabled ? 1 : 0);
}

// Passes the selected rows as 1-based candidate numbers to AddRestraint. When a value or the
// selection is refused, the candidates and their selection stay as they are, so the user can
// correct them and try again.
void SetupRestraintsDialog::Add() {
  std::vector<int> lines;
  for (QListWidgetItem* item : candidates_->selectedItems()) lines.push_back(candidates_->row(item) + 1);
  std::string problem;
  const float ideal = ReadNumberField(this, kIdealDistanceId, "Ideal distance", problem);
  const float weight = ReadNumberField(this, kRestraintWeightId, "1/sigma**2", problem);
  // Held to the ranges a run holds the CRES record to: its weight, then its distance.
  if (problem.empty()) problem = RecordRangeRefusal("CRES", {{"1/sigma**2", weight}, {"Ideal distance", ideal}});
  if (!problem.empty()) {
    ShowWarningBox("Setup restraints", problem);
    return;
  }
  const int result = AddRestraint(lines, ideal, weight);
  if (result != kSetupDone) {
    Report(result);
    return;
  }
  // AddRestraint appends at the end, so one new line keeps the list in step without a rebuild.
  AddListBoxString(this, kRestraints, RestraintLine(g_restraint_setup.working_count));
  // AddRestraint has emptied the candidates and cleared add_enabled; list and button follow, and
  // each further restraint needs a new search.
  candidates_->clear();
  EnableDialogItems(this, kAdd, kAdd, 0);
}

void SetupRestraintsDialog::Delete() {
  const int row = restraints_->currentRow();
  const bool selected = row >= 0 && restraints_->item(row)->isSelected();
  // With nothing selected it passes 0, which DeleteRestraint refuses with the code for a missing
  // selection.
  const int result = DeleteRestraint(selected ? row + 1 : 0);
  if (result != kSetupDone) {
    Report(result);
    return;
  }
  // Later restraints move up by one and the number is part of each line, so the whole list is
  // rebuilt.
  ListRestraints();
}

}  // namespace torval
