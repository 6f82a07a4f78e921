// The family pages on the default machine: what they list from the
// simulated hardware, and what they write to the store that the drivers and
// the hardware API library then read.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "applet_fixture.h"
#include "board_page.h"
#include "inventory_dialog.h"
#include "isa_board_page.h"
#include "network_unit_page.h"
#include "parallel_unit_page.h"
#include "pc_card_page.h"
#include "type_dialog.h"
#include "vorq/config_store/device_list.h"
#include "vorq/vorq.h"

namespace applet::testing {
namespace {

using PagesTest = AppletTest;

// Picks the entry whose item data equals `code`, so the test doesn't depend on the list's order or
// wording. findData gives -1 for a code the list lacks. The ASSERT then returns from this helper
// only, before OK is pressed, and the calling handler carries on.
void chooseType(gui::TypeDialog& types, int code) {
  auto* combo = types.findChild<QComboBox*>("types");
  ASSERT_GE(combo->findData(code), 0) << code;
  combo->setCurrentIndex(combo->findData(code));
  types.pressOk();
}

// The ASSERT macros work only in functions returning void, so a widget that is not found is
// reported with EXPECT and null is still returned. Callers dereference the result at once, so both
// the object name and the widget class must match what the page creates.
template <class Widget>
Widget* field(QWidget& page, const char* name) {
  auto* widget = page.findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Reads the store afresh on each call and returns the first device of that type in list order, so
// with two devices of one type the later one is not found this way.
std::optional<vorq::config_store::ConfiguredDevice> deviceOfType(std::int32_t code) {
  for (const auto& device : vorq::config_store::readConfiguredDevices().devices) {
    if (device.record.deviceType == code) return device;
  }
  return std::nullopt;
}

// Serial number 1193046 is 0x123456. Its three bytes 0x12, 0x34 and 0x56 become the octets 18, 52
// and 86 after a fixed 10, which gives 10.18.52.86.
TEST_F(PagesTest, APelmora2000EAddedOnTheNetworkTakesItsAddressFromItsSerialNumber) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Computer"));
  // Both handlers must be in place before pressAdd. The dialogs are answered inside that call, and
  // the store is read as soon as it returns.
  onTypeDialog = [](gui::TypeDialog& types) {
    screenshot(types, "type_dialog");
    chooseType(types, 4119);
  };
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::NetworkUnitPage>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet.GetPageCount(), 2);  // and the test page
    EXPECT_TRUE(field<QRadioButton>(*page, "auto")->isChecked());
    // In automatic mode the address field can't be edited; typing the serial number is what fills
    // it.
    EXPECT_FALSE(field<QLineEdit>(*page, "ip")->isEnabled());
    field<QLineEdit>(*page, "serial")->setText("1193046");
    EXPECT_EQ(field<QLineEdit>(*page, "ip")->text(), "10.18.52.86");
    screenshot(sheet, "network_unit_page");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressAdd();
  const auto added = deviceOfType(4119 & 0xFFFF);
  std::optional<vorq::config_store::ConfiguredDevice> unit;
  // The machine already holds a unit named NetworkUnit, so a match on the type alone could pick
  // that one. Leaving out its name makes sure the record checked below is the one just added.
  for (const auto& device : vorq::config_store::readConfiguredDevices().devices) {
    if (device.record.deviceType == 4119 && device.record.aliasName != "NetworkUnit") unit = device;
  }
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->record.ipAddress, "10.18.52.86");
  EXPECT_EQ(unit->record.serialNum, "1193046");
  EXPECT_EQ(unit->record.ipAuto, 0);
  // The packed address is kept in the dmaChannel field: 10 is 0x0A in the lowest byte, then 0x12,
  // 0x34 and 0x56 above it. The cast lets the signed field be compared with an unsigned literal.
  EXPECT_EQ(static_cast<std::uint32_t>(unit->record.dmaChannel), 0x5634120Au);  // 10, 18, 52, 86 lowest first
  EXPECT_EQ(unit->record.protocol, 7);
}

