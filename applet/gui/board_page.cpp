/*
 * Edits one device that is bound to a PCI board by bus location, for both plain Ostrane/2000 and
 * Vyxtherm records. showRecord() starts the driver, fills the board list from the present devices
 * and picks an entry; choosing a board then sets the type list and the tab text. takeValues()
 * copies the controls into record_, which FamilyPage writes to the store after validate() has
 * passed. A new record takes a shorter path: showRecord() stores it at once, before the user has
 * changed a thing.
 */
#include "board_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

#include "applet/driver_services.h"
#include "applet/notice.h"
#include "kernel/os_family.h"
#include "vorq/config_store/families.h"

namespace applet::gui {
namespace {

constexpr std::array<std::int32_t, 6> kBoardCodes = {17, 18, 19, 20, 21, 22};
constexpr int kNoBoard = -1;

struct Spec {
  const char* caption;
  const char* boardLabel;
  const char* unavailable;
};

// Indexed by the enum's value, so the entries must stay in the order of BoardPageKind.
const Spec& specOf(BoardPageKind kind) {
  static const Spec kSpecs[] = {
      {"Ostrane/2000 Properties", "Ostrane/2000 Series &Hardware:", "Ostrane/2000 series device not available"},
      {"Vyxtherm Properties", "Vyxtherm Series &Hardware:", "Vyxtherm series device not available"},
  };
  return kSpecs[static_cast<int>(kind)];
}

// The Vyxtherm code brought in line with the board it sits on.
std::int32_t vyxthermCodeOnBoard(std::int32_t vyxtherm, std::int32_t boardCode) {
  // Codes 17, 18 and 22 restrict the Vyxtherm code; on 19 to 21 it passes through. So 1024 becomes
  // 512 on a 17 and 2048 on an 18, but stays 1024 on a 22.
  if (boardCode == 17 && (vyxtherm == 256 || vyxtherm == 1024 || vyxtherm == 2048)) return 512;
  if (boardCode == 18 && (vyxtherm == 256 || vyxtherm == 512 || vyxtherm == 1024)) return 2048;
  if (boardCode == 22 && vyxtherm == 512) return 256;
  if (boardCode == 22 && vyxtherm == 2048) return 1024;
  return vyxtherm;
}

// A location another configured Ostrane/2000 key holds.
bool locationTaken(const vorq::config_store::DeviceStore& store, const std::string& self, std::int32_t location) {
  // The page's own record is told apart by its alias, so its own location does not count as taken.
  for (const auto& record : store.familyTable(vorq::config_store::Family::Ostrne2K).slots) {
    if (record.used() && record.aliasName != self && record.baseAddress == location) return true;
  }
  return false;
}

}  // namespace

BoardPage::BoardPage(BoardPageKind kind, SheetContext context, std::int32_t vyxthermCode)
    : FamilyPage(specOf(kind).caption, QSize(250, 150), context), kind_(kind), vyxthermCode_(vyxthermCode) {
  Place(new QGroupBox(QStringLiteral("Device Settings")), QRect(7, 7, 236, 136));
  auto* nameLabel = Place(new QLabel(QStringLiteral("Device &Name:")), QRect(14, 20, 70, 8));
  auto* typeLabel = Place(new QLabel(QStringLiteral("Device &Type:")), QRect(14, 38, 70, 8));
  auto* boardLabel = Place(new QLabel(QString::fromUtf8(specOf(kind).boardLabel)), QRect(14, 56, 150, 8));
  name_ = Place(new QLineEdit, QRect(90, 18, 145, 12));
  type_ = Place(new QComboBox, QRect(90, 36, 145, 12));
  board_ = Place(new QComboBox, QRect(14, 68, 221, 12));
  nameLabel->setBuddy(name_);
  typeLabel->setBuddy(type_);
  boardLabel->setBuddy(board_);
  auto* note = Place(new QLabel(QStringLiteral(
                         "*The serial number is shown for reference only.  When you have multiple boards a device "
                         "name is matched to a particular board by physical slot, not by serial number.")),
                     QRect(14, 84, 221, 34));  // room for a fourth line
  note->setWordWrap(true);
  resources_ = Place(new QPushButton(QStringLiteral("Device &Resources...")), QRect(14, 120, 90, 14));
  name_->setObjectName("name");
  type_->setObjectName("type");
  board_->setObjectName("board");
  name_->setMaxLength(63);
  // The type follows the chosen board through onBoardSelected(); the user cannot set it.
  type_->setEnabled(false);
  for (std::int32_t code : kBoardCodes)
    type_->addItem(QStringLiteral("Ostrane/%1").arg(vorq::config_store::ostraneModelNumber(code)), code);
  connect(board_, &QComboBox::currentIndexChanged, this, [this] {
    onBoardSelected();
    SetModified();
  });
  connect(name_, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

void BoardPage::showRecord() {
  // The PCI-board driver lists the boards it finds when it starts.
  if (kernel::CurrentOsFamily() == kernel::OsFamily::WindowsNT) {
    // This must come before fillBoards(), or boards the driver finds at its start would be missing
    // from the list.
    if (SC_HANDLE manager = openServiceManager()) {
      startDriverService(manager, "ostrne2k");
      CloseServiceHandle(manager);
    }
  }
  name_->setText(QString::fromStdString(record_.aliasName));
  {
    // Filling the list moves its selection, which would mark the page modified; the signal is held
    // back and onBoardSelected() is called once by hand.
    const QSignalBlocker quiet(board_);
    selectCode(type_, record_.deviceType);
    fillBoards();
  }
  onBoardSelected();
  // onBoardSelected() returns early without a board, so the tab gets the record's own model here.
  setTabText(type_->currentText().toStdString());
  // The device's own properties dialog of Windows 9x has no counterpart
  // here.
  resources_->hide();
  if (record_.isNew) {
    takeValues();
    // Cleared before the write, so that the record handed to the store no longer counts as new.
    record_.isNew = false;
    writeThrough();
  }
}

void BoardPage::fillBoards() {
  present_ = presentDevicesOfTypes(kBoardCodes);
  board_->clear();
  if (present_.empty()) {
    board_->addItem(QStringLiteral("None Detected"), kNoBoard);
    return;
  }
  // The board at the record's own location wins wherever it stands in the list. Failing that, the
  // first entry is chosen and then replaced once by the first later entry of the record's type:
  // with free boards of types 17, 18 and 18 and a record of type 18, index 0 gives way to index 1
  // and the third entry changes nothing.
  bool finalChoice = false;
  bool replacedByCode = false;
  for (const PresentDevice& device : present_) {
    const std::int32_t location = device.location.value_or(0);
    const QString line = QString::fromStdString(formatPresentDevice(device));
    if (location == record_.baseAddress) {
      board_->addItem(line, location);
      board_->setCurrentIndex(board_->count() - 1);
      finalChoice = true;
      continue;
    }
    if (locationTaken(store(), record_.aliasName, location)) continue;
    board_->addItem(line, location);
    if (finalChoice) continue;
    if (board_->count() == 1) {
      board_->setCurrentIndex(0);
    } else if (!replacedByCode && device.deviceType == record_.deviceType) {
      board_->setCurrentIndex(board_->count() - 1);
      replacedByCode = true;
    }
  }
  // Boards exist, but other records hold them; the placeholder's code makes validate() refuse the
  // page.
  if (board_->count() == 0) board_->addItem(QStringLiteral("All Boards Assigned"), kNoBoard);
}

bool BoardPage::boardAvailable() const { return board_->currentIndex() >= 0 && currentCode(board_) != kNoBoard; }

void BoardPage::onBoardSelected() {
  if (!boardAvailable()) return;
  const std::int32_t location = currentCode(board_);
  for (const PresentDevice& device : present_) {
    if (device.location == location && device.deviceType) selectCode(type_, *device.deviceType);
  }
  setTabText(type_->currentText().toStdString());
}

void BoardPage::takeValues() {
  record_.aliasName = nameFromEdit(name_);
  if (type_->currentIndex() >= 0) record_.deviceType = currentCode(type_);
  // Reached from showRecord() for a new record, as validate() stops the other callers first. The
  // old location and serial number stay.
  if (!boardAvailable()) {
    record_.interruptLevel = -1;
    return;
  }
  record_.baseAddress = currentCode(board_);
  if (const auto board = findPresentDeviceByLocation(record_.deviceType, record_.baseAddress)) {
    // For these boards dmaChannel carries the serial number, 0 if unknown, and interruptLevel the
    // Vyxtherm code. planSheet() reads interruptLevel back: 256 or more opens the Vyxtherm page,
    // so a plain board stores 0.
    record_.dmaChannel = static_cast<std::int32_t>(board->serialNumber.value_or(0));
    record_.protocol = board->protocol;
  }
  if (kind_ == BoardPageKind::Ostrane2000) {
    record_.interruptLevel = 0;
  } else {
    vyxthermCode_ = vyxthermCodeOnBoard(vyxthermCode_, record_.deviceType);
    record_.interruptLevel = vyxthermCode_;
  }
}

bool BoardPage::validate() {
  if (!validateName(name_, "Warning")) return false;
  if (!boardAvailable()) {
    notify({specOf(kind_).unavailable, "Warning", kBoxOk});
    return false;
  }
  return true;
}

}  // namespace applet::gui
