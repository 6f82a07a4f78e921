// The add-device dialogs on the default simulated machine: the devices
// installed on this computer as the model lists them, and the device types it
// supports; choosing one adds a device to the acquisition. And the network's
// computers the dialog lists.
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include "com/ccomvariant.h"
#include "dialogs/network_computers.h"
#include "dialogs/simulated_device_dialog.h"
#include "dialogs/system_devices_dialog.h"
#include "explorer_machine.h"
#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "testing/temp_registry.h"
#include "testing/text_fits.h"
#include "ui/apartment_pump.h"
#include "ui/services/toolkit_settings.h"

namespace {

using explorer_test::ExplorerMachine;

// The pictures of the two families the machine holds; 1 (no picture) for the rest.
int FamilyImage(DeviceType type) {
  switch (type) {
    case dtPelmora2000:
      return 4;
    case dtOstrane2000:
      return 20;
    default:
      return 1;
  }
}

// First-column texts of the direct children, in display order; deeper levels are left out.
QStringList Texts(const QTreeWidgetItem* parent) {
  QStringList texts;
  for (int i = 0; i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
  return texts;
}

// Buttons carry their control number as object name. When one is missing, the ASSERT leaves this
// helper alone and the calling script goes on.
void Click(QDialog& dialog, int id) {
  auto* button = dialog.findChild<QPushButton*>(QString::number(id));
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// Dereferences the lookup directly, so the dialog must hold a tree widget named 1030.
QTreeWidget& TreeOf(QDialog& dialog) { return *dialog.findChild<QTreeWidget*>(QStringLiteral("1030")); }

class AddDeviceDialogs : public ExplorerMachine {
 protected:
  // The installed devices of this computer, read from the model directly.
  std::vector<std::pair<std::string, DeviceType>> Installed() const {
    // EXPECT is used throughout because ASSERT needs a function that returns void.
    CComPtr<IInstalledDevices> installed;
    EXPECT_EQ(acq_->get_InstalledDevices(CComVariant("<Local>"), &installed), S_OK);
    LONG count = 0;
    EXPECT_EQ(installed->get_Count(&count), S_OK);
    std::vector<std::pair<std::string, DeviceType>> devices;
    // The model's collections count from 1, so the last item is count itself, while the vector
    // built here counts from 0.
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IInstalledDevice> device;
      EXPECT_EQ(installed->get_Item(i, &device), S_OK);
      CComBSTR name;
      EXPECT_EQ(device->get_Name(&name), S_OK);
      DeviceType type = dtUnknown;
      EXPECT_EQ(device->get_DeviceType(&type), S_OK);
      devices.emplace_back(name.ToUtf8(), type);
    }
    return devices;
  }
};

// The script stands in for the user: the dialog runner calls it with the dialog while
// RunSystemDevicesDialog is running, so it has to be set before that call, and the checks on the
// result come after.
TEST_F(AddDeviceDialogs, ListsTheInstalledDevicesOfThisComputerAndAddsTheOneSelected) {
  const auto installed = Installed();
  // Two are needed because the script picks the second device and its type is compared with
  // installed[1].
  ASSERT_GE(installed.size(), 2u);
  QStringList expected;
  for (const auto& [name, type] : installed) {
    // Picture 1 means that the dialog has none for the type and shows the unknown text in place of
    // the name. A dtOstrane2000 gets picture 20 and so keeps its name.
    expected << QString::fromStdString(FamilyImage(type) == 1 ? explorer::kUnknownHardwareType : name);
  }
  QString chosen;
  services_.dialogRunner->script = [&](QDialog& dialog) {
    QTreeWidget& tree = TreeOf(dialog);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "System");
    // With no network computers listed, this computer is the sole child of "System".
    ASSERT_EQ(Texts(root), QStringList{"<Local>"});
    QTreeWidgetItem* local = root->child(0);
    EXPECT_TRUE(local->isExpanded());
    EXPECT_EQ(Texts(local), expected);
    EXPECT_EQ(tree.visualItemRect(local->child(0)).height(), 20);
    EXPECT_TRUE(test_support::SaveScreenshot(dialog, explorer_test::Artifact("add_device_dialog.png")));
    test_support::ExpectTextFits(dialog, QStringLiteral("add_device_dialog.png"));
    // Selecting "<Local>" again replaces its devices.
    tree.setCurrentItem(local);
    Click(dialog, 1154);
    // The same list as before, not a doubled one; Select on a computer lists its devices and
    // leaves the dialog open.
    EXPECT_EQ(Texts(local), expected);
    EXPECT_TRUE(dialog.isVisible());
    // Child 1 is the second row and matches installed[1], which the model counts as item 2. It
    // needs a picture other than 1, or the dialog would treat it as unknown hardware.
    tree.setCurrentItem(local->child(1));
    chosen = local->child(1)->text(0);
    Click(dialog, 1154);
  };
  const explorer::AddedDevice added = explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage);
  EXPECT_EQ(services_.dialogRunner->titles, std::vector<std::string>{"Available System Devices"});
  EXPECT_EQ(added.result, ui::IDOK);
  ASSERT_TRUE(added.device);
  DeviceType type = dtUnknown;
  ASSERT_EQ(added.device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, installed[1].second);
  EXPECT_EQ(DeviceNames().size(), 1u);
  // A successful add puts up no message.
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// Adding by name may take its time (another computer's server): while the
// add runs the dialog draws and answers (a timer posted as Select is
// pressed runs before the add has ended), and Select pressed again
// meanwhile, by a click or in code, adds nothing more.
TEST_F(AddDeviceDialogs, AddingAnInstalledTremoluxLeavesTheWindowAnsweringAndAddsItOnce) {
  ui::InstallApartmentPump();  // as the explorer serves the model's waits
  const auto installed = Installed();
  // rfind with start 0 can match at position 0 alone, so this finds the first device whose name
  // begins with "Tremolux".
  const auto unit = std::find_if(installed.begin(), installed.end(),
                                 [](const auto& device) { return device.first.rfind("Tremolux", 0) == 0; });
  ASSERT_NE(unit, installed.end()) << "the machine has no Tremolux installed";
  // FamilyImage would give this type picture 1 and the dialog would show it as unknown, so the
  // test supplies a picture of its own.
  const auto image = [&](DeviceType type) { return type == unit->second ? 2 : FamilyImage(type); };
  bool turnedWhileAdding = false;
  // Stays -1 if the timer never ran, which the failure message then shows.
  qint64 firstTurnMs = -1;
  services_.dialogRunner->script = [&](QDialog& dialog) {
    // The concrete class is needed to read m_pNewDevice; the cast to a reference throws if the
    // runner passes another dialog.
    auto& systemDevices = dynamic_cast<explorer::CSystemDevicesDlg&>(dialog);
    QTreeWidgetItem* local = TreeOf(dialog).topLevelItem(0)->child(0);
    // The search is recursive because devices sit on the third level, under "System" and
    // "<Local>". Exactly one match is required so that the name check at the end is unambiguous.
    const QList<QTreeWidgetItem*> items =
        TreeOf(dialog).findItems(QString::fromStdString(unit->first), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1) << Texts(local).join('|').toStdString();
    TreeOf(dialog).setCurrentItem(items.front());
    auto* select = dialog.findChild<QPushButton*>(QStringLiteral("1154"));
    ASSERT_NE(select, nullptr);
    QElapsedTimer clock;
    clock.start();
    // Queued before Select is pressed. The script does not return to the event loop by itself, so
    // this can run during the click only if the add keeps events moving while it waits.
    QTimer::singleShot(0, &dialog, [&] {
      firstTurnMs = clock.elapsed();
      // An empty m_pNewDevice shows that the add is still under way; a turn that comes after it
      // has ended does not count.
      turnedWhileAdding = !systemDevices.m_pNewDevice && dialog.isVisible();
      if (!turnedWhileAdding) return;
      EXPECT_TRUE(test_support::SaveScreenshot(dialog, explorer_test::Artifact("add_device_dialog_adding.png")));
      test_support::ExpectTextFits(dialog, QStringLiteral("add_device_dialog_adding.png"));
      // Two routes to the same button: a mouse event delivered to the widget, then a call to
      // click(). Both arrive in the middle of the first add.
      QTest::mouseClick(select, Qt::LeftButton);
      select->click();
    });
    dialog.show();
    select->click();
  };
  const explorer::AddedDevice added = explorer::RunSystemDevicesDialog(system_, acq_, image);
  // Taken out as soon as the dialog returns, before the ASSERT below could leave the test early.
  ui::RemoveApartmentPump();
  EXPECT_EQ(added.result, ui::IDOK);
  ASSERT_TRUE(added.device);
  EXPECT_TRUE(turnedWhileAdding) << "the window answered only after the add, " << firstTurnMs << " ms";
  // Select was pressed three times in all, so a single name proves that the two extra presses
  // added nothing.
  EXPECT_EQ(DeviceNames(), std::vector<std::string>{unit->first}) << "added more than once";
  EXPECT_TRUE(services_.messageBox->shown.empty());
  // The delay is printed for information; no limit is checked, as it depends on the machine.
  std::printf("first event-loop turn %lld ms after Select\n", static_cast<long long>(firstTurnMs));
}

// The add's progress window offers Cancel: given up, the device leaves the
// acquisition again and the dialog stays open for another choice.
TEST_F(AddDeviceDialogs, AnAddCancelledInItsProgressWindowLeavesTheAcquisitionAsItWas) {
  bool cancelled = false;
  services_.dialogRunner->script = [&](QDialog& dialog) {
    QTreeWidgetItem* local = TreeOf(dialog).topLevelItem(0)->child(0);
    // The script selects child 1, so at least two devices are needed.
    ASSERT_GT(local->childCount(), 1);
    TreeOf(dialog).setCurrentItem(local->child(1));
    // Has to be queued before Click, which comes back only once the add has ended or been given
    // up.
    QTimer::singleShot(0, &dialog, [&] {
      // The progress window is a top-level window of its own, so it is looked for among the
      // application's windows, by object name and visibility.
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != "OffThreadProgress" || !window->isVisible()) continue;
        window->findChild<QPushButton*>()->click();
        // Checked after the run: without it, an add that never showed its progress window could
        // not be told from one that was cancelled.
        cancelled = true;
      }
    });
    Click(dialog, 1154);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another choice";
  };
  const explorer::AddedDevice added = explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage);
  ASSERT_TRUE(cancelled) << "the add showed no progress";
  // The script ends without a second choice, so the run returns IDCANCEL and no device.
  EXPECT_EQ(added.result, ui::IDCANCEL);
  EXPECT_FALSE(added.device);
  // An empty list shows that the device already being added was taken out again.
  EXPECT_TRUE(DeviceNames().empty());
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// Button 1 ends the dialog with IDOK although nothing was added, so a caller must test the device
// as well as the result.
TEST_F(AddDeviceDialogs, CloseAddsNothingAndEscapeCancels) {
  services_.dialogRunner->script = [](QDialog& dialog) { Click(dialog, 1); };
  explorer::AddedDevice added = explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage);
  EXPECT_EQ(added.result, ui::IDOK);
  EXPECT_FALSE(added.device);

  // QDialog calls reject() when Escape is pressed, so this follows the same path.
  services_.dialogRunner->script = [](QDialog& dialog) { dialog.reject(); };
  added = explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage);
  EXPECT_EQ(added.result, ui::IDCANCEL);
  EXPECT_TRUE(DeviceNames().empty());
}