// Each refused address must leave the sheet open with a notice, and a good address typed into that
// same sheet must then be accepted and stored.
TEST_F(PagesTest, AManualAddressThatDoesNotPackIntoFourOctetsKeepsTheUserOnThePage) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("NetworkUnit"));
  // Taken before the sheet opens, while the selected unit still has its old address.
  const std::int32_t before = inventory.store().currentDevice().dmaChannel;
  onSheet = [this](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::NetworkUnitPage>(sheet);
    ASSERT_NE(page, nullptr);
    field<QRadioButton>(*page, "manual")->click();
    // The first address has four parts but its last exceeds 255; the second has only valid numbers
    // but five of them. They fail for different reasons and share one message.
    for (const char* address : {"10.0.0.256", "10.0.0.1.1"}) {
      field<QLineEdit>(*page, "ip")->setText(address);
      sheet.PressButton(ui::PropertySheet::Button::Ok);
      EXPECT_TRUE(sheet.isVisible()) << address;
      EXPECT_EQ(shownTexts().back(), "Invalid IP Address");
    }
    field<QLineEdit>(*page, "ip")->setText("10.1.2.3");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
    EXPECT_FALSE(sheet.isVisible());
  };
  inventory.pressProperties();
  // Guards the check of dmaChannel below: had the unit held this value from the start, that check
  // would pass without anything being written.
  EXPECT_NE(before, 0x0302010A);
  const auto unit = vorq::config_store::findConfiguredDevice("NetworkUnit");
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->record.ipAddress, "10.1.2.3");
  EXPECT_EQ(unit->record.dmaChannel, 0x0302010A);
  // A manual address is stored as -1, where the automatic unit of the test above has 0.
  EXPECT_EQ(unit->record.ipAuto, -1);
}

TEST_F(PagesTest, ANameAnotherDeviceBearsIsRefusedBeforeAnythingIsWritten) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("IsaBoard"));
  onSheet = [this](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::IsaBoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    // The other device is called "Unit1". The lower-case spelling shows that names are compared
    // without regard to case.
    field<QLineEdit>(*page, "name")->setText("unit1");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(shownTexts().back(), "*Error - Another Device Already Configured With Name");
  };
  inventory.pressProperties();
  // The board is still found under its old name, so the refused name did not reach its record.
  EXPECT_TRUE(vorq::config_store::findConfiguredDevice("IsaBoard").has_value());
  // Counts over the whole list, because a lookup by name returns a single device and would not
  // reveal a second one. The one expected is Unit1 itself.
  int unitNames = 0;
  for (const auto& device : vorq::config_store::readConfiguredDevices().devices)
    unitNames += vorq::config_store::sameDeviceName(device.record.aliasName, "Unit1") ? 1 : 0;
  EXPECT_EQ(unitNames, 1);
}

TEST_F(PagesTest, ThePciPageListsTheBoardTheDriverFound) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("PciBoard"));
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::BoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->boardCombo()->count(), 1);
    // The comparison is exact, so the space after the model number is part of the expected text.
    EXPECT_EQ(page->boardCombo()->currentText(), "Bus 0, Slot 5, S/N 20001*, Model 2000 ");
    EXPECT_EQ(field<QComboBox>(*page, "type")->currentText(), "Ostrane/2000");
    screenshot(sheet, "pci_board_page");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressProperties();
  const auto board = vorq::config_store::findConfiguredDevice("PciBoard");
  ASSERT_TRUE(board.has_value());
  // For a PCI board the record reuses the ISA fields: baseAddress holds the slot (5) and
  // dmaChannel the serial number (20001), the same two values the combo entry shows.
  EXPECT_EQ(board->record.baseAddress, 5);
  EXPECT_EQ(board->record.dmaChannel, 20001);
  EXPECT_EQ(board->record.interruptLevel, 0);
}

