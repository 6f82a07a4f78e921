// brisel: the explorer program.
#include <QApplication>

#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "app/shell_open.h"
#include "ui/apartment_pump.h"
#include "wiring/explorer_views.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(explorer::kApplicationName));
  explorer::AddBriselPictures();
  ui::InstallApartmentPump();
  // A project file named on the command line is the shell's "open": an
  // explorer already running opens it; otherwise this one does once started.
  const QStringList arguments = QApplication::arguments();
  const QString requested = arguments.size() > 1 ? arguments.at(1) : QString();
  if (!requested.isEmpty() && explorer::ForwardShellOpen(requested)) return 0;
  explorer::CBriselApp app(explorer::ExplorerViews());
  if (!app.InitInstance()) return 1;
  const explorer::ShellOpenServer shellOpen(
      [&app](const QString& path) { app.OpenDocumentFile(path.toStdString()); });
  if (!requested.isEmpty()) app.OpenDocumentFile(requested.toStdString());
  return QApplication::exec();
}