// The picture function passed below returns 1 for every type, which turns the whole list into
// unknown hardware.
TEST_F(AddDeviceDialogs, ADeviceWithoutPictureIsShownUnknownAndCannotBeAdded) {
  services_.dialogRunner->script = [](QDialog& dialog) {
    QTreeWidget& tree = TreeOf(dialog);
    QTreeWidgetItem* local = tree.topLevelItem(0)->child(0);
    ASSERT_GT(local->childCount(), 0);
    for (const QString& text : Texts(local)) EXPECT_EQ(text, "UNKNOWN HARDWARE TYPE");
    tree.setCurrentItem(local->child(0));
    // The signal is emitted directly in place of a real double click. The dialog staying open
    // shows that the row was refused.
    emit tree.itemDoubleClicked(local->child(0), 0);
    EXPECT_TRUE(dialog.isVisible());
    // "System" only expands.
    tree.setCurrentItem(tree.topLevelItem(0));
    Click(dialog, 1154);
    EXPECT_TRUE(dialog.isVisible());
  };
  const explorer::AddedDevice added = explorer::RunSystemDevicesDialog(system_, acq_, [](DeviceType) { return 1; });
  EXPECT_EQ(added.result, ui::IDCANCEL);
  EXPECT_TRUE(DeviceNames().empty());
}

