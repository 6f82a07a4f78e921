// Every property page the explorer can open, as its user opens them: an
// acquisition holds one simulated device of every supported kind, each with
// one expansion of every type its Add dialogs offer, and every item of the
// tree opens each of its Properties sheets through its own context menu.
// Every tab of every sheet is shown, in the tests' font and in the
// platform's default one; each must fit its texts, and a sheet nobody
// changed keeps Apply greyed. One picture per sheet, tab and font goes to
// build/artifacts/pages/.
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>

#include <iostream>
#include <map>
#include <set>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "installed_hardware.h"
#include "kernel/window_thread.h"
#include "network_tremolux.h"
#include "quendo/modules_tqm.h"
#include "tree/config_item.h"
#include "testing/text_fits.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/property_sheet.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

namespace cmd = explorer::tree::cmd;

// The tree's commands that open a property sheet, by the kind of item whose
// menu offers them: every one of them must have opened at least one sheet.
struct SheetCommand {
  UINT command;
  const char* items;
};
constexpr SheetCommand kSheetCommands[] = {
    {cmd::kAcquisitionProperties, "acquisition"},
    {cmd::kRateProperties, "configuration"},
    {cmd::kChangeStopEvent, "stops"},
    {cmd::kChangeStartEvent, "starts"},
    {cmd::kDataStoreProperties, "data store"},
    {cmd::kDeviceProperties, "device"},
    {cmd::kExpansionProperties, "analog input, analog output, digital I/O, counter"},
    {cmd::kChannelProperties, "input channel"},
    {cmd::kOutputChannelProperties, "output channel"},
    {cmd::kPortProperties, "port"},
    {cmd::kCounterChannelProperties, "counter channel"},
    {cmd::kTimerProperties, "timer output"},
};

// The tree's commands that add an expansion, run through the Available
// Expansion Locations dialog once per type it offers.
constexpr UINT kAddCommands[] = {cmd::kAddInput, cmd::kAddAnalogOutput, cmd::kAddDigitalIO, cmd::kAddCounter,
                                 cmd::kAddTimer};

QString FileNameOf(QString text) {
  for (QChar& c : text) {
    if (!c.isLetterOrNumber()) c = QLatin1Char('_');
  }
  return text;
}

class EveryPageTest : public ExplorerProgramMachine {
 protected:
  void SetUp() override {
    ExplorerProgramMachine::SetUp();
    QDir().mkpath(Artifact("pages"));
  }

  // The item's context menu as the Menu key opens it (nothing chosen).
  std::vector<ui::MenuItem> MenuOf(explorer::tree::CLeftView& tree, QTreeWidgetItem* item) {
    tree.setCurrentItem(item);
    services_.popupMenu->command = 0;
    const std::size_t before = services_.popupMenu->tracked.size();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(&tree, &press);
    if (services_.popupMenu->tracked.size() == before) return {};
    return services_.popupMenu->tracked.back().items;
  }

  static bool Offers(const std::vector<ui::MenuItem>& menu, UINT command) {
    return std::any_of(menu.begin(), menu.end(), [command](const ui::MenuItem& item) { return item.command == command; });
  }

  static std::vector<QTreeWidgetItem*> AllItems(QTreeWidget& tree) {
    std::vector<QTreeWidgetItem*> items;
    std::vector<QTreeWidgetItem*> pending;
    for (int i = tree.topLevelItemCount() - 1; i >= 0; --i) pending.push_back(tree.topLevelItem(i));
    while (!pending.empty()) {
      QTreeWidgetItem* item = pending.back();
      pending.pop_back();
      items.push_back(item);
      for (int i = item->childCount() - 1; i >= 0; --i) pending.push_back(item->child(i));
    }
    return items;
  }

