/*
 * Runs the main window: a tree of the configured devices with buttons to add, change and remove
 * them. run() prepares the store, the simulated machine and, on Windows NT, the driver services,
 * then builds the tree and runs the dialog. The store has one current device, which
 * onSelectionChanged() keeps in step with the tree by looking up the selected item's text; the
 * property sheet works on that device. Changes go to the store first and rebuildTree() then makes
 * the tree anew from it, so item pointers do not survive a rebuild.
 */
#include "inventory_dialog.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

#include "applet/driver_services.h"
#include "applet/machine.h"
#include "applet/notice.h"
#include "about_dialog.h"
#include "applet_pictures.h"
#include "device_sheet.h"
#include "kernel/os_family.h"
#include "type_dialog.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"
#include "vorq/config_store/device_types.h"
#include "vorq/config_store/messages.h"
#include "vorq/config_store/simulated_machine.h"

namespace applet::gui {
namespace {

using vorq::config_store::Family;

// First level, in this order: the devices attached to the computer.
constexpr std::array<Family, 7> kFirstLevelOrder = {Family::Pelmr,  Family::Pelmr2k, Family::Ostrne, Family::Ostrne2K,
                                                    Family::VyxPCC, Family::Trmlux,  Family::Kelthn};
// Second level: the units a network unit carries.
constexpr std::array<Family, 3> kChildFamilies = {Family::Pelmr, Family::Pelmr2k, Family::Trmlux};
// Once a unit has this many items under it, pressAdd() refuses another.
constexpr int kMaxChildren = 3;

bool isWindowsNT() { return kernel::CurrentOsFamily() == kernel::OsFamily::WindowsNT; }

QPushButton* makeButton(const char* text, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(text));
  button->setObjectName(QString::fromUtf8(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one of
  // them by accident.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

InventoryDialog::InventoryDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Vyx Configuration "));
  setWindowIcon(appletIcon());
  auto* group = new QGroupBox(QStringLiteral("Device Inventory"));
  tree_ = new QTreeWidget;
  tree_->setObjectName("tree");
  tree_->setHeaderHidden(true);
  tree_->setDragEnabled(false);
  tree_->setIconSize(QSize(kTreeImageWidth, kTreeImageHeight));
  tree_->setMinimumSize(240, 220);
  (new QVBoxLayout(group))->addWidget(tree_);
  properties_ = makeButton("&Properties", "properties");
  add_ = makeButton("&Add Device", "add");
  remove_ = makeButton("&Remove", "remove");
  auto* close = makeButton("&Close", "close");
  removeAll_ = makeButton("RemoveAll", "removeAll");
  removeAll_->hide();
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {properties_, add_, remove_, close, removeAll_}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { ui::GuardSlot([this] { onSelectionChanged(); }); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (item == tree_->topLevelItem(0)) tree_->expandItem(item);  // the computer stays open
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { ui::GuardSlot([this] { pressProperties(); }); });
  connect(properties_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { pressProperties(); }); });
  connect(add_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { pressAdd(); }); });
  connect(remove_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { pressRemove(); }); });
  connect(removeAll_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { pressRemoveAll(); }); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(systemMenuKey, &QShortcut::activated, this,
          [this] { ui::GuardSlot([this] { showSystemMenu(mapToGlobal(QPoint(0, 0))); }); });
}

bool InventoryDialog::run() {
  if (isWindowsNT()) {
    // Opening the service manager serves as the rights test; the handle is closed at once, and
    // this failure is the one case in which run() returns false.
    SC_HANDLE manager = openServiceManager();
    if (manager == nullptr) {
      notify({"Administrator rights required for configuring devices.", "NT Security Error", kIconWarning});
      return false;
    }
    CloseServiceHandle(manager);
  }
  // A fresh account: the store of the simulated machine, as the hardware
  // API library's first use writes it.
  if (const vorq::config_store::StoreResult written = vorq::config_store::ensureSimulatedMachineStore();
      !written.ok()) {
    // Neither this failure nor one of the machine ends run(): the dialog still opens on what the
    // store can give.
    notify({written.message, kApplicationTitle, kIconWarning});
  }
  // The hardware is there before any driver loads, on either family: the
  // ports' resources and the PC card's socket come from it.
  std::string why;
  if (!ensureMachine(&why)) notify({"The simulated machine did not start: " + why, kApplicationTitle, kIconWarning});
  if (isWindowsNT()) {
    verifyServices();
    updateServices();
  }
  rebuildTree();
  ui::CurrentServices().dialogRunner->Run(*this);
  if (isWindowsNT()) {
    // Done a second time, as the user may have added or removed devices in the dialog.
    updateServices();
  } else if (store_.rebootAdvised()) {
    notify({"You have just updated your Ostrane settings.\nPlease reboot if you are setting any other devices in "
            "your system.",
            "Warning", kIconWarning});
  }
  return true;
}

