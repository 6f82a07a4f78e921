// "Available System Devices": this computer and the network's computers, each
// with the data-acquisition devices installed on it as the model's
// installed-device list reports them. Choosing a device adds it, by name, to
// the acquisition.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <vector>

#include "com/com_ptr.h"
#include "dialogs/network_computers.h"
#include "dialogs/simulated_device_dialog.h"
#include "dialogs/template_dialog.h"
#include "quendo/system.h"

namespace explorer {

// The configuration tree's picture of a device type: 2, 4, 20 or 24 for the
// device families, any other index for a type it has no picture for.
using DeviceImageOf = std::function<int(DeviceType)>;

// The text of the item of a device the explorer has no picture for.
inline constexpr const char* kUnknownHardwareType = "UNKNOWN HARDWARE TYPE";

// Runs the dialog; on IDOK the device (when one was added) is in `acq`'s devices.
AddedDevice RunSystemDevicesDialog(IVyxSystem* system, IAcq* acq, DeviceImageOf deviceImage,
                                   QWidget* parent = nullptr,
                                   NetworkComputersOf networkComputers = RegistryNetworkComputers);

// The tree control of the dialog: buttons, lines and lines at the root.
class CSystemTreeCtrl : public QTreeWidget {
 public:
  explicit CSystemTreeCtrl(QWidget* parent = nullptr);
};

class CSystemDevicesDlg : public TemplateDialog {
 public:
  CSystemDevicesDlg(DeviceImageOf deviceImage, NetworkComputersOf networkComputers, QWidget* parent = nullptr);

  CComPtr<IVyxSystem> m_pSystem;
  CComPtr<IAcq> m_pAcq;
  CComPtr<IInstalledDevices> m_pInstalledDevices;
  CComPtr<IDevice> m_pNewDevice;

  CSystemTreeCtrl& Tree() const { return *tree_; }
  // The "Select" button, and a double click in the tree; nothing while an
  // add is running.
  void OnSelect();

 protected:
  bool OnInitDialog() override;

 private:
  QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const QString& text, int image, bool sorted);
  void SetItemData(QTreeWidgetItem* item, IDispatch* object);
  IDispatch* ItemData(const QTreeWidgetItem* item) const;
  void ShowInstalledDevices(QTreeWidgetItem* computer);
  void AddInstalledDevice(IDispatch* installed);

  DeviceImageOf deviceImage_;
  NetworkComputersOf networkComputers_;
  CSystemTreeCtrl* tree_;
  std::vector<QIcon> images_;
  // The model objects the items stand for; an item keeps its position here + 1.
  std::vector<CComPtr<IDispatch>> itemObjects_;
  QTreeWidgetItem* root_ = nullptr;
  bool adding_ = false;  // a device's add is running
};

}  // namespace explorer
