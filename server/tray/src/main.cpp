// tivorne: the tray launcher of the remote-device server.
#include <QApplication>

#include "autostart_entry.h"
#include "com/apartment.h"
#include "tray_launcher.h"

// Runs the tray launcher in Qt's event loop, or returns 1 when COM or the launcher cannot start.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int status = 0;
  {
    // The inner block destroys the launcher, and its server reference, before CoUninitialize.
    launcher::TrayLauncher tray(launcher::DefaultAutostartEntry(),
                                QCoreApplication::applicationFilePath().toStdString());
    status = tray.Start(QSystemTrayIcon::isSystemTrayAvailable()) ? QApplication::exec() : 1;
  }
  CoUninitialize();
  return status;
}
