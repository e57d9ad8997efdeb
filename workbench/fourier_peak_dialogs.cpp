/*
 * Lets the user pick one peak from a list and turn it into an atom, using two modal dialogs whose
 * controls are addressed by number. AddFourierPeakAtom drives the sequence: the peaks are read
 * first, because the chooser fills its list from the shared g_fourier_peak_list, and the chosen
 * number then goes to AddAtomsFromPeaks with EditFourierPeakAtom as its callback. The editor works
 * on a copy of the atom and hands it back only after the fields have been read and checked. The
 * list and its headings take their geometry from one column computation, which keeps them aligned.
 */
#include "workbench/fourier_peak_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/dialog_button_ids.h"
#include "fourier/peak_dialog_ids.h"
#include "fourier/peak_dialogs.h"
#include "import/phase_records.h"
#include "project/project.h"
#include "workbench/dialog_items.h"
#include "workbench/main_window.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

// Both flags follow is_default because a push button inside a QDialog is auto-default unless told
// otherwise; a focused Cancel would then become the button that Enter presses.
QPushButton* AddButton(QDialog& dialog, QLayout* layout, int id, const char* text, bool is_default) {
  auto* button = new QPushButton(text, &dialog);
  button->setObjectName(DialogItemName(id));
  button->setDefault(is_default);
  button->setAutoDefault(is_default);
  layout->addWidget(button);
  return button;
}

// The columns of the peak list in pixels from an item's left edge: number, label, x, y, z.
// The number and the coordinates stand right-aligned in their columns, the label left-aligned;
// the headings 101 to 105 stand over their columns with the same alignment.
struct PeakColumns {
  // Left edges are relative to the item, so a painter adds the item's own left edge; total also
  // counts the gaps between and around the columns.
  std::array<int, 5> left{};
  std::array<int, 5> width{};
  int total = 0;
};

// Measures sample texts in the given font, so the columns grow with it. With a gap of 8 and widths
// of 32, 40 and three times 60 pixels, the left edges are 4, 44, 92, 160 and 228 and the total is
// 296: half a gap stands before the first column and after the last.
PeakColumns ComputePeakColumns(const QFontMetrics& metrics) {
  const int gap = metrics.horizontalAdvance(QStringLiteral("  "));
  const int widths[5] = {metrics.horizontalAdvance(QStringLiteral("9999")),
                         metrics.horizontalAdvance(QStringLiteral("WWWW")),
                         metrics.horizontalAdvance(QStringLiteral("-00.00000")),
                         metrics.horizontalAdvance(QStringLiteral("-00.00000")),
                         metrics.horizontalAdvance(QStringLiteral("-00.00000"))};
  PeakColumns c;
  int x = gap / 2;
  for (std::size_t k = 0; k < 5; ++k) {
    c.left[k] = x;
    c.width[k] = widths[k];
    x += widths[k] + gap;
  }
  c.total = x;
  return c;
}

Qt::Alignment PeakColumnAlignment(std::size_t column) {
  return (column == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// Draws a peak line's tab-separated pieces, blanks trimmed, in their columns.
class PeakLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The style first draws the item with its text emptied, which gives the background and the
  // selection mark; the pieces are then drawn over it. Without the clearing, the raw tabbed line
  // would show underneath.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString text = plain.text;
    plain.text.clear();
    QStyle* style = plain.widget != nullptr ? plain.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    painter->save();
    painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                           : option.palette.text().color());
    const PeakColumns columns = ComputePeakColumns(QFontMetrics(option.font));
    const QStringList pieces = text.split(QLatin1Char('\t'));
    // An empty piece still takes up its column, since the split keeps empty parts. Pieces after
    // the fifth are not drawn, and a shorter line leaves its last columns blank.
    for (qsizetype k = 0; k < pieces.size() && k < 5; ++k) {
      const std::size_t c = static_cast<std::size_t>(k);
      const QRect box(option.rect.left() + columns.left[c], option.rect.top(), columns.width[c], option.rect.height());
      painter->drawText(box, PeakColumnAlignment(c) | Qt::TextSingleLine, pieces[k].trimmed());
    }
    painter->restore();
  }

  // The height comes from the base class, but its width would be measured from the raw tabbed
  // text, so the width is replaced by that of the columns.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(ComputePeakColumns(QFontMetrics(option.font)).total);
    return size;
  }
};

