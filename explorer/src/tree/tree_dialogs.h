// The dialogs the tree commands run to add devices and expansion objects,
// as the commands need them: what goes in, and what comes back on OK.
#pragma once

#include "com/com_ptr.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/services/message_box.h"

namespace explorer::tree {

struct AddDeviceResult {
  int answer = ui::IDCANCEL;    // IDOK or IDCANCEL
  CComPtr<IDevice> newDevice;  // the device the dialog added, or empty
};

// The kinds of expansion object the Available Expansion Locations dialog places.
enum class ExpansionKind : int {
  AnalogInput = 0,
  AnalogOutput = 1,
  DigitalIO = 2,
  Counter = 3,
  TimerOutput = 4,
};

// The place chosen in the Available Expansion Locations dialog.
struct ExpansionLocation {
  int answer = ui::IDCANCEL;
  LONG selType = 0;    // the chosen type, or the timer position for a timer output
  LONG primary = 0;    // base channel, base address or counter position
  LONG secondary = 0;  // module position
};

class TreeDialogs {
 public:
  // Available System Devices: adds one of the installed devices to `acq`.
  virtual AddDeviceResult RunSystemDevices(IVyxSystem* system, IAcq* acq) = 0;
  // Add Simulated Device: adds a simulated device to `acq`.
  virtual AddDeviceResult RunSimulatedDevice(IAcq* acq) = 0;
  // Available Expansion Locations: a free place of `device` for an object of `kind`.
  virtual ExpansionLocation RunExpansionLocations(ExpansionKind kind, IDevice* device) = 0;

 protected:
  ~TreeDialogs() = default;
};

}  // namespace explorer::tree
