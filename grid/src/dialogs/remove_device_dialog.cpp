#include "dialogs/remove_device_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "com/error_info.h"
#include "dialogs/reported.h"
#include "dialogs/show_dialog.h"
#include "model/model_get.h"
#include "quendo/devices.h"

namespace lumetra {

RemoveDeviceDialog::RemoveDeviceDialog(ControlDialogEvents events)
    : events_(std::move(events)), devicesCombo_(new QComboBox()), remove_(new QPushButton(QStringLiteral("Remove"))) {
  setWindowTitle(QStringLiteral("Remove Acquisiton Device"));
  setObjectName(QStringLiteral("RemoveDevice"));
  devicesCombo_->setObjectName(QStringLiteral("DevicesCombo"));
  devicesCombo_->setEditable(true);
  remove_->setObjectName(QStringLiteral("OKButton"));
  auto* frame = new QGroupBox(QStringLiteral("Available Devices"));
  auto* inFrame = new QVBoxLayout(frame);
  inFrame->addWidget(devicesCombo_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(remove_, 0, Qt::AlignRight);
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveChosen(); });
}

void RemoveDeviceDialog::SetInput(IUnknown* input) {
  ready_ = false;
  const CComPtr<IAcq> acq = com::Query<IAcq>(CComPtr<IUnknown>(input));
  if (!acq) return;
  acq_ = acq;
  ready_ = CountOf(Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices)) != 0;
}

void RemoveDeviceDialog::Show(bool modal) {
  ListDevices();
  ShowDialog(*this, modal);
}

bool RemoveDeviceDialog::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) ListDevices();
  return QDialog::event(event);
}

// A failure ends the listing and is reported through the error event.
void RemoveDeviceDialog::ListDevices() {
  if (!ready_) return;
  Reported(events_.error, [&] {
    const CComPtr<IDevices> devices = Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices);
    const long count = CountOf(devices);
    devicesCombo_->clear();
    const bool any = count >= 1;
    if (!any) devicesCombo_->addItem(QStringLiteral("Empty"));
    for (long i = 1; i <= count; ++i) devicesCombo_->addItem(NameOf(ItemOf(devices, i)));
    devicesCombo_->setCurrentIndex(0);
    devicesCombo_->setEnabled(any);
    remove_->setEnabled(any);
  });
}

// The chosen device goes (text typed into the list chooses none, and then
// nothing goes); the list is read anew either way, and the control hears of
// a removal only when one happened.
void RemoveDeviceDialog::RemoveChosen() {
  bool removed = false;
  try {
    const CComPtr<IDevices> devices = Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices);
    const int chosen = devicesCombo_->currentText() == devicesCombo_->itemText(devicesCombo_->currentIndex())
                           ? devicesCombo_->currentIndex()
                           : -1;
    Call(com::Query<IVyxCollFull>(devices), &IVyxCollFull::RemoveByIndex, static_cast<LONG>(chosen + 1));
    removed = true;
  } catch (const std::exception&) {
    // Nothing to remove: the list is refreshed all the same.
  }
  SetErrorInfo(0, nullptr);
  ListDevices();
  if (removed && events_.removeDeviceApply) events_.removeDeviceApply();
}

}  // namespace lumetra
