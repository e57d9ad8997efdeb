/*
 * Builds the window for the project's title, raw data format and file names, and links it to a
 * FilesDialog model. For a browse button the model describes the file dialog, the window shows it,
 * and the chosen path goes back to the model. On finishing, the model is given a callback with
 * which it can ask about a file that already exists.
 */
#include "editors/project/qt/files_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editors/project/files_ids.h"
#include "workbench/file_dialogs.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {

using namespace files_ids;

}  // namespace

FilesDialogWindow::FilesDialogWindow(FilesDialog& model, QWidget* parent)
    : StateDialog(FilesDialog::kTemplate, FilesDialog::kCaption, model.state, parent), model_(model) {
  auto* layout = new QVBoxLayout(this);

  auto* title_row = new QHBoxLayout;
  QLineEdit* title = Edit(kTitle);
  // Makes room for about 60 characters of the field's own font.
  title->setMinimumWidth(QFontMetrics(title->font()).horizontalAdvance(QLatin1Char('x')) * 60);
  title_row->addWidget(Label("Title", title));
  title_row->addWidget(title, 1);
  layout->addLayout(title_row);

  auto* formats = new QGroupBox(QStringLiteral("Input raw data file format"), this);
  auto* format_row = new QHBoxLayout(formats);
  static constexpr const char* kFormats[] = {"std", "udf", "xrdml", "gdf", "xy ", "xyw", "epf", "txt"};
  // Format k has id kFormatFirst + k, so "xrdml", at index 2, must belong to kFormatFirst + 2.
  // Reordering the names without the ids would select the wrong format.
  for (int k = 0; k < 8; ++k) format_row->addWidget(Radio(kFormatFirst + k, kFormats[k]));
  format_row->addStretch(1);
  layout->addWidget(formats);

  auto* files = new QGridLayout;
  files->setColumnStretch(1, 1);
  struct Row {
    const char* label;
    int field;
    int browse;  // 0: none
    int box;     // "Def." box, 0: none
  };
  static constexpr Row kRows[] = {
      {"Input raw data file", kData, kBrowseData, 0},
      {"Input weighting file", kWeight, kBrowseWeight, 0},
      {"Input background file", kBackground, kBrowseBackground, 0},
      {"Background factor", kFactor, 0, 0},
      {"Output list file", kListFile, kBrowseList, kListDefault},
      {"Output parameter file", kParameterFile, kBrowseParameter, kParameterDefault},
      {"Output data summary file", kSummaryFile, kBrowseSummary, kSummaryDefault},
      {"Output Fourier file", kFourierFile, kBrowseFourier, kFourierDefault},
      {"Environmental info", kEnvironment, 0, 0},
  };
  int row = 0;
  for (const Row& r : kRows) {
    // Rows without a browse button hold short values: they get a 12-character field aligned left,
    // while path fields fill the stretching column 1.
    const bool number = r.browse == 0;
    QLineEdit* field = Edit(r.field, number ? 12 : 0);
    files->addWidget(Label(r.label, field), row, 0);
    if (number) {
      files->addWidget(field, row, 1, Qt::AlignLeft);
    } else {
      files->addWidget(field, row, 1);
      files->addWidget(Button(r.browse, "Browse"), row, 2);
    }
    if (r.box != 0) files->addWidget(Check(r.box, "Def."), row, 3);
    ++row;
  }
  layout->addLayout(files);

  layout->addLayout(RunButtonRow());
  Refresh();
}

void FilesDialogWindow::Command(int id) {
  // The browse ids form one closed range, so a new browse button needs an id between kBrowseFirst
  // and kBrowseLast to get here.
  if (id < kBrowseFirst || id > kBrowseLast) {
    model_.Command(id);
    return;
  }
  const BrowseRequest request = model_.Browse(id);
  PathText directory;
  PathText file;
  directory.AssignCut(request.directory);
  // Any result but 1 leaves the model untouched, because Browsed is not called.
  if (AskOpenFileName(directory, request.filter_description, request.extension, request.title, file) != 1) return;
  // The two parts are joined with nothing between them, so the directory has to end in its own
  // separator.
  ShowMessage(model_.Browsed(id, directory.Str() + file.Str()));
}

DialogMessage FilesDialogWindow::Finish(int button) {
  // The model calls this with a path; true, for answer 1, means that the file may be replaced.
  return model_.Finish(button, [](std::string_view path) {
    // Enter keeps the file that is there.
    return AskOkCancel(FilesDialog::kCaption, std::string(path) + " exists. Replace it?", BoxDefault::kNo) == 1;
  });
}

int RunFilesEditor() {
  return EditFilesRecords([](FilesDialog& model) {
    FilesDialogWindow window(model);
    window.ShowOpeningNotice(UnreadRecordsNotice());
    RunModalDialog(window);
  });
}

}  // namespace torval
