/*
 * Builds the dialogs that edit, add, delete and move or copy atoms in g_atom_list. Each takes its
 * starting atom number from a field of g_editor_requests when it is built and leaves the outcome
 * there: 1 when the change was made, 0 otherwise. The edit dialog also writes to the list while it
 * is open, because typing a coordinate can zero codewords in the table, so closing it without OK
 * has to put them back. The add dialog touches the list only once every typed value has been
 * accepted. The two range dialogs only read atom numbers and leave the work on the list to
 * DeleteAtoms and MoveCopyAtoms.
 */
#include "editors/phase/qt/atom_dialogs.h"

#include "import/phase_records.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editors/phase/atom_commands.h"
#include "editors/phase/atom_dialog_ids.h"
#include "editors/phase/phase_atoms.h"
#include "editors/phase/site_symmetry.h"
#include "project/site_integers.h"
#include "project/status_line.h"
#include "records/fixed_layout.h"
#include "workbench/dialog_items.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

// A negative i would wrap to a huge index, so callers must have bounded it before indexing a
// table.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Short names of the edit dialog's ids; the add dialog's are kAddAtomIdOffset higher.
constexpr int kLabel = kAtomLabelId, kType = kAtomTypeId, kX = kAtomXId, kCodewordX = kAtomCodewordXId;
constexpr int kBox = kAnisotropicBoxId, kBeta = kAtomBetaId, kCodewordBeta = kAtomCodewordBetaId;
// Indexed by parameter number 1..5 (x, y, z, occupancy, B); entry 0 only fills the place so that k
// can be used unshifted.
constexpr std::array<int, 6> kParamDecimals{0, 6, 6, 6, 5, 3};
constexpr int kBetaDecimals = 5;
constexpr int kCodewordDecimals = 2;
// Counted from 0, while the same values sit at 6..11 in the parameter arrays: b11 is params[6],
// b23 is params[11].
constexpr std::array<const char*, 6> kBetaLabels{"b11", "b22", "b33", "b12", "b13", "b23"};

// The labels of parameter k (1..11) and of its codeword field.
std::string ParamLabel(int k, bool add) {
  // The add dialog heads the occupancy column "g", so a refusal there has to name the field the
  // same way.
  if (k == 4 && add) return "g";
  return AtomValueLabel(k, false);
}
std::string CodewordLabel(int k, bool add) { return ParamLabel(k, add) + " codeword"; }

// The message refusing the first typed value that its atom record cannot hold whole (the
// values of `before` stand as they were); empty when all can be written.
std::string RecordsRefusal(const AtomNumbers& typed, const AtomNumbers* before, bool add) {
  // Number 0 stands for the atom type, which has no codeword, so it is answered before the
  // codeword flag is looked at.
  return AtomRecordsRefusal(typed, before, [add](int k, bool codeword) {
    if (k == 0) return AtomValueLabel(0, false);
    return codeword ? CodewordLabel(k, add) : ParamLabel(k, add);
  });
}

QLabel* Header(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void TraceLine(const char* name, float a, float b, float c) {
  // The name gets five columns, which "Codew" and "Coord" fill exactly; each value takes ten
  // columns with five decimals.
  static const Layout layout("(A5,3F10.5)");
  LogStatus(FormatFields(layout, {name, a, b, c}));
}

}  // namespace