  // Shows every tab of the sheet: its texts must fit, its picture is saved
  // once per sheet and tab, and with nothing changed Apply stays greyed.
  void LookAtEveryTab(ui::PropertySheet& sheet, const QString& item) {
    const QString caption = sheet.windowTitle();
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
      sheet.SetActivePage(page);
      QApplication::processEvents();
      const QString name = caption + QStringLiteral(" - ") + QString::fromStdString(sheet.GetPage(page)->Caption()) +
                           QStringLiteral(" %1pt").arg(QApplication::font().pointSize());
      ++tabsShown_;
      for (const test_support::TextOverflow& overflow : test_support::TextOverflows(sheet)) {
        ADD_FAILURE() << name.toStdString() << " (" << item.toStdString() << "): " << overflow.where.toStdString()
                      << " \"" << overflow.text.toStdString() << "\" needs " << overflow.needed << " px, has "
                      << overflow.room;
      }
      if (pictures_.insert(name).second) {
        EXPECT_TRUE(test_support::SaveScreenshot(sheet, Artifact("pages/") + FileNameOf(name) + ".png"));
      }
    }
    EXPECT_FALSE(sheet.GetButton(ui::PropertySheet::Button::Apply)->isEnabled())
        << caption.toStdString() << " (" << item.toStdString() << "): Apply with nothing changed";
  }

  // Every type of every kind of expansion a device's collection item (its
  // analog inputs, outputs, ...) offers, at its first free place.
  void AddEveryExpansion(explorer::tree::CLeftView& tree, QTreeWidgetItem* collection) {
    const auto typeList = [](QDialog& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("1105")); };
    const std::vector<ui::MenuItem> menu = MenuOf(tree, collection);
    for (UINT add : kAddCommands) {
      if (!Offers(menu, add)) continue;
      int types = 0;
      services_.dialogRunner->script = [&](QDialog& dialog) {
        if (QComboBox* list = typeList(dialog)) types = list->count();
      };
      tree.setCurrentItem(collection);
      tree.OnCommand(add);
      for (int type = 0; type < types; ++type) {
        services_.dialogRunner->script = [&, type](QDialog& dialog) {
          QComboBox* list = typeList(dialog);
          list->setCurrentIndex(type);
          emit list->activated(type);
          dialog.findChild<QPushButton*>(QString::number(ui::IDOK))->click();
        };
        tree.setCurrentItem(collection);
        tree.OnCommand(add);
      }
    }
    services_.dialogRunner->script = nullptr;
  }

  std::set<QString> pictures_;
  int tabsShown_ = 0;
};