// The object name is what ties the field to its id: the callers drop the returned pointer and
// later read and fill the field through the dialog and the id alone.
QLineEdit* AddField(QDialog& dialog, QGridLayout* grid, int id, int row, int column) {
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(DialogItemName(id));
  grid->addWidget(field, row, column);
  return field;
}

}  // namespace

// Returns the choice and also leaves it in g_fourier_peak_list.chosen_peak. The list must have
// been filled before the call; with a peak_count of 0 the dialog shows no lines and OK only warns.
int ChooseFourierPeak() {
  QDialog dialog;
  dialog.setObjectName("id_695");
  dialog.setWindowTitle("Fourier peaks");
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(DialogItemName(kPeakListId));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setItemDelegate(new PeakLineDelegate(list));
  // The list is as wide as its columns: every value shows without a horizontal scroll bar.
  const PeakColumns columns = ComputePeakColumns(list->fontMetrics());
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The vertical bar is always shown, so its width can be counted here whether or not the peaks
  // fill the list; otherwise the bar could cover the z column.
  list->setMinimumWidth(columns.total + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width());
  list->setMinimumHeight(list->fontMetrics().height() * 10);
  // The headings stand over the columns of the list's lines.
  auto* heads = new QWidget(&dialog);
  const char* head_texts[] = {"No.", "peak", "x", "y", "z"};
  int head_height = 0;
  // The headings are placed by hand rather than by a layout. The frame width is added because the
  // list's items begin inside its frame, while the heading strip has none.
  for (std::size_t k = 0; k < 5; ++k) {
    auto* head = new QLabel(head_texts[k], heads);
    head->setObjectName(DialogItemName(kPeakFirstHeadingId + static_cast<int>(k)));
    head->setAlignment(PeakColumnAlignment(k));
    head_height = std::max(head_height, head->sizeHint().height());
    head->setGeometry(list->frameWidth() + columns.left[k], 0, columns.width[k], head->sizeHint().height());
  }
  heads->setFixedHeight(head_height);
  heads->setMinimumWidth(list->minimumWidth());
  layout->addWidget(heads);
  layout->addWidget(list);
  // Lines must be added in peak order, because the choice is worked out from the row: peaks count
  // from 1 and rows from 0.
  for (int k = 1; k <= g_fourier_peak_list.peak_count; ++k) {
    AddListBoxString(&dialog, kPeakListId, FormatPeakListLine(k));
  }
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = AddButton(dialog, buttons, kOkButton, "OK", true);
  QPushButton* cancel = AddButton(dialog, buttons, kCancelButton, "Cancel", false);
  layout->addLayout(buttons);

  // Starts at 0 so that closing the dialog by its title bar or Escape counts as a cancel too.
  int chosen = 0;
  // Shared by OK and a double click. The first row, 0, gives peak 1; with nothing selected the
  // user is warned and the dialog stays open.
  const auto choose = [&dialog, list, &chosen] {
    if (list->selectedItems().isEmpty()) {
      ShowWarningBox("Select peak", "Select a peak first");
      return;
    }
    chosen = list->row(list->selectedItems().front()) + 1;
    dialog.done(1);
  };
  QObject::connect(ok, &QPushButton::clicked, &dialog, choose);
  // Capturing choose and chosen by reference is sound here because the dialog runs modally inside
  // this function, while both locals are alive.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&choose](QListWidgetItem*) { choose(); });
  // Cancel ends with the same result code as a choice, so only the value of chosen tells the two
  // apart.
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog, &chosen] {
    chosen = 0;
    dialog.done(1);
  });
  CenterWindow(&dialog, g_window_handles.frame);
  RunModalDialog(dialog);
  g_fourier_peak_list.chosen_peak = chosen;
  return chosen;
}