// Covers the two answers of the function that lists the network's computers: some names, and no
// network at all.
TEST_F(AddDeviceDialogs, NetworkComputersComeSortedAfterThisOneAndNoNetworkLeavesOnlyTheSystem) {
  services_.dialogRunner->script = [](QDialog& dialog) {
    EXPECT_EQ(Texts(TreeOf(dialog).topLevelItem(0)), (QStringList{"<Local>", "ALPHA", "ZETA"}));
  };
  // The names arrive unsorted and with two leading backslashes. The tree shows them without the
  // backslashes, ALPHA before ZETA, and both after "<Local>".
  explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage, nullptr, [] {
    return std::optional<std::vector<std::string>>{{"\\\\ZETA", "\\\\ALPHA"}};
  });

  services_.dialogRunner->script = [](QDialog& dialog) {
    QTreeWidget& tree = TreeOf(dialog);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "System");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
  };
  // An empty optional says that there is no network, which differs from a list with no names in
  // it. "System" then has no children, not even "<Local>", and no message is shown.
  explorer::RunSystemDevicesDialog(system_, acq_, FamilyImage, nullptr,
                                   [] { return std::optional<std::vector<std::string>>{}; });
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// The list has two sources: a multi-string value in the toolkit settings, and the subkeys kept for
// the remote-device server. They are added one after the other to show how they merge.
TEST(NetworkComputers, NoneUnlessTheSettingsListSome) {
  test_support::TempRegistry registry;
  EXPECT_EQ(explorer::RegistryNetworkComputers(), std::vector<std::string>{});
  ASSERT_EQ(registry::WriteMultiSz(ui::kToolkitSettingsRoot, ui::kToolkitSettingsKey, explorer::kNetworkComputersValue,
                                   {"bench2", "lab-7"}),
            ERROR_SUCCESS);
  EXPECT_EQ(explorer::RegistryNetworkComputers(), (std::vector<std::string>{"bench2", "lab-7"}));
  // The computers configured for the remote-device server join the list
  // once, as the network names them.
  for (const char* computer : {"LAB-7", "OTHER"}) {
    // The computer's name is the subkey itself; the port is stored as a value under it.
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(remote::kComputersKey) + "\\" + computer, "Port",
                                   47031),
              ERROR_SUCCESS);
  }
  // "LAB-7" matches "lab-7" regardless of case and is not added again. "OTHER" is new, so it goes
  // to the end and gains the two leading backslashes.
  EXPECT_EQ(explorer::RegistryNetworkComputers(), (std::vector<std::string>{"bench2", "lab-7", "\\\\OTHER"}));
}