AtomDialogBase::AtomDialogBase(QWidget* parent, int base_id, bool add) : QDialog(parent) {
  // Set before any field is made, since the ids of all fields in both dialogs are built from it.
  // The edit dialog has offset 0, which is why its own code can use kX and the others without Id.
  offset_ = add ? kAddAtomIdOffset : 0;
  setObjectName(QStringLiteral("dialog_%1").arg(base_id));
  setWindowTitle(add ? QStringLiteral("Add atomic parameters and codewords")
                     : QStringLiteral("Edit atomic parameters and codewords"));
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout();
  head->addWidget(new QLabel(QStringLiteral("Label"), this));
  head->addWidget(MakeEdit(this, Id(kLabel), 6));
  head->addWidget(new QLabel(QStringLiteral("Type"), this));
  head->addWidget(MakeEdit(this, Id(kType), 4));
  head->addStretch(1);
  top->addLayout(head);

  auto* grid = new QGridLayout();
  const char* names[] = {"x", "y", "z", add ? "g" : "SOF", "B"};
  // Ids run on from kX and kCodewordX in column order, so x is kX and B is kX + 4. The reading
  // loops rely on this order.
  for (int k = 0; k < 5; ++k) {
    QLabel* header = Header(names[k], this);
    // The edit dialog heads the occupancy "SOF", the add dialog "g": the tip names it alike.
    if (k == 3) header->setToolTip(QStringLiteral("Occupancy"));
    grid->addWidget(header, 0, k + 1);
    grid->addWidget(MakeEdit(this, Id(kX + k), 9), 1, k + 1);
    grid->addWidget(MakeEdit(this, Id(kCodewordX + k), 9), 2, k + 1);
  }
  grid->addWidget(new QLabel(QStringLiteral("Parameter"), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Codeword"), this), 2, 0);
  box_ = new QCheckBox(QStringLiteral("Anisotropic"), this);
  box_->setObjectName(DialogItemName(Id(kBox)));
  grid->addWidget(box_, 3, 0, 1, 3);
  for (int k = 0; k < 6; ++k) {
    grid->addWidget(Header(kBetaLabels[U(k)], this), 4, k + 1);
    grid->addWidget(MakeEdit(this, Id(kBeta + k), 9), 5, k + 1);
    grid->addWidget(MakeEdit(this, Id(kCodewordBeta + k), 9), 6, k + 1);
  }
  grid->addWidget(new QLabel(QStringLiteral("Parameter"), this), 5, 0);
  grid->addWidget(new QLabel(QStringLiteral("Codeword"), this), 6, 0);
  top->addLayout(grid);
  // toggled also fires when the program changes the box, not only on a click, so SetAnisotropic is
  // entered from both sides.
  connect(box_, &QCheckBox::toggled, this, [this](bool on) { SetAnisotropic(on); });
  CenterWindow(this, parent);
}

// Switching off overwrites the six betas and their codewords with 0; switching on again only
// enables the fields and does not bring the old values back.
void AtomDialogBase::SetAnisotropic(bool on) {
  anisotropic_ = on;
  if (!on) {
    for (int k = 0; k < 6; ++k) {
      ShowDialogReal(this, Id(kBeta + k), 0.0f, kBetaDecimals);
      ShowDialogReal(this, Id(kCodewordBeta + k), 0.0f, kCodewordDecimals);
    }
  }
  // One call covers both rows, from the first beta to the last beta codeword, so nothing that
  // should stay enabled may have an id in between.
  EnableDialogItems(this, Id(kBeta), Id(kCodewordBeta + 5), on ? 1 : 0);
  // The test ends the mutual calls: setChecked fires toggled, which enters this method once more,
  // and by then the box already agrees with `on`.
  if (box_->isChecked() != on) box_->setChecked(on);
}

bool AtomDialogBase::TakeLabel(const char* caption, LabelText& label) {
  // Only the first four characters count: "Fe12,a" is checked and stored as "Fe12", so a comma
  // further on is cut rather than refused.
  const std::string text = RawDialogText(this, Id(kLabel)).substr(0, 4);
  if (!AtomLabelAcceptable(text)) {
    ShowWarningBox(caption, "An atom label may not hold a comma or a control character");
    return false;
  }
  // Reached only for an acceptable label; after a refusal the caller's label is untouched and the
  // dialog stays open.
  label.AssignCut(text);
  return true;
}

// ---------------------------------------------------------------------------------------

EditAtomDialog::EditAtomDialog(QWidget* parent) : AtomDialogBase(parent, 2320, false) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = MakeButton(this, kOkButton, "OK");
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  // The cast relies on the base constructor having installed a QVBoxLayout as the dialog's layout.
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCancelButton)), &QPushButton::clicked, this, &QDialog::reject);

  atom_ = g_editor_requests.edit_atom;
  // A request outside 1..kMaxAtoms falls back to the first atom, so atom_ can index the tables
  // from here on.
  if (atom_ < 1 || atom_ > kMaxAtoms) atom_ = 1;
  const auto& params = g_atom_list.params[U(atom_)];
  // A reference into the list, not a copy: it sees what AnalyseCoordinates changes below.
  auto& codewords = g_atom_list.params_cw[U(atom_)];
  // Saved before the coordinate fields get their listeners, because the first analysis may already
  // zero these codewords in the list.
  for (int k = 1; k <= 3; ++k) saved_[U(k)] = codewords[U(k)];
  shown_ = {g_atom_list.atom_type[U(atom_)], params, codewords};
  for (int k = 0; k < 3; ++k) {
    auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(this, kX + k));
    // Connected before the fields are filled, so showing x, y and z already runs the analysis, at
    // first with coordinates not yet filled in. The run after z sees the whole site.
    connect(edit, &QLineEdit::textChanged, this, [this] { AnalyseCoordinates(); });
    edit->installEventFilter(this);
  }
  SetDialogText(this, kLabel, g_atom_list.label[U(atom_)].View());
  ShowDialogReal(this, kType, static_cast<float>(g_atom_list.atom_type[U(atom_)]), 0);
  for (int k = 1; k <= 5; ++k) kept_.Show(this, kX + k - 1, params[U(k)]);
  // Must follow the coordinates: a codeword the analysis has just held is then shown as the 0 now
  // in the list, not as its saved value.
  for (int k = 1; k <= 5; ++k) kept_.Show(this, kCodewordX + k - 1, codewords[U(k)]);
  if (g_project_files.debug_mode != 0) TraceLine("Codew", codewords[1], codewords[2], codewords[3]);
  bool any = false;
  for (int k = 6; k <= 11; ++k) {
    kept_.Show(this, kBeta + k - 6, params[U(k)]);
    kept_.Show(this, kCodewordBeta + k - 6, codewords[U(k)]);
    // One beta or beta codeword other than 0 is enough to open the atom as anisotropic.
    any = any || params[U(k)] != 0.0f || codewords[U(k)] != 0.0f;
  }
  anisotropic_ = any;
  box_->setChecked(any);
  // Needed beside setChecked, which fires nothing when the box is already unchecked; without this
  // call the fields of an isotropic atom would stay enabled.
  EnableDialogItems(this, kBeta, kCodewordBeta + 5, any ? 1 : 0);
}

