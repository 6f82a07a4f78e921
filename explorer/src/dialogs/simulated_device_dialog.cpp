/*
 * Lists the device types an acquisition supports and, on OK, has the model create the chosen one.
 * The list holds names only, so its order is the link to the model: OnOK fetches the collection
 * again and finds the type by position. The new device goes back to the caller through
 * m_pNewDevice.
 */
#include "dialogs/simulated_device_dialog.h"

#include <QComboBox>
#include <QPushButton>

#include "com/automation.h"
#include "dialogs/model_reads.h"
#include "ui/display_com_error.h"
#include "ui/services/message_box.h"

namespace explorer {

namespace {

constexpr int kDeviceList = 1385;

CComPtr<ISupportedDevices> SupportedDevicesOf(IAcq* acq) {
  CComPtr<ISupportedDevices> devices;
  com::ThrowIfFailed(acq->get_SupportedDevices(&devices), acq);
  return devices;
}

}  // namespace

AddedDevice RunSimulatedDeviceDialog(IAcq* acq, QWidget* parent) {
  CSimulatedDeviceDlg dialog(parent);
  dialog.m_pAcq = acq;
  const int result = dialog.DoModal();
  return {result, dialog.m_pNewDevice};
}

CSimulatedDeviceDlg::CSimulatedDeviceDlg(QWidget* parent)
    : TemplateDialog("Add Simulated Device", QSize(154, 95), parent) {
  auto* ok = Place(new QPushButton(QStringLiteral("OK")), QRect(42, 74, 50, 14), ui::IDOK);
  ok->setDefault(true);
  auto* cancel = Place(new QPushButton(QStringLiteral("Cancel")), QRect(97, 74, 50, 14), ui::IDCANCEL);
  PlaceGroup("Supported Devices", QRect(7, 7, 140, 62));
  // The closed drop-down list keeps the height of one line.
  devicesCombo_ = Place(new QComboBox, QRect(17, 25, 115, 12), kDeviceList);
  connect(ok, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnOK(); }); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CSimulatedDeviceDlg::OnInitDialog() {
  // An error part way through keeps the names already added, and the dialog still opens.
  ui::CatchComError([this] {
    const CComPtr<ISupportedDevices> devices = SupportedDevicesOf(m_pAcq);
    const LONG count = CountOf(devices);
    for (LONG i = 1; i <= count; ++i) {
      devicesCombo_->addItem(QString::fromStdString(NameOf(ItemOf(devices, i))));
    }
  });
  if (devicesCombo_->count() > 0) devicesCombo_->setCurrentIndex(0);
  return true;
}

// Whatever the model answers, the dialog closes with OK.
void CSimulatedDeviceDlg::OnOK() {
  // List rows count from 0 and the collection from 1: the first row, 0, is item 1.
  const LONG index = devicesCombo_->currentIndex() + 1;
  ui::CatchComError([this, index] {
    const CComPtr<ISupportedDevices> devices = SupportedDevicesOf(m_pAcq);
    CComPtr<IDevice> device;
    com::ThrowIfFailed(devices->CreateFromIndex(index, com::MissingArgument(), &device), devices);
    // Set only once creation has succeeded, so after a model error the caller gets IDOK with a
    // null device.
    m_pNewDevice = device;
  });
  QDialog::accept();
}

}  // namespace explorer
