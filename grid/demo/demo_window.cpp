/*
 * Fills an acquisition through the object model's collections and puts it on screen in a grid.
 * Model calls pass through com::ThrowIfFailed together with the object they were made on, so the
 * first refusal ends the build, and the CComPtr locals drop their references as the exception
 * unwinds. The menu commands call straight into the grid, which must therefore outlive any click.
 */
#include "demo_window.h"

#include <QMenuBar>

#include "com/model_call.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"

namespace lumetra::demo {

namespace {

// The "Hardware" menu: the control's dialogs for adding and removing
// signal sources and devices, and a rebuild of the display.
void AddHardwareMenu(QMainWindow& window, GridControl& grid) {
  const struct {
    const char* text;
    bool (GridControl::*open)();
  } commands[] = {{"&Add Hardware...", &GridControl::AddSignals},
                  {"&Remove Hardware...", &GridControl::RemoveSignals},
                  {"Add &Device...", &GridControl::AddDevice},
                  {"Remove D&evice...", &GridControl::RemoveDevice}};
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Hardware"));
  for (const auto& command : commands) {
    // The lambda copies the member pointer because the table is gone once this function returns;
    // with the grid as context object, Qt drops the connection when the grid is destroyed.
    QObject::connect(menu->addAction(QString::fromLatin1(command.text)), &QAction::triggered, &grid,
                     [&grid, open = command.open] { (grid.*open)(); });
  }
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("Re&fresh")), &QAction::triggered, &grid,
                   [&grid] { grid.Refresh(); });
}

}  // namespace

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
    // Base channels count from 0 on each board: 0 to 3 on the first, 0 and 1 on the second.
    for (int base = 0; base < inputs; ++base) {
      CComPtr<IAnalogInput> input;
      com::ThrowIfFailed(
          analogInputs->Add(aitDirect, static_cast<DeviceBaseChannel>(base), com::MissingArgument(), &input),
          analogInputs);
    }
    // The input count doubles as the mark of the first board, so changing its 4 above would also
    // drop the output.
    if (inputs == 4) {
      CComPtr<IAnalogOutputs> outputs;
      com::ThrowIfFailed(board->get_AnalogOutputs(&outputs), board);
      CComPtr<IAnalogOutput> output;
      com::ThrowIfFailed(outputs->Add(aotDirect, dbcVyxDirectOutput0, com::MissingArgument(), &output), outputs);
    }
  }
  return acq;
}

void SetUpWindow(QMainWindow& window, GridControl& grid, IAcq* acq) {
  grid.Acquisition(acq);
  grid.SetTitles(true);
  grid.SetTitleText1(QStringLiteral("Configuration"));
  grid.SetTitleText2(QStringLiteral("Channels"));
  grid.SetStatusBar(true);
  grid.SetStatusBarText(QStringLiteral("Two Ostrane/2000 boards on the simulated machine"));
  // QMainWindow takes ownership of its central widget and deletes it.
  window.setCentralWidget(&grid);
  AddHardwareMenu(window, grid);
  window.setWindowTitle(QStringLiteral("Lumetra grid widget"));
  window.resize(1200, 520);
}

}  // namespace lumetra::demo
