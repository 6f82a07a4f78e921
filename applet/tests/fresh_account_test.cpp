// The applet as a fresh account meets it, on either family: no store was
// ever written and nothing was started before the inventory opens. It
// writes the simulated machine's store and starts the machine itself, so
// the computer lists its devices, a parallel unit's page its port's
// resources, and the PC-card page its card's socket.
#include <stdlib.h>

#include <QComboBox>
#include <QTreeWidget>

#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "kernel/os_family.h"
#include "parallel_unit_page.h"
#include "pc_card_page.h"
#include "registry/database.h"
#include "sim/machine.h"

namespace applet::testing {
namespace {

class FreshAccountTest : public AppletTest, public ::testing::WithParamInterface<kernel::OsFamily> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam());
    AppletTest::SetUp();
    // Back to nothing: the machine and its drivers stopped, an empty
    // registry of the account's own.
    ASSERT_TRUE(vorq::testing::StopMachineAndDrivers().empty());
    const std::filesystem::path fresh = client_.folder / "fresh-account.db";
    setenv("VORQ_REGISTRY", fresh.c_str(), 1);
    registry::UseDatabase(fresh.string());
  }
  void TearDown() override {
    AppletTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

TEST_P(FreshAccountTest, TheInventoryStartsTheMachineAndListsItsDevices) {
  ASSERT_EQ(sim::runningMachine(), nullptr);
  gui::InventoryDialog inventory;
  onInventory = [this](gui::InventoryDialog& shown) {
    QTreeWidgetItem* computer = shown.tree()->topLevelItem(0);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->text(0), "Computer");
    QStringList devices;
    for (int i = 0; i < computer->childCount(); ++i) devices << computer->child(i)->text(0);
    EXPECT_EQ(devices, (QStringList{"IsaBoard", "Kelthorn1", "NetworkUnit", "PciBoard", "Pelmora1", "Tremolux1",
                                    "Unit1", "VyxPCCard0"}));
    screenshot(shown, GetParam() == kernel::OsFamily::Windows9x ? "inventory_fresh_9x" : "inventory_fresh");

    ASSERT_TRUE(shown.selectItem("Pelmora1"));
    onSheet = [](ui::PropertySheet& sheet) {
      auto* page = familyPage<gui::ParallelUnitPage>(sheet);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->portCombo()->currentText(), "LPT3");
      ASSERT_GT(page->resourceList()->topLevelItemCount(), 1);
      EXPECT_EQ(page->resourceList()->topLevelItem(0)->text(1), " 12");
      EXPECT_EQ(page->resourceList()->topLevelItem(1)->text(0), "Input/Output Range");
      EXPECT_EQ(page->portInfoList()->topLevelItemCount(), 2);
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    shown.pressProperties();

    ASSERT_TRUE(shown.selectItem("VyxPCCard0"));
    // Numbered from 1 by the 9x Card Services, from 0 by the NT driver.
    const std::string socket = GetParam() == kernel::OsFamily::Windows9x ? "Socket 1" : "Socket 0";
    onSheet = [socket](ui::PropertySheet& sheet) {
      auto* page = familyPage<gui::PcCardPage>(sheet);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->socketCombo()->currentText().toStdString(), socket);
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    shown.pressProperties();
  };
  EXPECT_TRUE(inventory.run());
  EXPECT_NE(sim::runningMachine(), nullptr);
  for (const std::string& text : shownTexts()) {
    EXPECT_EQ(text.find("Resources could not be verified"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, FreshAccountTest,
                         ::testing::Values(kernel::OsFamily::WindowsNT, kernel::OsFamily::Windows9x),
                         [](const auto& info) {
                           return info.param == kernel::OsFamily::Windows9x ? std::string("Windows9x")
                                                                            : std::string("WindowsNT");
                         });

}  // namespace
}  // namespace applet::testing
