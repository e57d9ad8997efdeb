/*
 * Shows the workbench's modal dialogs, boxes and file dialogs, and gives callers plain functions
 * for dialog items, window placing, the status and progress bars and outside programs. Whatever
 * asks the user looks at g_answers first: with an AnswererScope alive the queued answer decides,
 * and otherwise Qt asks with the frame as owner. Dialog items are looked up by a number in their
 * object name, and a missing item or bar is passed over rather than treated as an error. Centring
 * a window outlives the call that asks for it, through an event filter that stays until the window
 * manager's decorations are known.
 */
#include "workbench/dialog_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

#include "records/file_ops.h"
#include "project/dialog_numbers.h"
#include "workbench/frame_status_bar.h"
#include "workbench/main_window.h"
#include "project/status_line.h"

namespace torval {
namespace {

constexpr int kBoxTextWidth = 79;
constexpr int kFieldTextWidth = 80;

struct Answers {
  std::deque<DialogAnswer> dialogs;
  std::deque<MessageBoxAnswer> boxes;
  std::deque<FileDialogAnswer> files;
  std::vector<std::string> asked;
  int unanswered = 0;
};
// Null outside an AnswererScope. This pointer alone chooses between queued answers and real
// dialogs, so it is tested at each place that would ask the user.
Answers* g_answers = nullptr;

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Gives one byte per character, so the width limits below count bytes and characters alike.
// Characters outside Latin-1 do not survive, which is why paths go through FromPath and ToPath
// instead.
std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }

// A message-box text as shown: its first 79 characters without trailing blanks.
std::string BoxText(std::string_view text) { return std::string(TrimRight(text.substr(0, kBoxTextWidth))); }

QWidget* Owner() { return g_window_handles.frame; }

// A null item fails each cast and ends in the empty text, so the readers below can pass on the
// result of FindDialogItem without testing it.
QString ItemText(const QWidget* item) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(item)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(item)) return combo->currentText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(item)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(item)) return label->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(item)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(item)) return rich->toPlainText();
  return {};
}

void SetItemText(QWidget* item, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    ShowFieldText(edit, text);
  } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      // findText returns −1 when no entry matches, and that index leaves the combo box with
      // nothing selected.
      combo->setCurrentIndex(combo->findText(text));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(item)) {
    label->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(item)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(item)) {
    rich->setPlainText(text);
  }
}