// Fills the fields, runs the dialog and returns whether Add went through. On a cancel or a close
// the caller's atom keeps the values it came with.
bool EditFourierPeakAtom(PeakAtom& atom) {
  // The records of the working copy that do not read are told first: the new atom's write keeps
  // them as they stand.
  const std::string unread = PhaseRecordsUnreadKeptNotice();
  if (!unread.empty()) ShowWarningBox("Add Fourier peaks to atom list", unread);
  QDialog dialog;
  dialog.setObjectName("id_2720");
  dialog.setWindowTitle("Add Fourier peaks to atom list");
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Label", &dialog), 0, 0);
  AddField(dialog, grid, kPeakAtomLabelId, 0, 1);
  grid->addWidget(new QLabel("Type", &dialog), 0, 2);
  AddField(dialog, grid, kPeakAtomTypeId, 0, 3);
  const char* heads[] = {"x", "y", "z", "g", "B"};
  for (int c = 0; c < 5; ++c) {
    auto* head = new QLabel(heads[c], &dialog);
    // The phase editor's Edit atom dialog heads the same column "SOF".
    if (c == 3) head->setToolTip("Occupancy");
    grid->addWidget(head, 1, c + 1);
  }
  grid->addWidget(new QLabel("Parameter", &dialog), 2, 0);
  grid->addWidget(new QLabel("Codeword", &dialog), 3, 0);
  // The five parameters take the first ids and their codewords the next five: for g, c is 3, so
  // its parameter is at offset 3 and its codeword at offset 8.
  for (int c = 0; c < 5; ++c) {
    AddField(dialog, grid, kPeakAtomFirstParamId + c, 2, c + 1);
    AddField(dialog, grid, kPeakAtomFirstParamId + 5 + c, 3, c + 1);
  }
  // The switch of the six betas, named as in the atom dialogs of the phase editor.
  auto* aniso = new QCheckBox("Anisotropic", &dialog);
  aniso->setObjectName(DialogItemName(kPeakAtomAnisotropicId));
  grid->addWidget(aniso, 4, 0, 1, 3);
  const char* aniso_heads[] = {"b11", "b22", "b33", "b12", "b13", "b23"};
  for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(aniso_heads[c], &dialog), 5, c + 1);
  grid->addWidget(new QLabel("Parameter", &dialog), 6, 0);
  grid->addWidget(new QLabel("Codeword", &dialog), 7, 0);
  // The same scheme with six: b12 has its parameter at offset 3 and its codeword at offset 9.
  for (int c = 0; c < 6; ++c) {
    AddField(dialog, grid, kPeakAtomFirstBetaId + c, 6, c + 1);
    AddField(dialog, grid, kPeakAtomFirstBetaId + 6 + c, 7, c + 1);
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  QPushButton* add = AddButton(dialog, buttons, kOkButton, "Add", true);
  QPushButton* cancel = AddButton(dialog, buttons, kCancelButton, "Cancel", false);
  layout->addLayout(buttons);

  SetDialogText(&dialog, kPeakAtomLabelId, atom.label.View());
  // The type, the codewords and the betas start from fixed values, not from what the atom holds;
  // only the label and params 1 to 5 are taken from it. The array is used from index 1, so field
  // offset 0 belongs to params[1].
  SetDialogReal(&dialog, kPeakAtomTypeId, 1.0f, 0);
  for (int c = 0; c < 3; ++c) SetDialogReal(&dialog, kPeakAtomFirstParamId + c, atom.params[c + 1], 6);
  SetDialogReal(&dialog, kPeakAtomFirstParamId + 3, atom.params[4], 5);
  SetDialogReal(&dialog, kPeakAtomFirstParamId + 4, atom.params[5], 3);
  for (int c = 0; c < 5; ++c) SetDialogReal(&dialog, kPeakAtomFirstParamId + 5 + c, 0.0f, 2);
  for (int c = 0; c < 6; ++c) {
    SetDialogReal(&dialog, kPeakAtomFirstBetaId + c, 0.0f, 5);
    SetDialogReal(&dialog, kPeakAtomFirstBetaId + 6 + c, 0.0f, 2);
  }
  // Done by hand because toggled is not emitted for the state the box starts in; the betas would
  // otherwise be open to typing while the box is off.
  EnableDialogItems(&dialog, kPeakAtomFirstBetaId, kPeakAtomLastBetaId, 0);
  // Switching off writes zeros over the betas, so typed values are lost and do not come back when
  // the box is switched on again.
  QObject::connect(aniso, &QCheckBox::toggled, &dialog, [&dialog](bool on) {
    if (!on) {
      for (int id = kPeakAtomFirstBetaId; id <= kPeakAtomLastBetaId; ++id) SetDialogReal(&dialog, id, 0.0f, 0);
    }
    EnableDialogItems(&dialog, kPeakAtomFirstBetaId, kPeakAtomLastBetaId, on ? 1 : 0);
  });

  bool added = false;
  QObject::connect(add, &QPushButton::clicked, &dialog, [&dialog, &atom, &added, aniso] {
    // Reading into a copy means that a rejected entry leaves the caller's atom untouched, however
    // many fields had already been read.
    PeakAtom edited = atom;
    GetDialogText(&dialog, kPeakAtomLabelId, edited.label, 4);
    // A label left blank is replaced rather than refused.
    if (edited.label.IsBlank()) edited.label.Assign("X");
    // Every number as typed, or the first that does not read named, the dialog left open.
    std::string problem;
    edited.atom_type =
        ReadWholeField(&dialog, kPeakAtomTypeId, PeakAtomLabel(0, false), problem, AtomValuePlace(0, false));
    for (int c = 0; c < 5; ++c) {
      edited.params[c + 1] = ReadNumberField(&dialog, kPeakAtomFirstParamId + c, PeakAtomLabel(c + 1, false), problem,
                                             AtomValuePlace(c + 1, false));
      edited.params_cw[c + 1] = ReadNumberField(&dialog, kPeakAtomFirstParamId + 5 + c, PeakAtomLabel(c + 1, true),
                                                problem, AtomValuePlace(c + 1, true));
    }
    // The betas follow B in the same arrays: b11 is at index 6 and b23 at index 11. With the box
    // off, zeros are stored without reading the fields.
    const bool on = aniso->isChecked();
    for (int c = 0; c < 6; ++c) {
      edited.params[6 + c] = on ? ReadNumberField(&dialog, kPeakAtomFirstBetaId + c, PeakAtomLabel(6 + c, false),
                                                  problem, AtomValuePlace(6 + c, false))
                                : 0.0f;
      edited.params_cw[6 + c] = on ? ReadNumberField(&dialog, kPeakAtomFirstBetaId + 6 + c, PeakAtomLabel(6 + c, true),
                                                     problem, AtomValuePlace(6 + c, true))
                                   : 0.0f;
    }
    // The check of the atom as a whole runs only when the fields have read, so that it never
    // judges values from a failed reading or replaces the message about it.
    if (problem.empty()) problem = CheckPeakAtom(edited);
    if (!problem.empty()) {
      ShowWarningBox("Add Fourier peaks to atom list", problem);
      return;
    }
    // The copy is handed over before the dialog closes, and added is the only sign of success,
    // since Cancel closes with the same code.
    atom = edited;
    added = true;
    dialog.done(1);
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
  CenterWindow(&dialog, g_window_handles.frame);
  RunModalDialog(dialog);
  return added;
}

// Runs the whole command. Having no peaks ends it before a dialog opens, and a cancelled choice
// ends it without calling AddAtomsFromPeaks.
void AddFourierPeakAtom() {
  if (ReadFourierPeaks() < 1) {
    AddAtomsFromPeaks(0);  // logs why there is nothing to choose
    return;
  }
  const int chosen = ChooseFourierPeak();
  if (chosen == 0) return;
  // A working copy that cannot be loaded leaves no project open, as after a failed Open.
  const int result = AddAtomsFromPeaks(chosen, EditFourierPeakAtom);
  if (result == kPeakAtomNoWorkingCopy) CloseProject();
  if (result == kPeakAtomRecordsNotTaken) ShowWarningBox("Add Fourier peaks to atom list", PhaseRecordsRefusal());
}

}  // namespace torval
