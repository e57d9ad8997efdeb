#include "apps/screenshots_project_editors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include "editors/project/qt/auxiliaries_dialog.h"
#include "editors/project/qt/controls_dialog.h"
#include "editors/project/qt/files_dialog.h"
#include "editors/project/qt/globals_dialog.h"
#include "editors/project/qt/multiple_run_dialog.h"
#include "editors/project/record_block.h"
#include "project/project.h"

namespace torval {

namespace {

// A scratch copy of the example project as the open project, its working copy loaded.
class ExampleProject {
 public:
  ExampleProject() {
    const QString source = QStringLiteral(TORVAL_EXAMPLE_DIR "/quartz.rec");
    QFile::copy(source, dir_.filePath(QStringLiteral("quartz.rec")));
    QFile::copy(source, dir_.filePath(QStringLiteral("%quartz.par")));
    ResetProjectState();
    g_project_files.project_dir.Assign(dir_.path().toStdString() + "/");
    g_project_files.project_file.Assign("quartz.rec");
    g_project_files.base_name.Assign("quartz");
    g_project_files.work_file.Assign("%quartz.par");
    LoadWorkingCopy();
  }

  // A project list in the scratch folder naming the example twice, opened as the project.
  void OpenList() {
    QFile list(dir_.filePath(QStringLiteral("quartz.mlt")));
    if (list.open(QIODevice::WriteOnly)) list.write("quartz\nquartz.rec\n");
    list.close();
    g_project_files.project_type = kProjectList;
    g_project_files.project_file.Assign("quartz.mlt");
  }

 private:
  QTemporaryDir dir_;
};

QPixmap Picture(QDialog& window) {
  window.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QPixmap picture = window.grab();
  window.hide();
  return picture;
}

}  // namespace

QPixmap FilesDialogView() {
  ExampleProject project;
  FilesDialog model(ReadFilesRecords());
  FilesDialogWindow window(model);
  return Picture(window);
}

QPixmap ControlsDialogView() {
  ExampleProject project;
  ControlsDialog model(ReadControlsRecords());
  ControlsDialogWindow window(model);
  return Picture(window);
}

// The excluded-regions editor with two regions entered and the first selected.
QPixmap RegionsListView() {
  ExampleProject project;
  ReadControlsRecords();
  ListEditor model(ListKind::kRegions);
  const ListEditorIds& ids = model.Ids();
  for (const auto& [low, high] : {std::pair{"20.5", "21.25"}, std::pair{"40", "42.5"}}) {
    model.state.SetText(ids.value, low);
    model.state.SetText(ids.high, high);
    model.Command(ids.add);
  }
  ListEditorWindow window(model);
  window.findChild<QListWidget*>()->setCurrentRow(0);
  return Picture(window);
}

QPixmap GlobalsDialogView() {
  ExampleProject project;
  ReadGlobalsRecords();
  GlobalsDialog model;
  GlobalsDialogWindow window(model);
  return Picture(window);
}

QPixmap AuxiliaryDialogView() {
  ExampleProject project;
  ReadFilesRecords();  // the project title, the default plot title
  LoadWorkingCopy();
  ReadAuxiliaryRecords();
  AuxiliaryDialog model;
  AuxiliaryDialogWindow window(model);
  return Picture(window);
}

QPixmap MultipleRunDialogView() {
  // As the command opens it on a list of the example: the fields show the example's values.
  ExampleProject project;
  project.OpenList();
  QPixmap picture;
  EditMultipleRunControl([&](MultipleRunDialog& model) {
    MultipleRunDialogWindow window(model);
    picture = Picture(window);
  });
  return picture;
}

}  // namespace torval