// The path as the file system wants it, and back.
QString FromPath(std::string_view path) { return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "Description (*.ext);;All Files (*)".
std::string FilterText(std::string_view description, std::string_view extension) {
  // For the description "Project File" and the extension "rec  " the pattern is "*.rec" and the
  // result "Project File (*.rec);;All Files (*)". A description that already holds a "(" is taken
  // to bring its own pattern and gets none added.
  const std::string pattern = "*." + std::string(TrimRight(extension));
  std::string filter(TrimRight(description));
  if (filter.find('(') == std::string::npos) filter += " (" + pattern + ")";
  return filter + ";;All Files (*)";
}

// Splits a chosen path into its directory (with the final '/') and its name.
void SplitChosenPath(std::string_view path, PathText& directory, PathText& name) {
  // "/data/a.rec" splits into "/data/" and "a.rec". A path without a slash gets "/" as its
  // directory and is the name as a whole.
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
  directory.Assign(dir);
  name.Assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ShowFileDialog with the dialog's options (the answerers take no notice of them).
int ShowFileBox(bool open, QFileDialog::Options options, PathText& file, PathText& file_title, std::string_view filter,
                std::string_view title) {
  const FileDialogRequest request{open, std::string(TrimRight(title)), std::string(filter), file.Str()};
  QString chosen;
  if (g_answers != nullptr) {
    g_answers->asked.push_back("file: " + request.title + " [" + request.filter + "]");
    if (g_answers->files.empty()) {
      ++g_answers->unanswered;
    } else {
      const FileDialogAnswer answer = std::move(g_answers->files.front());
      g_answers->files.pop_front();
      chosen = FromPath(answer(request));
    }
  } else if (open) {
    chosen = QFileDialog::getOpenFileName(Owner(), Latin1(request.title), FromPath(request.proposed),
                                          Latin1(request.filter), nullptr, options);
  } else {
    chosen = QFileDialog::getSaveFileName(Owner(), Latin1(request.title), FromPath(request.proposed),
                                          Latin1(request.filter), nullptr, options);
  }
  // An empty choice stands for a cancelled dialog, a queued Cancel and a missing answer alike, and
  // leaves the caller's texts as they were.
  if (chosen.isEmpty()) return 0;
  const std::string path = ToPath(QDir::current().absoluteFilePath(chosen));
  // The path is tried in a separate text first, so that one too long for PathText leaves `file`
  // and `file_title` unchanged.
  PathText full;
  if (!full.Assign(path)) {
    LogStatus("File name too long: " + path);
    return 0;
  }
  file = full;
  const std::size_t slash = path.rfind('/');
  file_title.Assign(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
  return 1;
}

int AskFileName(bool open, PathText& start, std::string_view description, std::string_view extension,
                std::string_view title, PathText& file_name, QFileDialog::Options options = {}) {
  // `start` is input and output: the place the dialog opens at, then the directory of the choice.
  // Choosing /data/a.rec leaves "/data/" in it and "a.rec" in `file_name`. After a cancel `start`
  // is unchanged, but `file_name` is empty.
  PathText file = start;
  PathText file_title;
  file_name.Clear();
  if (ShowFileBox(open, options, file, file_title, FilterText(description, extension), title) == 0) return 0;
  PathText directory;
  SplitChosenPath(file.Trimmed(), directory, file_name);
  start = directory;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------

AnswererScope::AnswererScope() { g_answers = new Answers(); }

AnswererScope::~AnswererScope() {
  delete g_answers;
  g_answers = nullptr;
}

void AnswererScope::QueueDialog(DialogAnswer answer) { g_answers->dialogs.push_back(std::move(answer)); }
void AnswererScope::QueueMessageBox(MessageBoxAnswer answer) { g_answers->boxes.push_back(std::move(answer)); }
void AnswererScope::QueueFileDialog(FileDialogAnswer answer) { g_answers->files.push_back(std::move(answer)); }

void AnswererScope::QueueMessageBoxAnswer(int result) {
  QueueMessageBox([result](const MessageBoxRequest&) { return result; });
}

void AnswererScope::QueueMessageBoxDefault() {
  QueueMessageBox([](const MessageBoxRequest& request) { return request.default_answer; });
}

void AnswererScope::QueueFileAnswer(std::string path) {
  QueueFileDialog([path = std::move(path)](const FileDialogRequest&) { return path; });
}

const std::vector<std::string>& AnswererScope::Asked() const { return g_answers->asked; }
int AnswererScope::Unanswered() const { return g_answers->unanswered; }
int AnswererScope::Unused() const {
  return static_cast<int>(g_answers->dialogs.size() + g_answers->boxes.size() + g_answers->files.size());
}

// ---------------------------------------------------------------------------------------

int RunModalDialog(QDialog& dialog) {
  // The flags are passed along because setParent with the parent alone clears the window flags,
  // and the dialog would become a child widget drawn inside the frame.
  if (dialog.parentWidget() == nullptr && Owner() != nullptr) dialog.setParent(Owner(), dialog.windowFlags());
  if (g_answers == nullptr) return dialog.exec();
  g_answers->asked.push_back("dialog: " + Latin1(dialog.objectName()));
  DialogAnswer answer;
  if (g_answers->dialogs.empty()) {
    ++g_answers->unanswered;
  } else {
    answer = std::move(g_answers->dialogs.front());
    g_answers->dialogs.pop_front();
  }
  // exec() blocks, so the answer is scheduled beforehand: the zero timer fires in the dialog's own
  // event loop, when the dialog is already shown. The dialog as context drops the call should the
  // dialog be gone by then.
  QTimer::singleShot(0, &dialog, [&dialog, answer = std::move(answer)] {
    if (answer) answer(dialog);
    // Ends exec() when there was no answer or when the answer left the dialog open; otherwise the
    // loop would wait for a user.
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.exec();
}

namespace {

// While answerers are installed: notes the box as asked and returns its queued answer, or −1
// (counted as unanswered) when none is queued.
int QueuedBoxAnswer(const MessageBoxRequest& request) {
  g_answers->asked.push_back("box: " + request.caption + ": " + request.text);
  if (g_answers->boxes.empty()) {
    ++g_answers->unanswered;
    return -1;
  }
  // Removed from the queue before the call, so that a box raised by the answer itself takes the
  // next one.
  const MessageBoxAnswer answer = std::move(g_answers->boxes.front());
  g_answers->boxes.pop_front();
  return answer(request);
}

int AskBox(MessageBoxKind kind, std::string_view caption, std::string_view text, BoxDefault default_button) {
  // A warning has a single button, so its default is 1 whatever the caller passes; an OK/Cancel
  // box has 0 when kNo is asked for.
  const int default_answer = kind != MessageBoxKind::kWarning && default_button == BoxDefault::kNo ? 0 : 1;
  const MessageBoxRequest request{kind, BoxText(caption), BoxText(text), default_answer};
  if (g_answers != nullptr) {
    // Asked for a warning too, so that it is recorded and uses up its queued answer, although the
    // result is 1 in any case. For OK/Cancel anything but 1, the −1 of a missing answer included,
    // counts as Cancel.
    const int result = QueuedBoxAnswer(request);
    return kind == MessageBoxKind::kWarning ? 1 : (result == 1 ? 1 : 0);
  }
  if (kind == MessageBoxKind::kWarning) {
    QMessageBox box(QMessageBox::Warning, Latin1(request.caption), Latin1(request.text), QMessageBox::Ok, Owner());
    box.exec();
    return 1;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Ok | QMessageBox::Cancel, Owner());
  box.setDefaultButton(default_answer == 1 ? QMessageBox::Ok : QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

int ShowWarningBox(std::string_view caption, std::string_view text) {
  return AskBox(MessageBoxKind::kWarning, caption, text, BoxDefault::kYes);
}

int AskOkCancel(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskBox(MessageBoxKind::kOkCancel, caption, text, default_button);
}

namespace {

// The rectangle `widget` takes on the screen: a window's frame with the decorations known (or
// else `decorations`), the widget itself inside another.
QRect ScreenRect(const QWidget& widget, QMargins decorations) {
  if (!widget.isWindow()) return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  // KnownDecorations writes to its argument when it succeeds and leaves it alone otherwise, so the
  // margins passed in remain as the fallback.
  KnownDecorations(widget, decorations);
  return widget.geometry().marginsAdded(decorations);
}

// Places `window`, with the window manager's `decorations` around it, at the centre of
// `parent` (the screen when nullptr), within the screen's available area as far as it fits.
void PlaceCentred(QWidget* window, const QWidget* parent, const QMargins& decorations) {
  const bool top_level = window->isWindow();
  // A top-level window is measured with its decorations, so that the visible frame is centred and
  // not just its contents.
  const QSize size = top_level ? window->size().grownBy(decorations) : window->size();
  QScreen* screen = nullptr;
  QRect reference;
  if (parent != nullptr) {
    reference = ScreenRect(*parent, decorations);
    screen = QGuiApplication::screenAt(reference.center());
    // No screen is found when the parent's centre lies off all of them, as with a window dragged
    // mostly out of view; the parent's own screen is used then.
    if (screen == nullptr) screen = parent->screen();
  } else {
    screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) reference = screen->geometry();
  }
  // For a reference that starts at 100 and is 800 wide, a window 300 wide goes to 100 + (800 −
  // 300) / 2 = 350.
  int left = reference.left() + (reference.width() - size.width()) / 2;
  int top = reference.top() + (reference.height() - size.height()) / 2;
  if (screen != nullptr && top_level) {
    const QRect area = screen->availableGeometry();
    // The order of min and max decides what happens to a window that does not fit. In an area from
    // 0 to 1000, a window 300 wide wanted at 900 is pulled back to 700. One 1200 wide gets −200
    // from min, and max lifts that to 0, so its left edge stays in view and the right one runs
    // over.
    left = std::max(std::min(left, area.left() + area.width() - size.width()), area.left());
    top = std::max(std::min(top, area.top() + area.height() - size.height()), area.top());
  }
  if (top_level) {
    // The frame's top left at (left, top): the window itself lies inside its decorations.
    const QRect inner(QPoint(left + decorations.left(), top + decorations.top()), window->size());
    if (inner != window->geometry()) window->setGeometry(inner);
  } else {
    // move() counts from the parent's corner for a child widget, while left and top are screen
    // coordinates.
    window->move(window->parentWidget()->mapFromGlobal(QPoint(left, top)));
  }
  window->update();
}

// Centres its window on the owner when the window is shown, and once more when the window
// manager has framed it, should its decorations be other than those taken for it; then goes.
class CentreWhenShown : public QObject {
 public:
  // The window is the QObject parent, so the filter is destroyed with it and PendingCentring can
  // find it among the window's children.
  CentreWhenShown(QWidget* window, QWidget* owner) : QObject(window), owner_(owner), has_owner_(owner != nullptr) {
    window->installEventFilter(this);
  }
  void SetOwner(QWidget* owner) {
    owner_ = owner;
    has_owner_ = owner != nullptr;
  }
  bool Finished() const { return finished_; }
  // Centres the shown window now; stays until the window is framed when its decorations are
  // not known yet.
  void Place() {
    auto* window = static_cast<QWidget*>(parent());
    // An owner gone meanwhile leaves the window where the window system puts it.
    if (has_owner_ && owner_ == nullptr) return Finish();
    // First placing, with the decorations as far as they can be foretold; the Expose event
    // corrects it if the real ones differ.
    PlaceCentred(window, owner_, ExpectedDecorations(*window, owner_));
    QMargins known;
    const bool framed = KnownDecorations(*window, known);
    QWindow* handle = window->windowHandle();
    // A child widget never gets a frame, and without a native handle there is no Expose event to
    // wait for, so the work ends here in those cases too.
    if (framed || !window->isWindow() || handle == nullptr) return Finish();
    waiting_for_frame_ = true;
    handle->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(parent());
    // While the frame is awaited, a further Show does not start the placing again; a Hide in that
    // time gives up the wait.
    if (watched == window && event->type() == QEvent::Show && !waiting_for_frame_) {
      Place();
    } else if (watched == window && event->type() == QEvent::Hide && waiting_for_frame_) {
      Finish();
    } else if (waiting_for_frame_ && watched == window->windowHandle() && event->type() == QEvent::Expose) {
      // Placed again with its own decorations; a window already where they put it stays.
      QMargins decorations;
      // The margins may still be unknown at an Expose. The filter then stays installed and tries
      // again at the next one.
      if (KnownDecorations(*window, decorations)) {
        if (!has_owner_ || owner_ != nullptr) PlaceCentred(window, owner_, decorations);
        Finish();
      }
    }
    // The events are just watched; returning true would keep them from the window.
    return false;
  }

 private:
  void Finish() {
    auto* window = static_cast<QWidget*>(parent());
    window->removeEventFilter(this);
    if (QWindow* handle = window->windowHandle()) handle->removeEventFilter(this);
    waiting_for_frame_ = false;
    // deleteLater() leaves the object among the window's children until the event loop gets to it.
    // The mark lets PendingCentring pass over it meanwhile, so that a new request gets a new
    // filter.
    finished_ = true;
    deleteLater();
  }

  QPointer<QWidget> owner_;
  // Tells "no owner was given" from "the owner has been destroyed": owner_ is null in both cases,
  // but the first centres on the screen and the second leaves the window alone.
  bool has_owner_;
  bool waiting_for_frame_ = false;
  bool finished_ = false;
};

CentreWhenShown* PendingCentring(QWidget* window) {
  for (QObject* child : window->children()) {
    // dynamic_cast, because the class has no Q_OBJECT macro and qobject_cast would not accept it.
    auto* pending = dynamic_cast<CentreWhenShown*>(child);
    if (pending != nullptr && !pending->Finished()) return pending;
  }
  return nullptr;
}

}  // namespace

bool KnownDecorations(const QWidget& window, QMargins& decorations) {
  const QWindow* handle = window.windowHandle();
  // The window manager's margins are taken as settled once the window is exposed. On every false
  // return `decorations` keeps its earlier value, and callers use that as their fallback.
  if (!window.isWindow() || !window.isVisible() || handle == nullptr || !handle->isExposed()) return false;
  const QMargins frame = handle->frameMargins();
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return false;
  decorations = frame;
  return true;
}

QMargins ExpectedDecorations(const QWidget& window, const QWidget* owner) {
  QMargins decorations;
  // Tried in order: the window's own margins, those of the owner's window (the frame when no owner
  // is given), and zero margins if neither is on the screen yet.
  if (KnownDecorations(window, decorations)) return decorations;
  if (owner == nullptr) owner = Owner();
  if (owner != nullptr) KnownDecorations(*owner->window(), decorations);
  return decorations;
}

void CenterWindow(QWidget* window, QWidget* parent) {
  if (window == nullptr) return;
  // A request still waiting is given the new owner instead of a second filter, so that two filters
  // never place the same window against each other. A hidden window is placed at its next Show, a
  // visible one at once.
  CentreWhenShown* pending = PendingCentring(window);
  if (pending == nullptr) {
    pending = new CentreWhenShown(window, parent);
  } else {
    pending->SetOwner(parent);
  }
  if (window->isVisible()) pending->Place();
}

int NumberFieldWidth(const QLineEdit* edit, int characters) {
  const QFontMetrics metrics(edit->font());
  int widest = 0;
  for (const QChar c : QStringLiteral("0123456789+-.E")) widest = std::max(widest, metrics.horizontalAdvance(c));
  // The line edit keeps a margin of 2 pixels on either side of its text, and the cursor's pixel.
  constexpr int kTextMargin = 2;
  const QMargins margins = edit->textMargins();
  // With a widest character of 8 pixels, 10 characters and no text margins this is 80 + 4 + 1 = 85
  // pixels. A count below 1 is taken as 1.
  const int text = widest * std::max(characters, 1) + 2 * kTextMargin + 1 + margins.left() + margins.right();
  // The option describes the line edit to its style, so that sizeFromContents adds the frame this
  // style really draws around the text.
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), edit).width();
}

void ShowFieldText(QLineEdit* edit, const QString& text) {
  if (edit == nullptr) return;
  edit->setText(text);
  // setText leaves the cursor at the end, so a long text would show its tail. Going back to 0
  // shows its beginning; a field with the focus keeps its cursor, since the user may be typing
  // there.
  if (!edit->hasFocus()) edit->setCursorPosition(0);
}

// ---------------------------------------------------------------------------------------

QString DialogItemName(int id) { return QStringLiteral("id_%1").arg(id); }

QWidget* FindDialogItem(QWidget* dialog, int id) {
  if (dialog == nullptr) return nullptr;
  // The plain name "id_12" is tried first. After that a name with one part in between is accepted,
  // such as "id_box_12" for 12. The underscore in the suffix keeps "id_112" from matching, and the
  // count of two refuses names with more parts.
  if (auto* item = dialog->findChild<QWidget*>(DialogItemName(id))) return item;
  const QString suffix = QStringLiteral("_%1").arg(id);
  for (QWidget* item : dialog->findChildren<QWidget*>()) {
    const QString name = item->objectName();
    if (name.startsWith(QLatin1String("id_")) && name.endsWith(suffix) && name.count(QLatin1Char('_')) == 2) return item;
  }
  return nullptr;
}

void EnableDialogItems(QWidget* dialog, int first, int last, int flag) {
  for (int id = first; id <= last; ++id) {
    if (QWidget* item = FindDialogItem(dialog, id)) item->setEnabled(flag != 0);
  }
}

// `values` must have room for last − first + 1 numbers: for the ids 101 to 103 they go to
// values[0] to values[2]. A partly checked box counts as set, and a missing item gives 0.
void GetCheckStates(QWidget* dialog, int first, int last, float* values) {
  for (int id = first; id <= last; ++id) {
    bool set = false;
    if (const auto* box = qobject_cast<QCheckBox*>(FindDialogItem(dialog, id))) {
      set = box->checkState() != Qt::Unchecked;
    } else if (const auto* button = qobject_cast<QAbstractButton*>(FindDialogItem(dialog, id))) {
      set = button->isChecked();
    }
    values[id - first] = set ? 1.0f : 0.0f;
  }
}

float GetDialogReal(QWidget* dialog, int id, float old_value) {
  // At most the first 19 characters are read. A missing item hands ReadDialogReal an empty text
  // together with the old value.
  return ReadDialogReal(Latin1(ItemText(FindDialogItem(dialog, id)).left(19)), old_value);
}

int GetDialogText(QWidget* dialog, int id, std::span<char> text, int maximum) {
  // The result is padded with blanks and has no terminating zero, so the caller needs the returned
  // length. With room for 10, a maximum of 5 and "abcdefg" in the item, `text` holds "abcde" and
  // five blanks, and 5 is returned.
  std::fill(text.begin(), text.end(), ' ');
  // The smallest of the caller's maximum, the 79-character limit and the room in `text`, so the
  // copy below cannot run past the buffer. At zero or less the text stays blank.
  const int m = std::min({maximum, kBoxTextWidth, static_cast<int>(text.size())});
  if (m <= 0) return 0;
  std::string value = Latin1(ItemText(FindDialogItem(dialog, id)).left(m));
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.pop_back();
  std::copy(value.begin(), value.end(), text.begin());
  return static_cast<int>(value.size());
}

int SetDialogText(QWidget* dialog, int id, std::string_view text) {
  // Cut to 80 characters first, then trimmed, so blanks that the cut leaves at the end go too. The
  // length returned is that of the shown text, even when the dialog has no such item.
  const std::string_view shown = TrimRight(text.substr(0, kFieldTextWidth));
  if (QWidget* item = FindDialogItem(dialog, id)) SetItemText(item, Latin1(shown));
  return static_cast<int>(shown.size());
}

int SetDialogReal(QWidget* dialog, int id, float value, int decimals) {
  const std::string text = DialogNumberText(value, decimals);
  if (QWidget* item = FindDialogItem(dialog, id)) SetItemText(item, Latin1(text));
  return static_cast<int>(text.size());
}

int AddListBoxString(QWidget* dialog, int id, std::string_view text) {
  auto* list = qobject_cast<QListWidget*>(FindDialogItem(dialog, id));
  if (list == nullptr) return -1;
  // Constructing the item with the list as parent appends it and makes the list its owner. The row
  // is read after the sort, which may have moved the item.
  auto* item = new QListWidgetItem(Latin1(TrimRight(text)), list);
  if (list->isSortingEnabled()) list->sortItems(Qt::AscendingOrder);
  return list->row(item);
}

// ---------------------------------------------------------------------------------------

int SetStatusBarText(int part, int style, std::string_view text) {
  FrameStatusBar* bar = g_window_handles.status_bar;
  // Parts count from 1. A call without a status bar or with a part out of range returns 0 and
  // changes nothing.
  if (bar == nullptr || part < 1 || part > kStatusBarParts) return 0;
  bar->SetPartText(part, style, Latin1(TrimRight(text)));
  return 1;
}

std::string StatusBarText(int part) {
  FrameStatusBar* bar = g_window_handles.status_bar;
  return bar == nullptr ? std::string() : Latin1(bar->PartText(part));
}

void StepProgressBar() {
  QProgressBar* bar = g_window_handles.progress_bar;
  if (bar == nullptr) return;
  // Past the end the bar starts over.
  bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
}

void ResetProgressBar() {
  if (QProgressBar* bar = g_window_handles.progress_bar) bar->setValue(bar->minimum());
}

int ProgressBarValue() {
  const QProgressBar* bar = g_window_handles.progress_bar;
  return bar == nullptr ? 0 : bar->value();
}

// ---------------------------------------------------------------------------------------

int ShowFileDialog(bool open, PathText& file, PathText& file_title, std::string_view filter, std::string_view title) {
  return ShowFileBox(open, {}, file, file_title, filter, title);
}

int AskOpenFileName(PathText& directory, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name) {
  return AskFileName(true, directory, description, extension, title, file_name);
}

int AskSaveFileName(PathText& path, std::string_view description, std::string_view extension, std::string_view title,
                    PathText& file_name) {
  // Runs with the default options, so Qt's save dialog itself asks before an existing file is
  // accepted.
  return AskFileName(false, path, description, extension, title, file_name);
}

// ---------------------------------------------------------------------------------------

namespace {

// Starts the program and waits for its end; `started` tells whether it could be started.
int RunProcess(std::string_view program, const std::vector<std::string>& arguments, bool& started) {
  // −1 stands both for a program that did not start and for one that crashed; `started` is what
  // tells them apart.
  started = false;
  if (program.empty()) return -1;
  QProcess process;
  process.setProgram(FromPath(program));
  QStringList list;
  for (const std::string& argument : arguments) list.push_back(FromPath(argument));
  process.setArguments(list);
  // The program reads and writes this process's own standard streams, so nothing has to be
  // collected from it here.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start();
  if (!process.waitForStarted(-1)) return -1;
  started = true;
  // A short program may have ended within waitForStarted. Its finished signal is then already
  // past, and a loop entered now would never be told to quit.
  if (process.state() != QProcess::NotRunning) {
    // The windows repaint meanwhile; what the user types waits until the program has ended.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Reached with `started` true, so a crash is not reported as a failed start.
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

}  // namespace

int RunAndWait(std::string_view program, const std::vector<std::string>& arguments) {
  bool started = false;
  const int code = RunProcess(program, arguments, started);
  if (!started) LogStatus("Cannot start " + std::string(program));
  return code;
}

std::string AbsoluteFilePath(std::string_view file) {
  std::string path = NativePath(file);
  // An empty name stays empty rather than turning into the current directory.
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  std::string directory = std::filesystem::current_path(error).string();
  if (error) directory = ".";
  // In /data the file "a.txt" becomes "/data/a.txt". In the root directory the slash is already
  // there, and a second one is not added. If the current directory cannot be read, the result is
  // "./a.txt".
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + path;
}

int ShowFileInProgram(std::string_view program, std::string_view file) {
  const std::string path = AbsoluteFilePath(file);
  bool started = false;
  const int code = RunProcess(program, {path}, started);
  // The status lines give the full path in either case, so the user can still find the file when
  // nothing has shown it. A crashed program appears with code −1.
  if (!started) {
    LogStatus("Cannot start " + std::string(program) + "; the file is " + path);
  } else if (code != 0) {
    // A launcher that found nothing to show the file with ends so (xdg-open among them).
    LogStatus(std::string(program) + " ended with code " + std::to_string(code) + "; the file is " + path);
  }
  return code;
}

// ---------------------------------------------------------------------------------------

namespace {

// A question box with Yes and No, and Cancel when `kind` is kYesNoCancel, shown whole.
int AskYesNoBox(MessageBoxKind kind, std::string_view caption, std::string_view text, BoxDefault default_button) {
  const bool cancel = kind == MessageBoxKind::kYesNoCancel;
  const int default_answer = default_button == BoxDefault::kNo ? kAnswerNo : kAnswerYes;
  const MessageBoxRequest request{kind, std::string(TrimRight(caption)), std::string(TrimRight(text)), default_answer};
  // The answer for a box closed without a choice: Cancel where there is such a button, otherwise
  // No, so a Yes/No caller never gets kAnswerCancel.
  const int closed = cancel ? kAnswerCancel : kAnswerNo;
  if (g_answers != nullptr) {
    const int result = QueuedBoxAnswer(request);
    // A queued answer other than Yes or No, the −1 of an empty queue included, counts as closing
    // the box.
    return result == kAnswerYes || result == kAnswerNo ? result : closed;
  }
  QMessageBox box(QMessageBox::Question, Latin1(request.caption), Latin1(request.text),
                  QMessageBox::Yes | QMessageBox::No | (cancel ? QMessageBox::Cancel : QMessageBox::NoButton), Owner());
  box.setDefaultButton(default_answer == kAnswerYes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    default:
      return closed;
  }
}

}  // namespace

int AskYesNoCancel(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskYesNoBox(MessageBoxKind::kYesNoCancel, caption, text, default_button);
}

int AskYesNo(std::string_view caption, std::string_view text, BoxDefault default_button) {
  return AskYesNoBox(MessageBoxKind::kYesNo, caption, text, default_button);
}

int AskNewFileName(PathText& path, std::string_view description, std::string_view extension, std::string_view title,
                   PathText& file_name) {
  // The dialog accepts an existing file without its usual overwrite question, so what happens to
  // that file is for the caller to settle.
  return AskFileName(false, path, description, extension, title, file_name, QFileDialog::DontConfirmOverwrite);
}

}  // namespace torval