bool EditAtomDialog::eventFilter(QObject* watched, QEvent* event) {
  // Entering or leaving a coordinate field repeats the analysis even when its text did not change.
  // The event is then passed on, so the field still handles its focus as usual.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) AnalyseCoordinates();
  return QDialog::eventFilter(watched, event);
}

// Asks FindSpecialPositionCodewords how the typed site restricts x, y and z, then closes the
// codeword fields that may not be set independently. Held codewords are zeroed in the atom list as
// well as on screen, and done() undoes this if the dialog is not accepted.
void EditAtomDialog::AnalyseCoordinates() {
  // Slot 0 is filler; the coordinates sit at 1..3 to match the flags and the codeword table.
  Reals1<3> site{0.0f, GetDialogReal(this, kX, 0.0f), GetDialogReal(this, kX + 1, 0.0f), GetDialogReal(this, kX + 2, 0.0f)};
  if (g_project_files.debug_mode != 0) TraceLine("Coord", site[1], site[2], site[3]);
  Ints1<4> flags{};
  FindSpecialPositionCodewords(site, flags);
  auto tied = [](int flag) { return flag != kCoordinateFree && flag != kCoordinateFixed; };
  // Of coordinates tied to each other, the first stays open and the later ones are held. With x
  // and y tied and z free, x stays open, y is held and z stays open. With only y and z tied, y
  // stays open and z is held. A fixed coordinate is held wherever it stands.
  const std::array<bool, 4> held{false, flags[1] == kCoordinateFixed,
                                 flags[2] == kCoordinateFixed || (tied(flags[2]) && tied(flags[1])),
                                 flags[3] != kCoordinateFree};
  auto& codewords = g_atom_list.params_cw[U(atom_)];
  for (int k = 1; k <= 3; ++k) {
    const int id = kCodewordX + k - 1;
    if (held[U(k)]) {
      codewords[U(k)] = 0.0f;
      ShowDialogReal(this, id, 0.0f, kCodewordDecimals);
    } else if (held_[U(k)]) {
      // Released: the codeword it had when the dialog opened. A codeword typed into a field
      // that stays free is kept.
      codewords[U(k)] = saved_[U(k)];
      kept_.Show(this, id, saved_[U(k)]);
    }
    EnableDialogItems(this, id, id, held[U(k)] ? 0 : 1);
    // Remembered so that the saved codeword comes back only on the change from held to free, not
    // on each later keystroke, which would overwrite a codeword typed meanwhile.
    held_[U(k)] = held[U(k)];
  }
}

