#include <QPageSetupDialog>
#include <QPrintDialog>

#include "desktop_services.h"

namespace ui {

bool QtPrintDialog::Print(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialog::Setup(QWidget* owner, QPrinter& printer) {
  QPageSetupDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
