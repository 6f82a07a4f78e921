// "Remove Acquisiton Device": lists the acquisition's devices and removes the
// chosen one. It stays open after a removal, so that several devices can go
// one after another, and closes through the window's close box. The list is
// read anew whenever the dialog becomes the active window and after each
// removal.
#pragma once

#include <QDialog>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "quendo/acquisition.h"

class QComboBox;
class QPushButton;

namespace lumetra {

class RemoveDeviceDialog final : public QDialog, public ControlDialog {
  Q_OBJECT

 public:
  explicit RemoveDeviceDialog(ControlDialogEvents events);

  // The acquisition; ready when it has a device.
  void SetInput(IUnknown* input) override;
  bool Ready() const override { return ready_; }
  void SetSignalKind(SignalKind) override {}  // devices have no kinds
  void Show(bool modal) override;

 protected:
  bool event(QEvent* event) override;

 private:
  void ListDevices();
  void RemoveChosen();

  ControlDialogEvents events_;
  CComPtr<IAcq> acq_;
  bool ready_ = false;
  QComboBox* devicesCombo_;
  QPushButton* remove_;
};

}  // namespace lumetra