// Reads and checks everything before the first write to the list, so a refusal leaves the dialog
// open and the stored atom's label, type and parameters as they were.
void EditAtomDialog::Accept() {
  LabelText label;
  if (!TakeLabel("Edit atom", label)) return;
  // Every number first: a field refused is named and nothing is stored.
  std::string problem;
  const int type = ReadWholeField(this, kType, "Type", problem, AtomValuePlace(0, false));
  Reals1<kAtomParams> params{};
  Reals1<kAtomParams> codewords{};
  for (int k = 1; k <= 11; ++k) {
    // Parameters 1..5 and 6..11 lie in two id ranges: k = 3 gives kX + 2, k = 7 gives kBeta + 1.
    const int value_id = k <= 5 ? kX + k - 1 : kBeta + k - 6;
    const int codeword_id = k <= 5 ? kCodewordX + k - 1 : kCodewordBeta + k - 6;
    params[U(k)] = kept_.Read(this, value_id, ParamLabel(k, false), problem, AtomValuePlace(k, false));
    codewords[U(k)] = kept_.Read(this, codeword_id, CodewordLabel(k, false), problem, AtomValuePlace(k, true));
  }
  const AtomNumbers typed{DialogAtomType(static_cast<float>(type)), params, codewords};
  if (problem.empty()) problem = RecordsRefusal(typed, &shown_, false);
  // A type typed anew is held to what a run takes; one kept as shown is the project's.
  if (problem.empty() && type != shown_.type) problem = AtomTypeRefusal(label.Trimmed(), type);
  if (!problem.empty()) {
    ShowWarningBox("Edit atom", problem);
    return;
  }
  g_atom_list.label[U(atom_)] = label;
  g_atom_list.atom_type[U(atom_)] = typed.type;
  g_atom_list.params[U(atom_)] = params;
  g_atom_list.params_cw[U(atom_)] = codewords;
  // Comes after the atom's values are stored, since the call is given only the atom number.
  StoreSiteIntegers(atom_);
  // Must precede accept(), which ends in done(): without it, done() would put the old codewords
  // back and report a cancel.
  accepted_ = true;
  g_editor_requests.edit_atom = 1;
  accept();
}

// Qt brings OK, Cancel, Escape and the window's close button through here, so this is the one
// place that undoes the codewords zeroed during typing. The site integers are then set again to
// match.
void EditAtomDialog::done(int result) {
  if (!accepted_) {
    g_editor_requests.edit_atom = 0;
    for (int k = 1; k <= 3; ++k) g_atom_list.params_cw[U(atom_)][U(k)] = saved_[U(k)];
    StoreSiteIntegers(atom_);
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------

AddAtomDialog::AddAtomDialog(QWidget* parent) : AtomDialogBase(parent, 2490, true) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* add = MakeButton(this, kAtomAddButtonId, "Add");
  add->setDefault(true);
  auto* insert = MakeButton(this, kAtomInsertButtonId, "Insert");
  buttons->addWidget(add);
  buttons->addWidget(insert);
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { Store(false); });
  connect(insert, &QPushButton::clicked, this, [this] { Store(true); });
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCancelButton)), &QPushButton::clicked, this, &QDialog::reject);
  for (int k = 1; k <= 5; ++k) {
    ShowDialogReal(this, Id(kX + k - 1), 0.0f, kParamDecimals[U(k)]);
    ShowDialogReal(this, Id(kCodewordX + k - 1), 0.0f, kCodewordDecimals);
  }
  ShowDialogReal(this, Id(kType), 0.0f, 0);
  // The box starts unchecked and so fires no signal; this call puts the zeros into the beta fields
  // and disables them.
  SetAnisotropic(false);
  // Insert needs an atom to insert at. The request is tested and copied to add_request_ before it
  // is reset, as the field then carries the dialog's outcome.
  insert->setEnabled(g_editor_requests.add_atom >= 1);
  // Anything below -1 becomes -1, while 3 stays 3.
  g_editor_requests.add_atom = std::max(g_editor_requests.add_atom, -1);
  add_request_ = g_editor_requests.add_atom;
  g_editor_requests.add_atom = 0;  // Cancel
}

