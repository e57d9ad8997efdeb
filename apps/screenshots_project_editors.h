// Pictures of the project settings editors' dialogs, filled from the example project, for the
// screenshot program.
#pragma once

#include <QPixmap>

namespace torval {

QPixmap FilesDialogView();
QPixmap ControlsDialogView();
QPixmap RegionsListView();
QPixmap GlobalsDialogView();
QPixmap AuxiliaryDialogView();
QPixmap MultipleRunDialogView();

}  // namespace torval