TEST_F(EveryPageTest, EveryTabOfEverySheetFitsItsTextsAndKeepsApplyGreyedUntilAChange) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->OnCommand(cmd::kNewAcquisition));
  QTreeWidgetItem* acqItem = tree->currentItem();
  ASSERT_NE(acqItem, nullptr);

  // One simulated device of every kind the acquisition supports.
  QTreeWidgetItem* devicesItem = nullptr;
  for (int i = 0; i < acqItem->childCount(); ++i) {
    if (Offers(MenuOf(*tree, acqItem->child(i)), cmd::kAddSimulatedHardware)) devicesItem = acqItem->child(i);
  }
  ASSERT_NE(devicesItem, nullptr);
  int kinds = 0;
  services_.dialogRunner->script = [&kinds](QDialog& dialog) { kinds = dialog.findChild<QComboBox*>()->count(); };
  tree->setCurrentItem(devicesItem);
  ASSERT_TRUE(tree->OnCommand(cmd::kAddSimulatedHardware));
  ASSERT_GT(kinds, 0);
  for (int kind = 0; kind < kinds; ++kind) {
    services_.dialogRunner->script = [kind](QDialog& dialog) {
      dialog.findChild<QComboBox*>()->setCurrentIndex(kind);
      dialog.findChild<QPushButton*>(QString::number(ui::IDOK))->click();
    };
    tree->setCurrentItem(devicesItem);
    ASSERT_TRUE(tree->OnCommand(cmd::kAddSimulatedHardware));
  }
  ASSERT_EQ(devicesItem->childCount(), kinds);

  for (QTreeWidgetItem* item : AllItems(*tree)) {
    if (item->parent() != nullptr && item->parent()->parent() == devicesItem) AddEveryExpansion(*tree, item);
  }
  services_.messageBox->shown.clear();

  // Every Properties sheet of every item, every tab, in the tests' font and
  // in the platform's default one (9 points), whose dialog units round
  // differently against its texts. The channels and ports of one object
  // share their sheet: the first of them stands for the others.
  std::map<UINT, int> opened;
  const QFont testFont = QApplication::font();
  for (int points : {8, 9}) {
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
  for (QTreeWidgetItem* item : AllItems(*tree)) {
    const std::vector<ui::MenuItem> menu = MenuOf(*tree, item);
    QTreeWidgetItem* parent = item->parent();
    const int position = parent ? parent->indexOfChild(item) : 0;
    const std::vector<ui::MenuItem> before =
        position > 0 ? MenuOf(*tree, parent->child(position - 1)) : std::vector<ui::MenuItem>{};
    for (const SheetCommand& sheet : kSheetCommands) {
      if (!Offers(menu, sheet.command)) continue;
      if ((sheet.command == cmd::kChannelProperties || sheet.command == cmd::kOutputChannelProperties ||
           sheet.command == cmd::kPortProperties || sheet.command == cmd::kCounterChannelProperties) &&
          Offers(before, sheet.command)) {
        continue;
      }
      bool shown = false;
      const QString itemText = item->text(0);
      services_.dialogRunner->script = [&](QDialog& dialog) {
        auto* propertySheet = dynamic_cast<ui::PropertySheet*>(&dialog);
        ASSERT_NE(propertySheet, nullptr) << dialog.windowTitle().toStdString();
        shown = true;
        LookAtEveryTab(*propertySheet, itemText);
        propertySheet->PressButton(ui::PropertySheet::Button::Cancel);
      };
      tree->setCurrentItem(item);
      tree->OnCommand(sheet.command);
      if (shown) ++opened[sheet.command];
    }
  }
  }
  QApplication::setFont(testFont);
  for (const SheetCommand& sheet : kSheetCommands) {
    EXPECT_GT(opened[sheet.command], 0) << "no sheet of a " << sheet.items << " was opened";
  }
  // Pages of simulated devices that ask their hardware say so in a box; the
  // boxes are listed, not judged here.
  std::map<std::string, int> boxes;
  for (const auto& box : services_.messageBox->shown) ++boxes[box.text];
  for (const auto& [text, count] : boxes) std::cout << count << " x box \"" << text << "\"\n";
  std::cout << tabsShown_ << " tabs shown\n";

  frame.close();
  app.reset();
}

}  // namespace
}  // namespace explorer_test

namespace explorer_test {
namespace {

// ---- every sheet, page and command, with a late unit, under the mark ----

// The tree's commands the walk leaves out: the ones that take objects away
// (the walk ends with the devices' Delete).
constexpr UINT kNotWalked[] = {cmd::kDeleteSelectedAcquisition, cmd::kDeleteExpansion, cmd::kDeleteDevice,
                               cmd::kDeleteAcquisition};

// The objects whose sheets the walk must have gone through.
struct WalkedKind {
  const char* name;
  bool (*is)(const CComPtr<IVyxBase>&);
};
template <class I>
bool Is(const CComPtr<IVyxBase>& object) {
  return object.As<I>() != nullptr;
}
bool IsPciBoard(const CComPtr<IVyxBase>& object) {
  const CComPtr<IDevice> device = object.As<IDevice>();
  DeviceType type = dtUnknown;
  return device && device->get_DeviceType(&type) == S_OK && type == dtOstrane2000;
}
constexpr WalkedKind kWalkedKinds[] = {
    {"Tqm14", &Is<ITqm14>},
    {"Tqm16", &Is<ITqm16>},
    {"Tqm17", &Is<ITqm17>},
    {"Tqm18", &Is<ITqm18>},
    {"a channel of the Tqm17", &Is<ITqm17Channel>},
    {"a channel of the Tqm18", &Is<ITqm18Channel>},
    {"the network unit", &Is<ITremolux>},
    {"the PCI board", &IsPciBoard},
};

class EveryUnitCommandTest : public EveryPageTest {
 protected:
  void SetUp() override {
    EveryPageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(UseNetworkTremolux(folder_, {"425", "494", "1064", "1065"}, true), "");
  }

