// "Add Simulated Device": the device types the model supports; OK creates a
// device of the chosen type in the acquisition, bound to no installed device.
#pragma once

#include <QWidget>

#include "com/com_ptr.h"
#include "dialogs/template_dialog.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"

class QComboBox;

namespace explorer {

// What an add-device dialog answers: IDOK or IDCANCEL, and the device it
// added (null when none was).
struct AddedDevice {
  int result;
  CComPtr<IDevice> device;
};

// Runs the dialog on `acq` (the document's current acquisition).
AddedDevice RunSimulatedDeviceDialog(IAcq* acq, QWidget* parent = nullptr);

class CSimulatedDeviceDlg : public TemplateDialog {
 public:
  explicit CSimulatedDeviceDlg(QWidget* parent = nullptr);

  CComPtr<IAcq> m_pAcq;
  CComPtr<IDevice> m_pNewDevice;

  void OnOK();
  void accept() override { OnOK(); }

 protected:
  bool OnInitDialog() override;

 private:
  QComboBox* devicesCombo_;
};

}  // namespace explorer
