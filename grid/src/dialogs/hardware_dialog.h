// What the add- and remove-hardware dialogs share: the acquisition's devices
// as their input, the device list, the list of signal kinds (which a
// preselected kind narrows the dialog to, naming it in the caption and
// hiding the list), the list of what the chosen kind offers, and the way a
// failure is reported.
#pragma once

#include <QDialog>

#include <array>

#include "com/com_ptr.h"
#include "dialogs/reported.h"
#include "grid/control_dialogs.h"
#include "quendo/devices.h"

class QComboBox;
class QLabel;

namespace lumetra {

class HardwareDialog : public QDialog, public ControlDialog {
 public:
  // By SignalKind: the caption when preselected.
  using Captions = std::array<const char*, 5>;

  // The acquisition's devices; with none the dialog is not ready.
  void SetInput(IUnknown* input) final;
  bool Ready() const final { return ready_; }
  // Narrows the dialog to one kind: its caption names it and the kind list
  // is hidden.
  void SetSignalKind(SignalKind kind) final;
  void Show(bool modal) final;

 protected:
  HardwareDialog(ControlDialogEvents events, const QString& kindText, const Captions& captions);

  // The device at `position` (from 0) becomes the current one.
  virtual void SelectDevice(int position) = 0;
  // The lists that follow from the selected kind, read anew.
  virtual void FillForKind() = 0;
  // What else a preselected kind hides.
  virtual void NarrowToKind() {}

  // The kind list anew, at the preselected kind (Analog Input when none was).
  void LoadKinds();
  template <class Step>
  bool Reported(Step&& step) {
    return lumetra::Reported(events_.error, std::forward<Step>(step));
  }

  ControlDialogEvents events_;
  CComPtr<IDevices> devices_;
  CComPtr<IDevice> device_;
  bool ready_ = false;
  int kind_ = 0;
  QComboBox* acqDevices_;
  QComboBox* deviceCollections_;
  QLabel* kindLabel_;
  QComboBox* supportedDevices_;

 private:
  const Captions captions_;
};

}  // namespace lumetra