TEST_F(AddDeviceDialogs, SimulatedDeviceListsTheSupportedTypesAndCreatesTheChosenOne) {
  CComPtr<ISupportedDevices> supported;
  ASSERT_EQ(acq_->get_SupportedDevices(&supported), S_OK);
  LONG count = 0;
  ASSERT_EQ(supported->get_Count(&count), S_OK);
  ASSERT_GT(count, 1);
  // Collected in the model's order, which the combo box must keep.
  QStringList names;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISupportedDevice> item;
    ASSERT_EQ(supported->get_Item(i, &item), S_OK);
    CComBSTR name;
    ASSERT_EQ(item->get_Name(&name), S_OK);
    names << QString::fromStdString(name.ToUtf8());
  }
  // Item 1 of the model is entry 0 of the combo box, the one selected when the dialog opens.
  CComPtr<ISupportedDevice> first;
  ASSERT_EQ(supported->get_Item(1, &first), S_OK);
  DeviceType firstType = dtUnknown;
  ASSERT_EQ(first->get_DeviceType(&firstType), S_OK);

  services_.dialogRunner->script = [&](QDialog& dialog) {
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("1385"));
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
    EXPECT_EQ(shown, names);
    EXPECT_EQ(list->currentIndex(), 0);
    // Pressed without touching the list, so the preselected first type is the one created.
    Click(dialog, 1);
  };
  const explorer::AddedDevice added = explorer::RunSimulatedDeviceDialog(acq_);
  EXPECT_EQ(services_.dialogRunner->titles, std::vector<std::string>{"Add Simulated Device"});
  EXPECT_EQ(added.result, ui::IDOK);
  ASSERT_TRUE(added.device);
  DeviceType type = dtUnknown;
  ASSERT_EQ(added.device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, firstType);
  EXPECT_EQ(DeviceNames().size(), 1u);

  // Button 2 cancels. The count stays at the one device that the first run added.
  services_.dialogRunner->script = [](QDialog& dialog) { Click(dialog, 2); };
  EXPECT_EQ(explorer::RunSimulatedDeviceDialog(acq_).result, ui::IDCANCEL);
  EXPECT_EQ(DeviceNames().size(), 1u);
}

}  // namespace
