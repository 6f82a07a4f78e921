// The dialogs that the grid control's public members open: add and remove
// hardware (signal sources of the acquisition's devices), add and remove
// device. The control asks the factory for a fresh dialog each time, hands it
// its input (the device collection, or the acquisition), and shows it only when
// the dialog says it is ready; the dialog's apply and close come back later
// through the handlers the factory wired.
#pragma once

#include <memory>

#include "com/unknown.h"

namespace lumetra {

enum class ControlDialogKind { AddHardware, RemoveHardware, AddDevice, RemoveDevice };

// The signal kinds the add- and remove-hardware dialogs can be narrowed to.
enum class SignalKind : int { AnalogInput = 0, AnalogOutput = 1, DigitalIO = 2, Counter = 3, Timer = 4 };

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
  virtual std::unique_ptr<ControlDialog> Create(ControlDialogKind kind) = 0;
};

}  // namespace lumetra
