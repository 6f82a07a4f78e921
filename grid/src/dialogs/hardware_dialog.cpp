/*
 * Keeps the linked lists of the add and remove dialogs in step. SetInput fills the device list and
 * selects the first device through the virtual SelectDevice; a change of kind ends in the virtual
 * FillForKind, so the derived class decides what is read. devices_, device_ and kind_ are the
 * state both sides share.
 */
#include "dialogs/hardware_dialog.h"

#include <QComboBox>
#include <QLabel>

#include "dialogs/show_dialog.h"
#include "dialogs/signal_kinds.h"
#include "model/model_get.h"

namespace lumetra {

HardwareDialog::HardwareDialog(ControlDialogEvents events, const QString& kindText, const Captions& captions)
    : events_(std::move(events)),
      acqDevices_(new QComboBox()),
      deviceCollections_(new QComboBox()),
      kindLabel_(new QLabel(kindText)),
      supportedDevices_(new QComboBox()),
      captions_(captions) {
  acqDevices_->setObjectName(QStringLiteral("AcqDevices"));
  deviceCollections_->setObjectName(QStringLiteral("DeviceCollections"));
  supportedDevices_->setObjectName(QStringLiteral("SupportedDevices"));
  // activated fires only for the user's own choice, not for setCurrentIndex, which is why
  // SetInput, SetSignalKind and LoadKinds call the follow-up themselves.
  connect(acqDevices_, &QComboBox::activated, this, [this](int position) { SelectDevice(position); });
  connect(deviceCollections_, &QComboBox::activated, this, [this] { FillForKind(); });
}

void HardwareDialog::SetInput(IUnknown* input) {
  devices_ = com::Query<IDevices>(CComPtr<IUnknown>(input));
  const long count = devices_ ? CountOf(devices_) : 0;
  if (count == 0) return;
  ready_ = true;
  acqDevices_->clear();
  for (long i = 1; i <= count; ++i) acqDevices_->addItem(NameOf(ItemOf(devices_, i)));
  acqDevices_->setCurrentIndex(0);
  SelectDevice(0);
}

void HardwareDialog::SetSignalKind(SignalKind kind) {
  const int k = static_cast<int>(kind);
  if (k < 0 || k >= static_cast<int>(captions_.size())) return;
  setWindowTitle(QString::fromLatin1(captions_[static_cast<std::size_t>(k)]));
  // kind_ outlives the list's selection: before LoadKinds has filled the list, setCurrentIndex
  // finds no row, and LoadKinds later selects the kind from here.
  kind_ = k;
  deviceCollections_->setCurrentIndex(k);
  FillForKind();
  deviceCollections_->hide();
  kindLabel_->hide();
  NarrowToKind();
}

void HardwareDialog::Show(bool modal) { ShowDialog(*this, modal); }

void HardwareDialog::LoadKinds() {
  deviceCollections_->clear();
  for (const SignalKindRow& row : kSignalKinds) deviceCollections_->addItem(QString::fromLatin1(row.text));
  deviceCollections_->setCurrentIndex(kind_);
  FillForKind();
}

}  // namespace lumetra
