/*
 * Opens a dialog either through the application's dialog runner or directly with show().
 */
#include "dialogs/show_dialog.h"

#include <QDialog>

#include "ui/services/services.h"

namespace lumetra {

void ShowDialog(QDialog& dialog, bool modal) {
  if (modal) {
    ui::CurrentServices().dialogRunner->Run(dialog);
  } else {
    dialog.show();
  }
}

}  // namespace lumetra
