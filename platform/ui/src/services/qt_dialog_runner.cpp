/*
 * Runs a dialog modally; any result but Accepted becomes IDCANCEL.
 */
#include <QDialog>

#include "desktop_services.h"

namespace ui {

int QtDialogRunner::Run(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

}  // namespace ui
