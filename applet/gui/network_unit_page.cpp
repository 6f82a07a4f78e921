/*
 * Edits the record of a unit reached by IP address, where the address is either derived from the
 * serial number or typed by hand. setAutomatic() keeps the two radios, the address field's enabled
 * state and the derived address in step, both for clicks and when showRecord() loads a record.
 * Edits mark the page modified but stay in the controls until takeValues() copies them into
 * record_. validate() works from the controls, so it does not depend on takeValues() having run.
 */
#include "network_unit_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "applet/ip_address.h"
#include "applet/notice.h"

namespace applet::gui {
namespace {

struct Spec {
  const char* caption;
  std::initializer_list<std::pair<const char*, int>> types;
};

const Spec& specOf(NetworkPageKind kind) {
  // Rows stand in the order of NetworkPageKind, whose value is the index. The table is static
  // because callers keep a reference and the type lists point to arrays that live as long as it
  // does.
  static const Spec kSpecs[] = {
      {"Pelmora2000E Properties", {{"Pelmora/2000E", 4119}}},
      {"Properties", {{"Tremolux516E", 4126}, {"Tqm25", 4127}}},
  };
  return kSpecs[static_cast<int>(kind)];
}

}  // namespace

NetworkUnitPage::NetworkUnitPage(NetworkPageKind kind, SheetContext context)
    : FamilyPage(specOf(kind).caption, QSize(250, 150), context) {
  Place(new QLabel(QStringLiteral("Device Name")), QRect(14, 14, 60, 8));
  Place(new QLabel(QStringLiteral("Device Type")), QRect(14, 32, 60, 8));
  Place(new QLabel(QStringLiteral("Serial Number")), QRect(14, 50, 60, 8));
  Place(new QLabel(QStringLiteral("IP Address")), QRect(14, 68, 60, 8));
  name_ = Place(new QLineEdit, QRect(80, 12, 155, 12));
  type_ = Place(new QComboBox, QRect(80, 30, 155, 12));
  serial_ = Place(new QLineEdit, QRect(80, 48, 155, 12));
  ip_ = Place(new QLineEdit, QRect(80, 66, 155, 12));
  Place(new QGroupBox(QStringLiteral("IP Address Setting")), QRect(7, 86, 236, 50));
  auto_ = Place(new QRadioButton(QStringLiteral("Auto IP Setting")), QRect(14, 100, 120, 10));
  manual_ = Place(new QRadioButton(QStringLiteral("Manual IP Setting")), QRect(14, 116, 120, 10));
  name_->setObjectName("name");
  type_->setObjectName("type");
  serial_->setObjectName("serial");
  ip_->setObjectName("ip");
  auto_->setObjectName("auto");
  manual_->setObjectName("manual");
  name_->setMaxLength(63);
  serial_->setMaxLength(63);
  ip_->setMaxLength(63);
  // Each radio is a group of its own: the page sets both by hand.
  auto_->setAutoExclusive(false);
  manual_->setAutoExclusive(false);
  for (const auto& [text, code] : specOf(kind).types) type_->addItem(QString::fromUtf8(text), code);
  // Setting a radio from code does not emit clicked, so setAutomatic() cannot call itself through
  // these handlers. With exclusivity off, a click on the checked radio clears it, and the handler
  // sets it again.
  connect(auto_, &QRadioButton::clicked, this, [this] {
    setAutomatic(true);
    SetModified();
  });
  connect(manual_, &QRadioButton::clicked, this, [this] {
    setAutomatic(false);
    SetModified();
  });
  // textChanged also fires for text set by code, which is why showRecord() blocks this field's
  // signals while loading.
  connect(serial_, &QLineEdit::textChanged, this, [this] {
    if (auto_->isChecked()) ip_->setText(QString::fromStdString(automaticIpAddress(serial_->text().toStdString())));
    SetModified();
  });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    setTabText(type_->currentText().toStdString());
    SetModified();
  });
  connect(name_, &QLineEdit::textEdited, this, [this] { SetModified(); });
  connect(ip_, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

// Switching to manual leaves the last address in the field as a starting point. Switching to
// automatic replaces whatever was typed.
void NetworkUnitPage::setAutomatic(bool automatic) {
  auto_->setChecked(automatic);
  manual_->setChecked(!automatic);
  ip_->setEnabled(!automatic);
  if (automatic) ip_->setText(QString::fromStdString(automaticIpAddress(serial_->text().toStdString())));
}

void NetworkUnitPage::showRecord() {
  const QSignalBlocker quietSerial(serial_);
  const QSignalBlocker quietType(type_);
  name_->setText(QString::fromStdString(record_.aliasName));
  serial_->setText(QString::fromStdString(record_.serialNum));
  ip_->setText(QString::fromStdString(record_.ipAddress));
  selectCode(type_, record_.deviceType);
  // 0 means automatic and any other value manual. The serial number must already be in its field,
  // because the automatic case derives the address from it and replaces the stored one shown
  // above.
  setAutomatic(record_.ipAuto == 0);
  // The type combo's signals are blocked here, so its handler does not set the tab text.
  setTabText(type_->currentText().toStdString());
}

void NetworkUnitPage::takeValues() {
  record_.portIndex = 0;
  record_.protocol = 7;
  if (type_->currentIndex() >= 0) record_.deviceType = currentCode(type_);
  record_.aliasName = nameFromEdit(name_);
  record_.serialNum = serial_->text().toStdString();
  record_.ipAuto = auto_->isChecked() ? 0 : -1;
  // Derived from the serial number just stored, so the assignment to serialNum has to come first.
  record_.ipAddress = auto_->isChecked() ? automaticIpAddress(record_.serialNum) : ip_->text().toStdString();
  // For these units dmaChannel carries the packed address. If the text does not pack, the field
  // keeps its former value.
  if (const auto packed = packIpAddress(record_.ipAddress)) record_.dmaChannel = static_cast<std::int32_t>(*packed);
}

bool NetworkUnitPage::validate() {
  if (!validateName(name_, "Error")) return false;
  // An address that does not pack into four octets would reach the unit's
  // children and the driver as another address.
  const std::string address =
      auto_->isChecked() ? automaticIpAddress(serial_->text().toStdString()) : ip_->text().toStdString();
  if (!packIpAddress(address)) {
    notify({kInvalidIpAddressText, "Error", kIconWarning});
    return false;
  }
  return true;
}

}  // namespace applet::gui