  // Every button of every page pressed, then Apply and OK with every page
  // marked changed (so each writes what it shows); Cancel when a write was
  // refused.
  void PressEverything(ui::PropertySheet& sheet) {
    for (int page = 0; page < sheet.GetPageCount() && sheet.isVisible(); ++page) {
      sheet.SetActivePage(page);
      for (QPushButton* button : sheet.GetPage(page)->findChildren<QPushButton*>()) {
        if (!sheet.isVisible()) return;
        if (!button->isVisibleTo(&sheet) || !button->isEnabled()) continue;
        button->click();
        ++pressed_;
      }
    }
    for (const auto press : {ui::PropertySheet::Button::Apply, ui::PropertySheet::Button::Ok}) {
      if (!sheet.isVisible()) return;
      for (int page = 0; page < sheet.GetPageCount(); ++page) sheet.GetPage(page)->SetModified(true);
      sheet.PressButton(press);
      ++pressed_;
    }
    if (sheet.isVisible()) sheet.PressButton(ui::PropertySheet::Button::Cancel);
  }

  int pressed_ = 0;
};

// The explorer's windows on a network Tremolux holding a Tqm14, a Tqm16, a
// Tqm17 and a Tqm18, and on the PCI board with an expansion of every type:
// every command of every item's menu is given, and every sheet is opened,
// each of its buttons pressed, then Apply and OK, with the unit 30 ms late.
// The windows' thread is marked the whole time: any exchange with the unit,
// or an open of it, begun there fails the test where it happens.
TEST_F(EveryUnitCommandTest, NoCommandOrPageWaitsOnTheUnitWhereTheWindowsRun) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(kernel::OnMarkedWindowThread());
  explorer::CMainFrame& frame = *app->MainFrame();
  frame.resize(1000, 700);
  frame.show();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  ASSERT_NE(tree, nullptr);
  tree->setCurrentItem(tree->topLevelItem(0));
  ASSERT_TRUE(tree->OnCommand(cmd::kNewAcquisition));
  QTreeWidgetItem* devicesItem = tree->currentItem()->child(4);
  ASSERT_NE(devicesItem, nullptr);
  tree->setCurrentItem(devicesItem);
  AddInstalledHardware(*tree, *services_.dialogRunner, kNetworkTremolux);
  tree->setCurrentItem(devicesItem);
  AddInstalledHardware(*tree, *services_.dialogRunner, "PciBoard");
  ASSERT_EQ(devicesItem->childCount(), 2);
  const CComPtr<IVyxBase> devices = explorer::tree::ObjectOf(devicesItem);
  ASSERT_NE(devices, nullptr);
  // The board's collection items (analog inputs, outputs, ...) each get every type they offer.
  for (QTreeWidgetItem* item : AllItems(*tree)) {
    if (item->parent() == devicesItem->child(1)) AddEveryExpansion(*tree, item);
  }
  services_.messageBox->shown.clear();
  NetworkTremoluxUnit().setReplyDelay(std::chrono::milliseconds(30));
  const std::size_t talkBefore = NetworkTremoluxUnit().answerBytesSent();

