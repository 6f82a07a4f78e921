/*
 * Lets the user name a computer, lists the devices installed there and adds the chosen one to the
 * acquisition. SetInput has to supply the acquisition first, since both listing and adding go
 * through acq_. ListInstalledDevices runs on Show, on Enter and on each activation of the window,
 * and asks the host about every device before showing it. AddChosen then combines the entry's text
 * with the computer's name and raises the apply event after a successful add.
 */
#include "dialogs/add_device_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>

#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "dialogs/reported.h"
#include "dialogs/show_dialog.h"
#include "model/model_get.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/services/services.h"

namespace lumetra {

QString LocalComputerName() { return QSysInfo::machineHostName().left(15); }

AddDeviceDialog::AddDeviceDialog(ControlDialogEvents events)
    : events_(std::move(events)),
      computer_(new QLineEdit(LocalComputerName())),
      devicesCombo_(new QComboBox()),
      add_(new QPushButton(QStringLiteral("Add"))) {
  setWindowTitle(QStringLiteral("Network"));
  setObjectName(QStringLiteral("AddDevice"));
  computer_->setObjectName(QStringLiteral("Text1"));
  devicesCombo_->setObjectName(QStringLiteral("DevicesCombo"));
  add_->setObjectName(QStringLiteral("OKButton"));
  add_->setAutoDefault(false);  // Enter in the computer box lists, it does not add
  auto* frame = new QGroupBox(QStringLiteral("Network Node"));
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("Machine Name:")), 0, 0);
  grid->addWidget(computer_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Installed Devices:")), 2, 0);
  grid->addWidget(devicesCombo_, 3, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(add_, 0, Qt::AlignRight);
  // AddChosen reads the computer's name at the moment of the click. Entries left over from the
  // former name would pair a device of one computer with the name of another, so the first
  // keystroke empties the list and disables Add.
  connect(computer_, &QLineEdit::textEdited, this, [this] {
    add_->setEnabled(false);
    devicesCombo_->clear();
  });
  connect(computer_, &QLineEdit::returnPressed, this, [this] { ListInstalledDevices(); });
  connect(add_, &QPushButton::clicked, this, [this] { AddChosen(); });
}

void AddDeviceDialog::SetInput(IUnknown* input) {
  acq_ = com::Query<IAcq>(CComPtr<IUnknown>(input));
  ready_ = static_cast<bool>(acq_);
}

void AddDeviceDialog::Show(bool modal) {
  ListInstalledDevices();
  ShowDialog(*this, modal);
}

bool AddDeviceDialog::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) ListInstalledDevices();
  return QDialog::event(event);
}

void AddDeviceDialog::closeEvent(QCloseEvent* event) {
  // Cleared before the close event is raised, so a handler that asks Ready() already gets false.
  ready_ = false;
  QDialog::closeEvent(event);
  if (events_.addDeviceClose) events_.addDeviceClose();
}

// The installed devices of the named computer that the host does not keep
// out; "Empty", and nothing to add, when none is left. A failure (a computer
// that cannot be reached) keeps the entries listed before it.
void AddDeviceDialog::ListInstalledDevices() {
  // The window can be activated before an acquisition has been set.
  if (!acq_) return;
  devicesCombo_->clear();
  int listed = 0;
  try {
    const CComPtr<IInstalledDevices> installed =
        Get<CComPtr<IInstalledDevices>>(acq_, &IAcq::get_InstalledDevices, CComVariant(ToBstr(computer_->text())));
    for (long i = 1, n = CountOf(installed); i <= n; ++i) {
      const auto device = ItemOf(installed, i);
      DeviceType type = Get<DeviceType>(device, &IInstalledDevice::get_DeviceType);
      bool cancel = false;
      if (events_.preDisplayDevice) events_.preDisplayDevice(&type, &cancel);
      if (cancel) continue;
      devicesCombo_->addItem(NameOf(device), QVariant::fromValue(static_cast<qlonglong>(i)));
      ++listed;
    }
  } catch (const std::exception& error) {
    ui::MessageBox(this, error.what(), "Lumetra", ui::MB_OK);
    // Clears the thread's COM error object, so that a later failure is not described with this
    // one's text.
    SetErrorInfo(0, nullptr);
    return;
  }
  if (listed == 0) {
    devicesCombo_->addItem(QStringLiteral("Empty"));
    // Qt makes the first item added to an empty box the current one. Index -1 undoes that, so
    // currentText() is empty and "Empty" cannot pass for a device name.
    devicesCombo_->setCurrentIndex(-1);
  } else {
    devicesCombo_->setCurrentIndex(0);
  }
  devicesCombo_->setEnabled(listed > 0);
  add_->setEnabled(listed > 0);
}

// The control hears of an add only when it happened.
void AddDeviceDialog::AddChosen() {
  const bool added = Reported(events_.error, [&] {
    const CComPtr<IDevices> devices = Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices);
    CComPtr<IDevice> device;
    Call(devices, &IDevices::AddByName, ToBstr(devicesCombo_->currentText()).Get(),
         CComVariant(ToBstr(computer_->text())), &device);
  });
  if (added && events_.addDeviceApply) events_.addDeviceApply();
}

}  // namespace lumetra