// Add and Insert share this path and differ only in the place: Add goes behind the phase's last
// atom, Insert to the requested number.
void AddAtomDialog::Store(bool insert) {
  LabelText label;
  if (!TakeLabel("Add atom", label)) return;
  // Every number first: a field refused is named and nothing is stored.
  std::string problem;
  const int type = ReadWholeField(this, Id(kType), "Type", problem, AtomValuePlace(0, false));
  Reals1<kAtomParams> params{};
  Reals1<kAtomParams> codewords{};
  for (int k = 1; k <= 11; ++k) {
    // With the box unchecked the betas are not read and keep the 0 from their initialisation.
    if (k >= 6 && !anisotropic_) continue;
    const int value_id = Id(k <= 5 ? kX + k - 1 : kBeta + k - 6);
    const int codeword_id = Id(k <= 5 ? kCodewordX + k - 1 : kCodewordBeta + k - 6);
    params[U(k)] = ReadNumberField(this, value_id, ParamLabel(k, true), problem, AtomValuePlace(k, false));
    codewords[U(k)] = ReadNumberField(this, codeword_id, CodewordLabel(k, true), problem, AtomValuePlace(k, true));
  }
  // A new atom has no earlier values, so with nullptr no value is excused as unchanged.
  if (problem.empty()) problem = RecordsRefusal({DialogAtomType(static_cast<float>(type)), params, codewords}, nullptr, true);
  // A blank label is named "X" here because that is what gets stored below.
  if (problem.empty()) problem = AtomTypeRefusal(label.IsBlank() ? "X" : label.Trimmed(), type);
  if (!problem.empty()) {
    ShowWarningBox("Add atom", problem);
    return;
  }
  const int phase = g_editor_requests.current_phase;
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase, first, count)) return;
  if (insert && add_request_ < 1) return;
  // With a phase starting at atom 4 and holding 3 atoms, Add uses place 7.
  const int at = insert ? add_request_ : first + count;
  // The place is opened before anything is written to it. If that fails, the dialog closes as
  // cancelled, with add_atom still 0.
  if (OpenAtomPlace(phase, at) != kAtomsDone) {
    ShowWarningBox("Add atom", "The atom list is full: it holds 500 atoms");
    reject();
    return;
  }
  if (label.IsBlank()) label.Assign("X");
  g_atom_list.label[U(at)] = label;
  g_atom_list.atom_type[U(at)] = DialogAtomType(static_cast<float>(type));
  g_atom_list.params[U(at)] = params;
  g_atom_list.params_cw[U(at)] = codewords;
  StoreSiteIntegers(at);
  // Replaces the 0 set by the constructor, so the caller can tell a stored atom from a cancel.
  g_editor_requests.add_atom = 1;
  accept();
}

// ---------------------------------------------------------------------------------------

namespace {

// A group box around a range: first field, "through", last field (and "to position" and a third
// field when `destination_id` is not 0).
void RangeFields(QDialog* dialog, int group_id, const char* title, int first_id, int last_id, int destination_id) {
  auto* group = new QGroupBox(QString::fromLatin1(title), dialog);
  group->setObjectName(DialogItemName(group_id));
  auto* row = new QHBoxLayout(group);
  row->addWidget(MakeEdit(group, first_id, 4));
  row->addWidget(new QLabel(QStringLiteral("through"), group));
  row->addWidget(MakeEdit(group, last_id, 4));
  if (destination_id != 0) {
    row->addWidget(new QLabel(QStringLiteral("to position"), group));
    row->addWidget(MakeEdit(group, destination_id, 4));
  }
  // Needs a QVBoxLayout already installed on the dialog, so callers create it before calling this.
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(group);
}

}  // namespace