void InventoryDialog::rebuildTree() {
  // Clearing and filling could fire selection signals on a half-built tree; they are held back and
  // onSelectionChanged() is called once at the end.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  const std::vector<QPixmap> images = deviceTreeImages();  // the list is made anew with the tree
  const auto item = [&images](QTreeWidgetItem* parent, const std::string& text, int image) {
    auto* made = new QTreeWidgetItem(parent, {QString::fromStdString(text)});
    made->setIcon(0, QIcon(images.at(static_cast<std::size_t>(image))));
    return made;
  };
  const int found = store_.loadDevices();
  auto* root = new QTreeWidgetItem(tree_, {found > 1 ? QStringLiteral("Computer")
                                                     : QStringLiteral("Computer (No Devices)")});
  root->setIcon(0, QIcon(images.at(kImageComputer)));
  std::vector<QTreeWidgetItem*> firstLevel;
  // The family order decides how items are gathered, not how they are shown: the sort below puts
  // them in order by name. Sorting moves the items without remaking them, so the pointers in
  // firstLevel stay valid.
  for (Family family : kFirstLevelOrder) {
    for (const auto& record : store_.familyTable(family).slots) {
      if (!record.used() || record.parentAliasName != vorq::config_store::kComputer) continue;
      firstLevel.push_back(item(root, record.aliasName, treeImageOf(family)));
    }
  }
  root->sortChildren(0, Qt::AscendingOrder);
  for (QTreeWidgetItem* unit : firstLevel) {
    const std::string name = unit->text(0).toStdString();
    for (Family family : kChildFamilies) {
      for (const auto& record : store_.familyTable(family).slots) {
        // Children are matched by the parent's alias, and just the first-level items are searched,
        // so the tree shows no third level of devices.
        if (record.used() && record.parentAliasName == name)
          item(unit, record.aliasName, family == Family::Trmlux ? kImageTremolux : kImageParallelUnit);
      }
    }
    if (unit->childCount() > 0) {
      unit->sortChildren(0, Qt::AscendingOrder);
      unit->setExpanded(true);
    }
  }
  root->setExpanded(true);
  tree_->setRootIsDecorated(false);
  store_.findDeviceByName("");
  // Nothing is selected after the rebuild, so this disables Add, Properties and Remove until an
  // item is picked.
  onSelectionChanged();
}

QTreeWidgetItem* InventoryDialog::selectedItem() const {
  // The tree keeps Qt's single selection, so the list has one entry at most.
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

bool InventoryDialog::rootSelected() const {
  QTreeWidgetItem* item = selectedItem();
  return item != nullptr && item->parent() == nullptr;
}

bool InventoryDialog::selectItem(const QString& text) {
  // Matches the whole text at any depth; if several items share it, the first found is taken.
  // Moving the selection runs onSelectionChanged(), so the store follows.
  const QList<QTreeWidgetItem*> found = tree_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return false;
  tree_->setCurrentItem(found.front());
  return true;
}

void InventoryDialog::onSelectionChanged() {
  QTreeWidgetItem* item = selectedItem();
  if (item == nullptr || item->parent() == nullptr) {
    store_.findDeviceByName("");
    // Add works on the computer and, further down, on a network unit; without a selection it is
    // off.
    add_->setEnabled(item != nullptr);
    properties_->setEnabled(false);
    remove_->setEnabled(false);
    return;
  }
  // The lookup must come first: the code tested for Add is that of the store's current device.
  store_.findDeviceByName(item->text(0).toStdString());
  properties_->setEnabled(true);
  remove_->setEnabled(true);
  add_->setEnabled(vorq::config_store::isNetworkUnitCode(store_.currentDevice().deviceType));
}

void InventoryDialog::pressAdd() {
  QTreeWidgetItem* item = selectedItem();
  // The limit holds for a current device with nonzero expPorts: with two children the type dialog
  // opens, with three the notice is shown instead.
  if (store_.currentDevice().used() && store_.currentDevice().expPorts != 0 && item != nullptr &&
      item->childCount() >= kMaxChildren) {
    notify({std::string(vorq::config_store::kTooManyChildrenText), kApplicationTitle, kBoxOk});
    return;
  }
  TypeDialog types(store_, this);
  ui::CurrentServices().dialogRunner->Run(types);
  // The dialog's result is not asked for; the tree is reloaded from the store even after a cancel.
  rebuildTree();
}

void InventoryDialog::pressProperties() {
  // A double click gets here even with the button disabled, so the root and an empty selection are
  // turned away.
  if (selectedItem() == nullptr || rootSelected()) return;
  store_.findDeviceByName(selectedItem()->text(0).toStdString());
  if (runDeviceSheet(store_, true, this)) rebuildTree();
}

void InventoryDialog::pressRemove() {
  if (selectedItem() == nullptr || rootSelected()) return;
  store_.findDeviceByName(selectedItem()->text(0).toStdString());
  const vorq::config_store::StoreResult removed = store_.removeDevice();
  // A device that still carries others is refused by the store and gets its own text; the tree is
  // rebuilt after success and failure alike.
  if (removed.outcome == vorq::config_store::Outcome::HasChildren)
    notify({std::string(vorq::config_store::kHasChildrenText), std::string(vorq::config_store::kHasChildrenCaption),
            kBoxOk});
  else if (!removed.ok())
    notify({removed.message, kApplicationTitle, kIconWarning});
  rebuildTree();
}

void InventoryDialog::pressRemoveAll() {
  store_.removeAllDevices();
  rebuildTree();
}

std::vector<ui::MenuItem> InventoryDialog::systemMenuItems() const {
  return {{kCloseCommand, "&Close"}, {0, ""}, {kAboutCommand, "&About vorq..."}};
}

void InventoryDialog::showSystemMenu(const QPoint& screenPosition) {
  const UINT command = ui::CurrentServices().popupMenu->Track({this, screenPosition, systemMenuItems()});
  // onSystemCommand() ignores a value that is neither of its two commands.
  onSystemCommand(command);
}

void InventoryDialog::onSystemCommand(UINT command) {
  if (command == kAboutCommand) {
    AboutDialog about(this);
    ui::CurrentServices().dialogRunner->Run(about);
  } else if (command == kCloseCommand) {
    reject();
  }
}

void InventoryDialog::contextMenuEvent(QContextMenuEvent* event) {
  ui::GuardSlot([&] { showSystemMenu(event->globalPos()); });
  // Accepting keeps Qt from passing the event on to the parent widget.
  event->accept();
}

}  // namespace applet::gui