  // By position: a command may build the tree's items anew.
  std::map<std::string, int> walked;
  int commands = 0;
  int sheets = 0;
  for (std::size_t position = 0;; ++position) {
    std::vector<QTreeWidgetItem*> items = AllItems(*tree);
    if (position >= items.size()) break;
    QTreeWidgetItem* item = items[position];
    const std::string itemText = item->text(0).toStdString();
    SCOPED_TRACE(itemText);
    const CComPtr<IVyxBase> object = explorer::tree::ObjectOf(item);
    const std::vector<ui::MenuItem> menu = MenuOf(*tree, item);
    QTreeWidgetItem* parent = item->parent();
    const int place = parent ? parent->indexOfChild(item) : 0;
    const std::vector<ui::MenuItem> before =
        place > 0 ? MenuOf(*tree, parent->child(place - 1)) : std::vector<ui::MenuItem>{};
    for (const ui::MenuItem& entry : menu) {
      if (entry.command == 0 || !entry.enabled || std::find(std::begin(kNotWalked), std::end(kNotWalked), entry.command) !=
                                    std::end(kNotWalked)) {
        continue;
      }
      const bool opensSheet = std::any_of(std::begin(kSheetCommands), std::end(kSheetCommands),
                                          [&](const SheetCommand& sheet) { return sheet.command == entry.command; });
      // The channels and ports of one object share their sheet: the first stands for the others.
      if (opensSheet && (entry.command == cmd::kChannelProperties || entry.command == cmd::kOutputChannelProperties ||
                         entry.command == cmd::kPortProperties || entry.command == cmd::kCounterChannelProperties) &&
          Offers(before, entry.command)) {
        continue;
      }
      SCOPED_TRACE("command " + std::to_string(entry.command));
      bool inSheet = false;
      services_.dialogRunner->script = [&](QDialog& dialog) {
        auto* sheet = dynamic_cast<ui::PropertySheet*>(&dialog);
        if (sheet == nullptr || inSheet) return;  // a dialog a button opened: given up
        inSheet = true;
        ++sheets;
        if (object) {
          for (const WalkedKind& kind : kWalkedKinds) {
            if (kind.is(object)) ++walked[kind.name];
          }
        }
        PressEverything(*sheet);
        inSheet = false;
      };
      items = AllItems(*tree);
      if (position >= items.size()) break;
      tree->setCurrentItem(items[position]);
      tree->OnCommand(entry.command);
      ++commands;
      // The readings enabled are disabled again, so that the rest is not refused for them.
      if (entry.command == cmd::kEnableReadings) tree->OnCommand(cmd::kDisableReadings);
      services_.dialogRunner->script = nullptr;
    }
  }
  for (const WalkedKind& kind : kWalkedKinds) EXPECT_GT(walked[kind.name], 0) << "no sheet of " << kind.name;
  EXPECT_GT(NetworkTremoluxUnit().answerBytesSent(), talkBefore) << "the walk never reached the unit";
  std::map<std::string, int> boxes;
  for (const auto& box : services_.messageBox->shown) ++boxes[box.text];
  for (const auto& [text, count] : boxes) std::cout << count << " x box \"" << text << "\"\n";
  std::cout << commands << " commands, " << sheets << " sheets, " << pressed_ << " buttons pressed\n";

  // Last, the devices' Delete, the unit still late; the tree's items may
  // have been made anew, the devices' item is found by its object.
  const auto devicesNow = [&] {
    for (QTreeWidgetItem* item : AllItems(*tree)) {
      if (explorer::tree::ObjectOf(item).IsEqualObject(devices)) return item;
    }
    return static_cast<QTreeWidgetItem*>(nullptr);
  };
  for (QTreeWidgetItem* item = devicesNow(); item != nullptr && item->childCount() > 0; item = devicesNow()) {
    const int left = item->childCount();
    const std::string name = item->child(0)->text(0).toStdString();
    services_.messageBox->shown.clear();
    services_.messageBox->answers = {ui::IDYES};
    tree->setCurrentItem(item->child(0));
    ASSERT_TRUE(tree->OnCommand(cmd::kDeleteDevice));
    item = devicesNow();
    ASSERT_NE(item, nullptr);
    if (item->childCount() == left - 1) continue;
    for (const auto& box : services_.messageBox->shown) ADD_FAILURE() << "the Delete said: " << box.text;
    FAIL() << name << " not deleted";
  }
  services_.messageBox->answers = {ui::IDNO};
  frame.close();
  app.reset();
}

}  // namespace
}  // namespace explorer_test
