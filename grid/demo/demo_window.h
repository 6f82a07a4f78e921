// The demo's window: an acquisition of two Ostrane/2000 boards on the model
// given, and the main window that shows it in the grid widget with the
// "Hardware" menu. The demo program and the test that drives the demo under a
// window manager build the same window from here.
#pragma once

#include <QMainWindow>

#include "com/com_ptr.h"
#include "grid/grid_control.h"
#include "quendo/acquisition.h"
#include "quendo/system.h"

namespace lumetra::demo {

// The first board with four direct inputs and an output, the second with
// two inputs; throws com::ComError when the model refuses.
CComPtr<IAcq> DemoAcquisition(const CComPtr<IVyxSystem>& system);

// Hands the acquisition to the grid and makes it the window's content, with
// its titles, status line and "Hardware" menu, at the demo's size.
void SetUpWindow(QMainWindow& window, GridControl& grid, IAcq* acq);

}  // namespace lumetra::demo
