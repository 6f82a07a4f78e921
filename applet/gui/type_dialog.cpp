/*
 * Offers the models that may be added and turns the chosen one into a new device with its sheet.
 * The constructor fills the box once from the store's current device, and pressOk hands the
 * selected code to the store. A failed addition shows a box and leaves the dialog open for another
 * choice.
 */
#include "type_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "applet/notice.h"
#include "applet/type_lists.h"
#include "device_sheet.h"
#include "ui/display_com_error.h"
#include "ui/title_bar.h"
#include "vorq/config_store/messages.h"

namespace applet::gui {

TypeDialog::TypeDialog(vorq::config_store::DeviceStore& store, QWidget* parent) : QDialog(parent), store_(store) {
  setWindowTitle(QStringLiteral("Select Device Type"));
  auto* group = new QGroupBox(QStringLiteral("Device Type"), this);
  types_ = new QComboBox(group);
  types_->setObjectName("types");
  (new QVBoxLayout(group))->addWidget(types_);
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  // The kind of list follows the type of the store's current device. Each item carries its code as
  // data, which pressOk reads back.
  for (const TypeEntry& entry : typeList(typeListKindFor(store_.currentDevice().deviceType)))
    types_->addItem(QString::fromUtf8(entry.text.data(), static_cast<int>(entry.text.size())), entry.code);
  types_->setCurrentIndex(0);
  setMinimumWidth(ui::TitleBarWidth(*this));
  connect(ok, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { pressOk(); }); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TypeDialog::pressOk() {
  // An empty list has no current item, so there is no code to add.
  if (types_->currentIndex() < 0) return;
  const vorq::config_store::StoreResult added = store_.addDevice(types_->currentData().toInt());
  if (added.outcome == vorq::config_store::Outcome::FamilyFull) {
    notify({std::string(vorq::config_store::kFamilyFullText), kApplicationTitle, kBoxOk});
    return;
  }
  if (!added.ok()) {
    notify({added.message, kApplicationTitle, kIconWarning});
    return;
  }
  runDeviceSheet(store_, false, this);
  // Ends with the rejected result whatever became of the sheet, so the caller cannot tell from it
  // that a device was added.
  reject();
}

}  // namespace applet::gui
