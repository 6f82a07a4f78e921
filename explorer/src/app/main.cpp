// brisel: the explorer program.
//   brisel [--first-start <project>] [<project>]
// --first-start names the project opened when no project was open last
// (run.sh's sample project); a project named alone opens in place of the
// last one.
#include <QApplication>

#include <iostream>

#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "app/shell_open.h"
#include "ui/apartment_pump.h"
#include "wiring/explorer_views.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(explorer::kApplicationName));
  explorer::StartUp startUp;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments.at(i) == QLatin1String("--first-start") && i + 1 < arguments.size()) {
      startUp.firstProject = arguments.at(++i).toStdString();
    } else if (startUp.namedProject.empty() && !arguments.at(i).startsWith(QLatin1String("--"))) {
      startUp.namedProject = arguments.at(i).toStdString();
    } else {
      std::cerr << "usage: brisel [--first-start <project>] [<project>]\n";
      return 2;
    }
  }
  explorer::AddBriselPictures();
  ui::InstallApartmentPump();
  // A project file named on the command line is the shell's "open": an
  // explorer already running opens it; otherwise this one opens it at start.
  const QString requested = QString::fromStdString(startUp.namedProject);
  if (!requested.isEmpty() && explorer::ForwardShellOpen(requested)) return 0;
  explorer::CBriselApp app(explorer::ExplorerViews());
  if (!app.InitInstance(startUp)) return 1;
  const explorer::ShellOpenServer shellOpen(
      [&app](const QString& path) { app.OpenAskedProject(path.toStdString()); });
  return QApplication::exec();
}
