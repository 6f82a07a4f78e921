// A window with the grid widget on the default simulated machine: an
// acquisition of two Ostrane/2000 boards, the first with four direct inputs
// and an output, the second with two inputs. Edit a row, pick a start
// condition, right-click for Fill Down, "More" or the tree's menu for the
// properties dialog, the "Hardware" menu to add and remove hardware and
// devices; the model takes every change.
// Needs the model's classes registered (qvnregsvr), as any host program does.
// SIGTERM ends it as closing its window does.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "com/apartment.h"
#include "com/class_factory.h"
#include "com/model_call.h"
#include "demo_window.h"
#include "ui/apartment_pump.h"

namespace {

// SIGTERM ends the event loop, so that the widget and the model are shut
// down in order: the handler only writes a byte, which the loop reads.
int termPipe[2] = {-1, -1};

void OnTerm(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(termPipe[1], &byte, 1);
}

void QuitOnTerm(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termPipe) != 0) return;
  auto* notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
    notifier->setEnabled(false);
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(termPipe[0], &byte, 1);
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = &OnTerm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QuitOnTerm(app);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ui::InstallApartmentPump();
  int status = 0;
  {
    CComPtr<IVyxSystem> system;
    CComPtr<IAcq> acq;
    QMainWindow window;
    auto* grid = new lumetra::GridControl(&window);
    try {
      com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                                          reinterpret_cast<void**>(&system)));
      acq = lumetra::demo::DemoAcquisition(system);
    } catch (const std::exception& error) {
      QMessageBox::critical(nullptr, QStringLiteral("Lumetra demo"),
                            QStringLiteral("The model could not be reached: %1").arg(QString::fromUtf8(error.what())));
      status = 1;
    }
    if (status == 0) {
      lumetra::demo::SetUpWindow(window, *grid, acq.Get());
      window.show();
      status = app.exec();
      grid->ShutDown();
    }
    acq.Release();
    if (system) system->Close();
  }
  ui::RemoveApartmentPump();
  CoUninitialize();
  return status;
}
