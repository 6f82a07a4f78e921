// "Network": lists the devices installed on this computer or on another
// computer of the network and adds the chosen one, by its name, to the
// acquisition. The host may keep device types out of the list through the
// pre-display event. The dialog stays open after an add and closes through
// the window's close box. Typing a computer name empties the list until
// Enter is pressed; the list is also read anew whenever the dialog becomes
// the active window.
#pragma once

#include <QDialog>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "quendo/acquisition.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumetra {

class AddDeviceDialog final : public QDialog, public ControlDialog {
  Q_OBJECT

 public:
  explicit AddDeviceDialog(ControlDialogEvents events);

  void SetInput(IUnknown* input) override;  // the acquisition
  bool Ready() const override { return ready_; }
  void SetSignalKind(SignalKind) override {}  // devices have no kinds
  void Show(bool modal) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ListInstalledDevices();
  void AddChosen();

  ControlDialogEvents events_;
  CComPtr<IAcq> acq_;
  bool ready_ = false;
  QLineEdit* computer_;
  QComboBox* devicesCombo_;
  QPushButton* add_;
};

// This computer's name, at most 15 characters; empty when it has none.
QString LocalComputerName();

}  // namespace lumetra
