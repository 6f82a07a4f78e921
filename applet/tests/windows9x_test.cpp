// The applet under the 9x personality on its default machine: the type list
// of a 9x system, a parallel unit's port and what it can do, and the PC-card
// page, which finds its card in the Configuration Manager's dynamic data and
// asks VYXALO (opened as "vyxalo.vxd") for the card's resources.
#include <QComboBox>
#include <QTreeWidget>

#include <algorithm>

#include "applet/type_lists.h"
#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "parallel_unit_page.h"
#include "pc_card_page.h"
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
    page->portCombo()->setCurrentIndex(0);
    EXPECT_EQ(firstColumn(page->portInfoList()), (QStringList{"ECP Printer Port (LPT1)", "ECP Capable"}));
    screenshot(sheet, "parallel_unit_page_9x");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
}

}  // namespace
}  // namespace applet::testing
