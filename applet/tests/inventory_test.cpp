// The device inventory on the default machine's store: the tree, the
// buttons, adding, removing, and more devices than the old item list held.
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "type_dialog.h"
#include "registry/reg_helpers.h"
#include "vorq_cpl.h"

namespace applet::testing {
namespace {

// Drives the inventory dialog without its run(): a test prepares the store, calls rebuildTree to
// read it into the tree, then selects items by name and presses buttons. Dialogs opened by a
// button are answered by the onTypeDialog and onSheet hooks, which must therefore be set before
// the press. This helper returns the names of an item's direct children only, in tree order.
QStringList childTexts(QTreeWidgetItem* item) {
  QStringList texts;
  for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
  return texts;
}

using InventoryTest = AppletTest;

TEST_F(InventoryTest, TheTreeShowsTheDefaultMachinesDevicesSortedUnderTheComputer) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  inventory.show();
  ASSERT_EQ(inventory.tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* root = inventory.tree()->topLevelItem(0);
  EXPECT_EQ(root->text(0), "Computer");
  EXPECT_EQ(childTexts(root), (QStringList{"IsaBoard", "Kelthorn1", "NetworkUnit", "PciBoard", "Pelmora1",
                                           "Tremolux1", "Unit1", "VyxPCCard0"}));
  EXPECT_EQ(inventory.windowTitle(), "Vyx Configuration ");
  screenshot(inventory, "inventory");

  struct Selection {
    const char* item;
    bool add, properties, remove;
  };
  // The computer can only be added to. A network unit also carries children, so it alone has all
  // three buttons, while the other devices cannot be added to.
  const Selection selections[] = {{"Computer", true, false, false},
                                  {"NetworkUnit", true, true, true},
                                  {"Unit1", false, true, true},
                                  {"PciBoard", false, true, true}};
  for (const Selection& s : selections) {
    ASSERT_TRUE(inventory.selectItem(s.item)) << s.item;
    EXPECT_EQ(inventory.addButton()->isEnabled(), s.add) << s.item;
    EXPECT_EQ(inventory.propertiesButton()->isEnabled(), s.properties) << s.item;
    EXPECT_EQ(inventory.removeButton()->isEnabled(), s.remove) << s.item;
  }
  // The computer stays open.
  root->setExpanded(false);
  // No events are served between the two calls, so the tree has to reopen the item within
  // setExpanded itself.
  EXPECT_TRUE(root->isExpanded());
}

TEST_F(InventoryTest, AnEmptyStoreShowsTheComputerWithoutDevices) {
  // Clearing comes before rebuildTree, which would otherwise list the default devices.
  ClearDevices();
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  EXPECT_EQ(inventory.tree()->topLevelItem(0)->text(0), "Computer (No Devices)");
  EXPECT_EQ(inventory.tree()->topLevelItem(0)->childCount(), 0);
}

TEST_F(InventoryTest, EveryDeviceIsShownWhateverTheirNumber) {
  // Without this the default machine's devices would add to the count of 32 expected below.
  ClearDevices();
  for (int slot = 0; slot < 32; ++slot) {
    const std::string path = "SYSTEM\\CurrentControlSet\\Services\\Vorq\\Pelmr" + std::to_string(slot);
    registry::WriteDword(HKEY_LOCAL_MACHINE, path, "BasePortAddress", 0);
    registry::WriteDword(HKEY_LOCAL_MACHINE, path, "DMAChannel", 0);
    registry::WriteDword(HKEY_LOCAL_MACHINE, path, "InterruptLevel", 7);
    registry::WriteDword(HKEY_LOCAL_MACHINE, path, "DeviceType", 3);
    registry::WriteDword(HKEY_LOCAL_MACHINE, path, "Protocol", 1);
    // Each slot gets its own alias, since the tree shows devices by name: slot 7 becomes Pelmora7.
    registry::WriteString(HKEY_LOCAL_MACHINE, path, "AliasName", "Pelmora" + std::to_string(slot));
  }
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  EXPECT_EQ(inventory.tree()->topLevelItem(0)->childCount(), 32);
}

TEST_F(InventoryTest, AUnitWithChildrenIsNotRemovedAndAChildIs) {
  gui::InventoryDialog inventory;
  // A Tqm40 under the network unit, added as a user would.
  onTypeDialog = [](gui::TypeDialog& types) {
    auto* combo = types.findChild<QComboBox*>("types");
    ASSERT_EQ(combo->count(), 10);  // the children a network unit carries
    // Chosen by the type number stored with the entry, 32 for Tqm40, not by its position in the
    // list.
    combo->setCurrentIndex(combo->findData(32));
    types.pressOk();
  };
  // Cancelling the new device's sheet does not take back the add: the child is still expected in
  // the tree.
  onSheet = [](ui::PropertySheet& sheet) { sheet.PressButton(ui::PropertySheet::Button::Cancel); };
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("NetworkUnit"));
  inventory.pressAdd();
  // The unit sits below the computer, and findItems looks at top-level items only unless
  // MatchRecursive is given.
  const QList<QTreeWidgetItem*> unit = inventory.tree()->findItems("NetworkUnit", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(unit.size(), 1);
  ASSERT_EQ(unit.front()->childCount(), 1);
  // The name is kept as text because it is looked up again after the item has been removed.
  const QString child = unit.front()->child(0)->text(0);

  ASSERT_TRUE(inventory.selectItem("NetworkUnit"));
  // Refused while the child exists. The same press succeeds further down, once the child is gone,
  // so the order of the removals matters.
  inventory.pressRemove();
  EXPECT_EQ(shownTexts().back(), "You can not remove a parent device until all it's children have been removed!");
  EXPECT_TRUE(inventory.selectItem("NetworkUnit"));
  ASSERT_TRUE(inventory.selectItem(child));
  inventory.pressRemove();
  EXPECT_FALSE(inventory.selectItem(child));
  ASSERT_TRUE(inventory.selectItem("NetworkUnit"));
  inventory.pressRemove();
  EXPECT_FALSE(inventory.selectItem("NetworkUnit"));
}

}  // namespace
}  // namespace applet::testing