// Runs in two halves. First a second board is added beside IsaBoard and must not be offered its
// settings. Then both are removed, so that a new board can take those settings and be opened by
// name.
TEST_F(PagesTest, ANewIsaBoardIsOfferedOnlyWhatTheOtherBoardLeavesFreeAndOpensThroughTheLibrary) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Computer"));
  onTypeDialog = [](gui::TypeDialog& types) { chooseType(types, 5); };
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::IsaBoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    // findText returns -1 for an entry that is not listed. 300H, IRQ10 and DMA5 are held by
    // IsaBoard, so the first base left to offer is 304H.
    EXPECT_EQ(page->baseCombo()->findText("300H"), -1);
    EXPECT_EQ(page->baseCombo()->currentText(), "304H");
    EXPECT_EQ(page->baseCombo()->itemText(page->baseCombo()->count() - 1), "3A4H");
    EXPECT_EQ(page->irqCombo()->findText("IRQ10"), -1);
    EXPECT_EQ(page->irqCombo()->currentText(), "None");
    EXPECT_EQ(page->dmaCombo()->findText("DMA5"), -1);
    screenshot(sheet, "isa_board_page");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressAdd();
  // The handler typed no name, so this is the one the page proposed by itself.
  const auto added = vorq::config_store::findConfiguredDevice("Ostrane1");
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->record.baseAddress, 0x304);
  // The choice "None" is stored as interrupt level 0.
  EXPECT_EQ(added->record.interruptLevel, 0);

  // The board of the machine, configured anew in the applet, opens through
  // the hardware API library.
  ASSERT_TRUE(inventory.selectItem("IsaBoard"));
  // Both boards have to go: the page opened next is expected to start at 300H, IRQ10 and DMA5,
  // which it would withhold while IsaBoard is still configured.
  inventory.pressRemove();
  ASSERT_TRUE(inventory.selectItem("Ostrane1"));
  inventory.pressRemove();
  ASSERT_TRUE(inventory.selectItem("Computer"));
  onTypeDialog = [](gui::TypeDialog& types) { chooseType(types, 7); };
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::IsaBoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->baseCombo()->currentText(), "300H");
    EXPECT_EQ(page->irqCombo()->currentText(), "IRQ10");
    EXPECT_EQ(page->dmaCombo()->currentText(), "DMA5");
    field<QLineEdit>(*page, "name")->setText("Bench ISA");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressAdd();
  const auto configured = vorq::config_store::findConfiguredDevice("Bench ISA");
  ASSERT_TRUE(configured.has_value());
  // With the two earlier boards removed, the new one takes the first slot again.
  EXPECT_EQ(configured->slot, 0);
  vyxSetDefaultErrorHandler(nullptr);
  // Opens by the name typed on the page, so this passes only if the library reads the record the
  // applet wrote. A negative result is an error, not a handle.
  const LONG handle = vyxOpen("Bench ISA");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(vyxClose(handle), VYX_ERROR_NONE);
}

TEST_F(PagesTest, ChangingAnIsaBoardsJumpersAdvisesAReboot) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("IsaBoard"));
  // The flags are read while the sheet is still open, which shows that the change is saved when
  // the combo changes and not when OK is pressed.
  onSheet = [&inventory](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::IsaBoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(inventory.store().boardsChanged()) << "opening the page changes nothing";
    EXPECT_FALSE(inventory.store().rebootAdvised());
    // Qt signals a change only when the index really differs, so the value picked must be listed
    // and must not be the board's present one. IRQ11 meets both conditions.
    page->irqCombo()->setCurrentIndex(page->irqCombo()->findText("IRQ11"));
    EXPECT_TRUE(inventory.store().boardsChanged());
    EXPECT_TRUE(inventory.store().rebootAdvised()) << "the change was saved with the boards changed";
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressProperties();
  const auto board = vorq::config_store::findConfiguredDevice("IsaBoard");
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->record.interruptLevel, 11);
}

