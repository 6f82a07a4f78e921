/*
 * Edits one PC card's name, model and socket in record_ and adds the interrupt and I/O base found
 * for the chosen socket. The model and socket handlers first put the new choice into record_ and
 * write it through, then rebuild the socket list, then show the resources. That order matters,
 * because the list is filtered by the record's model and the resources belong to the entry
 * selected in the list. buildSockets fills sockets_ and showSocketResources reads it, so the
 * latter must not run first.
 */
#include "pc_card_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "applet/notice.h"
#include "kernel/os_family.h"
#include "port_lists.h"

namespace applet::gui {
namespace {

// Must not exceed the size of sockets_, which buildSockets indexes up to this count.
constexpr int kSockets = 4;
// The NT branch takes just a base from the card, so a base of 0x300 is shown as 0300 - 0307.
constexpr int kCardIoLength = 8;

// Windows 2000 counts sockets from 0, the others from 1.
bool isWindows2000() { return kernel::CurrentOsFamily() == kernel::OsFamily::WindowsNT; }

}  // namespace

PcCardPage::PcCardPage(SheetContext context) : FamilyPage("Vyx Properties", QSize(250, 150), context) {
  Place(new QGroupBox(QStringLiteral("Device Settings")), QRect(7, 7, 236, 66));
  Place(new QLabel(QStringLiteral("Device Name")), QRect(14, 20, 60, 8));
  Place(new QLabel(QStringLiteral("Device Type")), QRect(14, 38, 60, 8));
  Place(new QLabel(QStringLiteral("Socket Number")), QRect(14, 56, 60, 8));
  name_ = Place(new QLineEdit, QRect(80, 18, 155, 12));
  type_ = Place(new QComboBox, QRect(80, 36, 155, 12));
  socket_ = Place(new QComboBox, QRect(80, 54, 155, 12));
  Place(new QGroupBox(QStringLiteral("Device Resources")), QRect(7, 78, 236, 66));
  resources_ = Place(makeResourceList(), QRect(14, 90, 222, 48));
  name_->setObjectName("name");
  type_->setObjectName("type");
  socket_->setObjectName("socket");
  name_->setMaxLength(63);
  type_->addItem(QStringLiteral("Vyx/112B"), 9);
  type_->addItem(QStringLiteral("Vyx/216B"), 10);
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    if (!IsInitialized()) return;
    record_.deviceType = currentCode(type_);
    writeThrough();
    buildSockets();
    showSocketResources();
    setTabText(type_->currentText().toStdString());
    SetModified();
  });
  // activated fires for the user's choice only, so the selection buildSockets makes does not come
  // back here.
  connect(socket_, &QComboBox::activated, this, [this] {
    if (!IsInitialized() || socket_->currentIndex() < 0) return;
    record_.socket = socketOfLabel(socket_->currentIndex());
    writeThrough();
    buildSockets();
    showSocketResources();
    SetModified();
  });
  connect(name_, &QLineEdit::textEdited, this, [this] {
    record_.aliasName = nameFromEdit(name_);
    writeThrough();
    SetModified();
  });
}

int PcCardPage::socketOfLabel(int index) const {
  // Skips the seven characters of "Socket ", so "Socket 3" gives 3 on the NT family and 2
  // elsewhere.
  const int number = socket_->itemText(index).mid(7).toInt();  // "Socket n"
  return isWindows2000() ? number : number - 1;
}

void PcCardPage::buildSockets() {
  std::vector<int> candidates;
  for (int socket = 0; socket < kSockets; ++socket) {
    // Kept before the filter, so all four entries are fresh and sit at their own socket number.
    sockets_[socket] = findPcCardSocket(socket);
    if (sockets_[socket].code != record_.deviceType) continue;
    bool usedElsewhere = false;
    for (const auto& other : store().familyTable(vorq::config_store::Family::VyxPCC).slots) {
      // The device's own slot is told by its name, so its present socket stays on offer.
      if (other.used() && other.aliasName != record_.aliasName && other.socket == socket) usedElsewhere = true;
    }
    if (!usedElsewhere) candidates.push_back(socket);
  }
  const QSignalBlocker quiet(socket_);
  socket_->clear();
  for (int socket : candidates)
    socket_->addItem(QStringLiteral("Socket %1").arg(isWindows2000() ? socket : socket + 1), socket);
  // A socket from 0 to 3 that is not in the new list becomes -1; a record without one takes the
  // first candidate.
  if (record_.socket >= 0 && record_.socket < kSockets) {
    if (!selectCode(socket_, record_.socket)) {
      record_.socket = -1;
      writeThrough();
    }
  } else if (!candidates.empty()) {
    record_.socket = candidates.front();
    writeThrough();
    socket_->setCurrentIndex(0);
  } else {
    socket_->setCurrentIndex(-1);
  }
}

void PcCardPage::showSocketResources() {
  resources_->clear();
  if (socket_->currentIndex() < 0) return;
  const PcCardSocket& card = sockets_[socketOfLabel(socket_->currentIndex())];
  PortResources shown;
  if (isWindows2000()) {
    shown.interrupt = card.interrupt;
    shown.firstBase = card.ioBase;
    shown.firstLength = kCardIoLength;
    record_.vyxModel = card.model;
    record_.driverInstance = card.instance;
  } else {
    const std::optional<NodeResources> node = queryDeviceNodeResources(card.deviceNode);
    // No answer leaves the list empty and the record's interrupt and base as they were.
    if (!node) return;
    shown.interrupt = node->interrupt;
    shown.firstBase = node->ioBase;
    shown.firstLength = node->ioLength;
  }
  showResources(resources_, shown);
  record_.interruptLevel = shown.interrupt;
  record_.baseAddress = shown.firstBase;
  writeThrough();
}

void PcCardPage::showRecord() {
  {
    // Selecting the model here must not run its handler, which would mark the page modified.
    const QSignalBlocker quiet(type_);
    selectCode(type_, record_.deviceType);
  }
  name_->setText(QString::fromStdString(record_.aliasName));
  buildSockets();
  showSocketResources();
  setTabText(type_->currentText().toStdString());
}

void PcCardPage::takeValues() {
  record_.aliasName = nameFromEdit(name_);
  if (type_->currentIndex() >= 0) record_.deviceType = currentCode(type_);
  if (socket_->currentIndex() >= 0) record_.socket = socketOfLabel(socket_->currentIndex());
}

bool PcCardPage::validate() {
  if (!validateName(name_, "Warning")) return false;
  if (socket_->currentIndex() < 0) {
    notify({"Invalid Socket setting", "Error", kIconWarning});
    return false;
  }
  return true;
}

}  // namespace applet::gui
