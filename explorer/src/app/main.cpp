// brisel: the explorer program.
#include <QApplication>

#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "ui/apartment_pump.h"
#include "wiring/explorer_views.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(explorer::kApplicationName));
  explorer::AddBriselPictures();
  ui::InstallApartmentPump();
  explorer::CBriselApp app(explorer::ExplorerViews());
  if (!app.InitInstance()) return 1;
  return QApplication::exec();
}