// Flattens a list for comparison in one step: "first|second" for each row when the list has
// several columns, the bare text when it has one. Only top-level items are visited, and columns
// past the second are ignored.
QStringList rows(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    texts << (list->columnCount() > 1 ? item->text(0) + "|" + item->text(1) : item->text(0));
  }
  return texts;
}

TEST_F(PagesTest, AParallelUnitPageListsThePortsWithWhatTheyHoldAndCanDo) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Pelmora1"));
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::ParallelUnitPage>(sheet);
    ASSERT_NE(page, nullptr);
    QStringList ports;
    for (int i = 0; i < page->portCombo()->count(); ++i) ports << page->portCombo()->itemText(i);
    EXPECT_EQ(ports, (QStringList{"LPT1", "LPT2", "LPT3", "LPT4"}));
    EXPECT_EQ(page->portCombo()->currentText(), "LPT3");
    EXPECT_EQ(rows(page->portInfoList()), (QStringList{"ECP Printer Port (LPT3)", "ECP Capable"}));
    // The second range starts 0x400 above the first (0x3BC + 0x400 = 0x7BC), where a port in ECP
    // mode has its extended registers.
    EXPECT_EQ(rows(page->resourceList()),
              (QStringList{"Interrupt Request| 12", "Input/Output Range| 03BC - 03C3", "Input/Output Range| 07BC - 07BE"}));
    // An existing unit keeps its protocol.
    EXPECT_EQ(field<QComboBox>(*page, "protocol")->currentText(), "SMC666 EPP");
    screenshot(sheet, "parallel_unit_page");
    // Selecting LPT1 must refill both lists at once. Only the first and last resource rows are
    // compared: the interrupt comes first and the DMA channel last.
    page->portCombo()->setCurrentIndex(0);
    EXPECT_EQ(rows(page->portInfoList()), (QStringList{"ECP Printer Port (LPT1)", "ECP Capable"}));
    EXPECT_EQ(rows(page->resourceList()).front(), "Interrupt Request| 07");
    EXPECT_EQ(rows(page->resourceList()).back(), "Direct Memory Access| 03");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
}

// Both units are offered LPT1, so the port is the same and only the type code makes the
// difference: code 4 gets "ECP", code 0 "Standard 4-bit".
TEST_F(PagesTest, ANewUnitTakesTheProtocolItsPortCanDoAndAPelmora100TheFirst) {
  struct Case {
    int code;
    const char* protocol;
  };
  for (const Case c : {Case{4, "ECP"}, Case{0, "Standard 4-bit"}}) {
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem("Computer"));
    // Both handlers capture `c` and the page checks by reference, so they must run within this
    // pass of the loop, as pressAdd makes them do.
    onTypeDialog = [&](gui::TypeDialog& types) { chooseType(types, c.code); };
    onSheet = [&](ui::PropertySheet& sheet) {
      auto* page = familyPage<gui::ParallelUnitPage>(sheet);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->portCombo()->currentText(), "LPT1");
      EXPECT_EQ(field<QComboBox>(*page, "protocol")->currentText(), c.protocol) << c.code;
      // Cancel keeps the unit out of the store, so the second case starts from the same devices as
      // the first.
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    inventory.pressAdd();
  }
}

