// The dialogs that the grid control's public members open: add and remove
// hardware (signal sources of the acquisition's devices), add and remove
// device. The control asks the factory for a fresh dialog each time, hands it
// its input (the device collection, or the acquisition), and shows it only when
// the dialog says it is ready; the dialog's apply and close come back later
// through the handlers the factory wired.
#pragma once

#include <functional>
#include <memory>

#include "com/unknown.h"
#include "quendo/enums.h"

struct IErrorInfo;

namespace lumetra {

enum class ControlDialogKind { AddHardware, RemoveHardware, AddDevice, RemoveDevice };

// The signal kinds the add- and remove-hardware dialogs can be narrowed to.
enum class SignalKind : int { AnalogInput = 0, AnalogOutput = 1, DigitalIO = 2, Counter = 3, Timer = 4 };

// What the dialogs tell the control. Arguments a handler may change (the
// host's Cancel, which keeps a type out of a dialog's list) are pointers.
// An unset member is not told.
struct ControlDialogEvents {
  // Add device.
  std::function<void(DeviceType* type, bool* cancel)> preDisplayDevice;
  std::function<void()> addDeviceApply;
  std::function<void()> addDeviceClose;
  // Add hardware.
  std::function<void(AnalogInputType* type, bool* cancel)> preDisplayAnalogInput;
  std::function<void(DigitalIOType* type, bool* cancel)> preDisplayDigitalIO;
  std::function<void(AnalogOutputType* type, bool* cancel)> preDisplayAnalogOutput;
  std::function<void(long* type, bool* cancel)> preDisplayCounter;
  std::function<void()> addSignalApply;
  std::function<void()> addSignalClose;
  // Remove device.
  std::function<void()> removeDeviceApply;
  // Remove hardware: the user asks for source `index` (from 1) of the
  // collection `type` of device `device` (from 1) to go.
  std::function<void(CollectionType type, int device, int index)> removeSignal;
  // Add hardware: the model changed without an add the host should hear of
  // (a unit given back its sources); the control rebuilds its display.
  std::function<void()> displayChanged;
  // Any dialog: a failure it could not handle itself.
  std::function<void(IErrorInfo* error)> error;
};

class ControlDialog {
 public:
  virtual ~ControlDialog() = default;
  // The device collection (hardware dialogs) or the acquisition (device dialogs).
  virtual void SetInput(IUnknown* input) = 0;
  virtual bool Ready() const = 0;
  virtual void SetSignalKind(SignalKind kind) = 0;
  // Returns when a modal dialog has closed, at once for a modeless one.
  virtual void Show(bool modal) = 0;
};

class ControlDialogFactory {
 public:
  virtual ~ControlDialogFactory() = default;
  // Null when this factory offers no dialog of that kind.
  virtual std::unique_ptr<ControlDialog> Create(ControlDialogKind kind, ControlDialogEvents events) = 0;
};

// The control's own dialogs.
std::unique_ptr<ControlDialogFactory> MakeStandardControlDialogs();

}  // namespace lumetra
