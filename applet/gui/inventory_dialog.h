// "Vyx Configuration ": the devices of this computer as a tree under the
// computer, network units carrying their expansion units, with adding,
// changing and removing. Opening and closing it bring the driver services in
// line with the configuration. Its system menu (right button on the
// window, or Alt+Space) carries the about box.
#pragma once

#include <QDialog>

#include <vector>

#include "ui/services/popup_menu.h"
#include "wintypes/wintypes.h"

#include "vorq/config_store/device_store.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace applet::gui {

class InventoryDialog : public QDialog {
 public:
  // The system menu's commands: the window's own Close and the entry the
  // applet appends.
  static constexpr UINT kCloseCommand = 0xF060;
  static constexpr UINT kAboutCommand = 16;

  explicit InventoryDialog(QWidget* owner = nullptr);

  // Checks the rights, updates the services, shows the dialog modally
  // (through the dialog runner) and updates the services again at its end.
  // False when it closed at once for want of rights.
  bool run();

  QTreeWidget* tree() const { return tree_; }
  QPushButton* propertiesButton() const { return properties_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* removeButton() const { return remove_; }
  vorq::config_store::DeviceStore& store() { return store_; }

  // Reloads the store and draws the tree anew (nothing selected).
  void rebuildTree();
  // Selects the item with that text; false when the tree has none.
  bool selectItem(const QString& text);
  void pressAdd();
  void pressProperties();
  void pressRemove();
  void pressRemoveAll();

  std::vector<ui::MenuItem> systemMenuItems() const;
  // Shows the system menu at that screen position (through the popup-menu
  // service) and carries out the command chosen.
  void showSystemMenu(const QPoint& screenPosition);
  void onSystemCommand(UINT command);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void onSelectionChanged();
  QTreeWidgetItem* selectedItem() const;
  bool rootSelected() const;

  vorq::config_store::DeviceStore store_;
  QTreeWidget* tree_;
  QPushButton* properties_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* removeAll_;
};

}  // namespace applet::gui