TEST_F(PagesTest, ThePcCardPageOffersTheSocketsWithACardOfItsModelThatNoOtherDeviceUses) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("VyxPCCard0"));
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::PcCardPage>(sheet);
    ASSERT_NE(page, nullptr);
    // The card's own socket is still offered to it: only use by another device takes a socket off
    // the list.
    ASSERT_EQ(page->socketCombo()->count(), 1);
    EXPECT_EQ(page->socketCombo()->currentText(), "Socket 0");
    EXPECT_EQ(rows(page->resourceList()), (QStringList{"Interrupt Request| 09", "Input/Output Range| 0240 - 0247"}));
    screenshot(sheet, "pc_card_page");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
    EXPECT_FALSE(sheet.isVisible());
  };
  inventory.pressProperties();
  const auto card = vorq::config_store::findConfiguredDevice("VyxPCCard0");
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->record.socket, 0);
  // These come from the resource rows on the page: interrupt 09, and 0x240 as the start of the
  // range 0240 - 0247.
  EXPECT_EQ(card->record.interruptLevel, 9);
  EXPECT_EQ(card->record.baseAddress, 0x240);

  // A second card of that model finds the socket taken.
  ASSERT_TRUE(inventory.selectItem("Computer"));
  onTypeDialog = [](gui::TypeDialog& types) { chooseType(types, 10); };
  onSheet = [this](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::PcCardPage>(sheet);
    ASSERT_NE(page, nullptr);
    // VyxPCCard0 holds socket 0, so nothing is left to select. OK must then refuse to save instead
    // of storing a record without a socket.
    EXPECT_EQ(page->socketCombo()->count(), 0);
    sheet.PressButton(ui::PropertySheet::Button::Ok);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(shownTexts().back(), "Invalid Socket setting");
  };
  inventory.pressAdd();
}

TEST_F(PagesTest, EachFamilyGetsItsPageWithTheModelInItsTab) {
  // `pages` counts the family page and the test page; a null `shot` means no picture is taken.
  struct Case {
    const char* device;
    const char* tab;
    int pages;
    const char* shot;
  };
  const Case cases[] = {{"Tremolux1", "Tremolux516", 2, "tremolux_page"},
                        {"Kelthorn1", "Kelthorn/66", 2, "kelthorn_page"},
                        {"Unit1", "Pelmora2000A/2000X", 2, "pelmora_page"},
                        {"NetworkUnit", "Pelmora/2000E", 2, nullptr}};
  for (const Case& c : cases) {
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem(c.device)) << c.device;
    onSheet = [&](ui::PropertySheet& sheet) {
      EXPECT_EQ(sheet.GetPageCount(), c.pages) << c.device;
      auto* tabs = sheet.findChild<QTabWidget*>("tabs");
      EXPECT_EQ(tabs->tabText(0), c.tab) << c.device;
      // isHidden tells whether the button itself was hidden. A check of isVisible would also be
      // false merely because a parent window is not shown.
      EXPECT_TRUE(sheet.GetButton(ui::PropertySheet::Button::Help)->isHidden());
      if (c.shot) screenshot(sheet, c.shot);
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    inventory.pressProperties();
  }
}

TEST_F(PagesTest, ANewVyxthermBoardFindsTheOnlyBoardAssignedAndATqm25HasNoTestPage) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Computer"));
  onTypeDialog = [](gui::TypeDialog& types) { chooseType(types, 512); };
  onSheet = [this](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::BoardPage>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), "Vyxtherm Properties");
    // The single entry is a message, not a board, so a count of 1 does not mean that one can be
    // chosen. Pressing OK on it must be refused.
    ASSERT_EQ(page->boardCombo()->count(), 1);
    EXPECT_EQ(page->boardCombo()->currentText(), "All Boards Assigned");
    screenshot(sheet, "vyxtherm_page");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(shownTexts().back(), "Vyxtherm series device not available");
  };
  inventory.pressAdd();

  ASSERT_TRUE(inventory.selectItem("Computer"));
  onTypeDialog = [](gui::TypeDialog& types) { chooseType(types, 4127); };
  onSheet = [](ui::PropertySheet& sheet) {
    // Type 4127 uses the same network page as the units above, but its sheet has that page alone,
    // where theirs also has a test page.
    EXPECT_EQ(sheet.GetPageCount(), 1);
    ASSERT_NE(familyPage<gui::NetworkUnitPage>(sheet), nullptr);
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressAdd();
}

}  // namespace
}  // namespace applet::testing
