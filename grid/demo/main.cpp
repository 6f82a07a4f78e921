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
#include <QMenuBar>
#include <QMessageBox>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "com/apartment.h"
#include "com/class_factory.h"
#include "com/model_call.h"
#include "grid/grid_control.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/apartment_pump.h"

namespace {

// The demonstration acquisition; throws com::ComError when the model refuses.
CComPtr<IAcq> DemoAcquisition(const CComPtr<IVyxSystem>& system) {
  CComPtr<IAcq> acq;
  com::ThrowIfFailed(system->Add(&acq), system);
  CComPtr<IDevices> devices;
  com::ThrowIfFailed(acq->get_Devices(&devices), acq);
  const int inputsPerBoard[] = {4, 2};
  for (int inputs : inputsPerBoard) {
    CComPtr<IDevice> board;
    com::ThrowIfFailed(devices->Add(dtOstrane2000, com::MissingArgument(), &board), devices);
    CComPtr<IAnalogInputs> analogInputs;
    com::ThrowIfFailed(board->get_AnalogInputs(&analogInputs), board);
    for (int base = 0; base < inputs; ++base) {
      CComPtr<IAnalogInput> input;
      com::ThrowIfFailed(
          analogInputs->Add(aitDirect, static_cast<DeviceBaseChannel>(base), com::MissingArgument(), &input),
          analogInputs);
    }
    if (inputs == 4) {
      CComPtr<IAnalogOutputs> outputs;
      com::ThrowIfFailed(board->get_AnalogOutputs(&outputs), board);
      CComPtr<IAnalogOutput> output;
      com::ThrowIfFailed(outputs->Add(aotDirect, dbcVyxDirectOutput0, com::MissingArgument(), &output), outputs);
    }
  }
  return acq;
}

// The "Hardware" menu: the control's dialogs for adding and removing
// signal sources and devices, and a rebuild of the display.
void AddHardwareMenu(QMainWindow& window, lumetra::GridControl& grid) {
  const struct {
    const char* text;
    bool (lumetra::GridControl::*open)();
  } commands[] = {{"&Add Hardware...", &lumetra::GridControl::AddSignals},
                  {"&Remove Hardware...", &lumetra::GridControl::RemoveSignals},
                  {"Add &Device...", &lumetra::GridControl::AddDevice},
                  {"Remove D&evice...", &lumetra::GridControl::RemoveDevice}};
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Hardware"));
  for (const auto& command : commands) {
    QObject::connect(menu->addAction(QString::fromLatin1(command.text)), &QAction::triggered, &grid,
                     [&grid, open = command.open] { (grid.*open)(); });
  }
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("Re&fresh")), &QAction::triggered, &grid,
                   [&grid] { grid.Refresh(); });
}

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
      acq = DemoAcquisition(system);
    } catch (const std::exception& error) {
      QMessageBox::critical(nullptr, QStringLiteral("Lumetra demo"),
                            QStringLiteral("The model could not be reached: %1").arg(QString::fromUtf8(error.what())));
      status = 1;
    }
    if (status == 0) {
      grid->Acquisition(acq.Get());
      grid->SetTitles(true);
      grid->SetTitleText1(QStringLiteral("Configuration"));
      grid->SetTitleText2(QStringLiteral("Channels"));
      grid->SetStatusBar(true);
      grid->SetStatusBarText(QStringLiteral("Two Ostrane/2000 boards on the simulated machine"));
      window.setCentralWidget(grid);
      AddHardwareMenu(window, *grid);
      window.setWindowTitle(QStringLiteral("Lumetra grid widget"));
      window.resize(1200, 520);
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
