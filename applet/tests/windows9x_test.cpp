// The applet under the 9x personality on its default machine: the type list
// of a 9x system, a parallel unit's port and what it can do, and the PC-card
// page, which finds its card in the Configuration Manager's dynamic data and
// asks VYXALO (opened as "vyxalo.vxd") for the card's resources.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "applet/type_lists.h"
#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "parallel_unit_page.h"
#include "pc_card_page.h"
#include "test_page.h"
#include "testing/qt_offscreen.h"
#include "vorq/config_store/device_list.h"

namespace applet::testing {
namespace {

class Windows9xTest : public AppletTest {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    AppletTest::SetUp();
  }
  void TearDown() override {
    AppletTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

QStringList firstColumn(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
  return texts;
}

QStringList resourceRows(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
  return texts;
}

// A 9x system offers 30 types: no Pelmora2000E, Tremolux516E or Tqm25.
TEST_F(Windows9xTest, TheTypeListLacksTheNetworkUnits) {
  const std::vector<TypeEntry> types = typeList(typeListKindFor(0));
  EXPECT_EQ(types.size(), 30u);
  for (const int code : {4119, 4126, 4127}) {
    EXPECT_TRUE(std::ranges::none_of(types, [&](const TypeEntry& t) { return t.code == code; })) << code;
  }
}

// The card in the first socket is listed as "Socket 1" and stored as socket
// 0; its interrupt and I/O range come from VYXALO.
TEST_F(Windows9xTest, ThePcCardPageFindsItsCardInTheDynamicDataAndItsResourcesThroughVyxalo) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("VyxPCCard0"));
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::PcCardPage>(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->socketCombo()->count(), 1);
    EXPECT_EQ(page->socketCombo()->currentText(), "Socket 1");
    EXPECT_EQ(resourceRows(page->resourceList()),
              (QStringList{"Interrupt Request| 09", "Input/Output Range| 0240 - 0247"}));
    screenshot(sheet, "pc_card_page_9x");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  inventory.pressProperties();
  EXPECT_TRUE(kernel::IsDriverRunning("VYXALO"));
  const auto card = vorq::config_store::findConfiguredDevice("VyxPCCard0");
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->record.socket, 0);
  EXPECT_EQ(card->record.interruptLevel, 9);
  EXPECT_EQ(card->record.baseAddress, 0x240);
}

// What a port can do comes from the 9x keys the machine wrote for its ports
// (the port's key under "Enum\" and its class key) and the started port's
// device node in the dynamic data; its interrupt from VYXALO.
TEST_F(Windows9xTest, AParallelUnitPageTellsWhatItsPortCanDoFromThe9xKeys) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Pelmora1"));
  onSheet = [](ui::PropertySheet& sheet) {
    auto* page = familyPage<gui::ParallelUnitPage>(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->portCombo()->currentText(), "LPT3");
    EXPECT_EQ(firstColumn(page->portInfoList()), (QStringList{"ECP Printer Port (LPT3)", "ECP Capable"}));
    EXPECT_EQ(resourceRows(page->resourceList()).value(0), "Interrupt Request| 12");
    screenshot(sheet, "parallel_unit_page_9x");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
}

// The VxD of an older unit's slot n drives LPT n+1 whatever port the record
// names, a Tremolux or Pelmora/2000 unit's VxD LPT1: the page shows that
// port and offers no other.
TEST_F(Windows9xTest, AUnitsPortIsTheOneItsSlotsVxdDrives) {
  struct Case {
    const char* device;
    const char* port;
    std::int32_t storedPortIndex;
    const char* picture;
  };
  constexpr Case kCases[] = {
      {"Pelmora1", "LPT3", 2, nullptr},              // slot 2: PELMR2
      {"Kelthorn1", "LPT4", 3, "kelthorn_page_9x"},  // slot 3: KELTHN3
      {"Unit1", "LPT1", 0, nullptr},                 // PELMR2K0
      {"Tremolux1", "LPT1", 0, "tremolux_page_9x"},  // TRMLUX0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device);
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.store().findDeviceByName(c.device));
    vorq::config_store::DeviceRecord record = inventory.store().currentDevice();
    record.portIndex = 1;  // LPT2, which none of these units' VxDs drives here
    ASSERT_TRUE(inventory.store().updateCurrentDevice(record).ok());
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem(c.device));
    onSheet = [&](ui::PropertySheet& sheet) {
      auto* page = familyPage<gui::ParallelUnitPage>(sheet);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->portCombo()->currentText(), c.port);
      EXPECT_FALSE(page->portCombo()->isEnabled());
      if (c.picture) screenshot(sheet, c.picture);
      sheet.PressButton(ui::PropertySheet::Button::Ok);
    };
    inventory.pressProperties();
    const auto stored = vorq::config_store::findConfiguredDevice(c.device);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->record.portIndex, c.storedPortIndex);
  }
}

// A device a 9x system cannot reach says why it did not open: a network unit
// (no network transport), and the Tremolux unit on LPT2 (its VxD drives the
// first port only; its page shows LPT1).
TEST_F(Windows9xTest, ADeviceThatDoesNotOpenSaysWhyA9xSystemCannotReachIt) {
  struct Case {
    const char* device;
    const char* reason;
    const char* picture;
  };
  constexpr Case kCases[] = {
      {"NetworkUnit",
       "Windows 9x has no network transport: a network unit and the units behind it can be tested under Windows NT "
       "or 2000 only.\n",
       "test_page_network_unit_9x_failed"},
      {"Tremolux1",
       "Under Windows 9x the unit's VxD drives the first parallel port (LPT1) only: connect the unit to LPT1.\n",
       "test_page_tremolux_9x_failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device);
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem(c.device));
    onSheet = [&](ui::PropertySheet& sheet) {
      ASSERT_EQ(sheet.GetPageCount(), 2);
      auto* page = dynamic_cast<gui::TestPage*>(sheet.GetPage(1));
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(sheet.SetActivePage(1));
      services_->messageBox->answers.push_back(ui::IDYES);
      page->resourceButton()->click();
      ASSERT_TRUE(test_support::WaitUntilServed([&] { return !page->testRunning(); }, 60000));
      EXPECT_TRUE(page->resultsColumn()->isHidden());
      EXPECT_EQ(page->errorArea()->text().toStdString(), std::string("Error - Could not open device.\n") + c.reason);
      screenshot(sheet, c.picture);
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    inventory.pressProperties();
  }
}

}  // namespace
}  // namespace applet::testing