DeleteAtomsDialog::DeleteAtomsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_2360"));
  setWindowTitle(QStringLiteral("Delete atom(s)"));
  CenterWindow(this, parent);
  // Constructed with the dialog as parent, the layout installs itself and is owned by it, so no
  // pointer is kept.
  new QVBoxLayout(this);
  RangeFields(this, kDeleteRangeGroupId, "Delete atom(s)", kDeleteFirstId, kDeleteLastId, 0);
  const int request = g_editor_requests.delete_atoms;
  // Both ends start at the requested atom: a request of 5 shows 5 through 5, which deletes that
  // one atom if left alone.
  ShowDialogReal(this, kDeleteFirstId, static_cast<float>(request), 0);
  ShowDialogReal(this, kDeleteLastId, static_cast<float>(request), 0);
  // Cleared once shown, so Cancel or a refused range leaves 0.
  g_editor_requests.delete_atoms = 0;
  auto* buttons = new QHBoxLayout();
  auto* ok = MakeButton(this, kOkButton, "OK");
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCancelButton)), &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, [this] {
    std::string problem;
    const int first = ReadWholeField(this, kDeleteFirstId, "First atom", problem);
    const int last = ReadWholeField(this, kDeleteLastId, "Last atom", problem);
    // Only a number that cannot be read keeps the dialog open; an invalid range is reported and
    // the dialog then closes.
    if (!problem.empty()) {
      ShowWarningBox("Delete atom(s)", problem);
      return;
    }
    const int result = torval::DeleteAtoms(g_editor_requests.current_phase, first, last);
    if (result == kAtomsDone) {
      g_editor_requests.delete_atoms = 1;
    } else {
      ShowWarningBox("Delete atom(s)", "Invalid delete range");
    }
    accept();
  });
}

MoveCopyAtomsDialog::MoveCopyAtomsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_2365"));
  setWindowTitle(QStringLiteral("Move / copy atom(s)"));
  CenterWindow(this, parent);
  new QVBoxLayout(this);
  RangeFields(this, kMoveRangeGroupId, "Move / copy atom(s)", kMoveFirstId, kMoveLastId, kMoveDestinationId);
  const int request = g_editor_requests.move_atoms;
  ShowDialogReal(this, kMoveFirstId, static_cast<float>(request), 0);
  ShowDialogReal(this, kMoveLastId, static_cast<float>(request), 0);
  // The destination has no sensible default, so it starts at 0 and has to be typed.
  ShowDialogReal(this, kMoveDestinationId, 0.0f, 0);
  g_editor_requests.move_atoms = 0;
  auto* buttons = new QHBoxLayout();
  auto* move = MakeButton(this, kMoveButtonId, "Move");
  move->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(move);
  buttons->addWidget(MakeButton(this, kCopyButtonId, "Copy"));
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  connect(move, &QPushButton::clicked, this, [this] { Apply(false); });
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCopyButtonId)), &QPushButton::clicked, this, [this] { Apply(true); });
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCancelButton)), &QPushButton::clicked, this, &QDialog::reject);
}

// Serves both buttons; the three numbers are read together and a problem in one of them stops the
// action before the list is touched.
void MoveCopyAtomsDialog::Apply(bool copy) {
  std::string problem;
  const int first = ReadWholeField(this, kMoveFirstId, "First atom", problem);
  const int last = ReadWholeField(this, kMoveLastId, "Last atom", problem);
  const int destination = ReadWholeField(this, kMoveDestinationId, "To position", problem);
  if (!problem.empty()) {
    ShowWarningBox("Move/copy atom(s)", problem);
    return;
  }
  const int result = MoveCopyAtoms(g_editor_requests.current_phase, first, last, destination, copy);
  if (result == kAtomsDone) {
    g_editor_requests.move_atoms = 1;
  } else if (result == kAtomsListFull) {
    ShowWarningBox("Move/copy atom(s)", "The copy would take the atom list beyond 500 atoms");
  } else {
    ShowWarningBox("Move/copy atom(s)", "Invalid move/copy range");
  }
  // Closes with the accepted code even after a failed move or copy; only move_atoms, 1 or still 0,
  // tells whether the list changed.
  accept();
}

}  // namespace torval
