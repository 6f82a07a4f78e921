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

#include <iostream>
#include <map>
#include <set>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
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

  // Every type of every kind of expansion each device offers, at its first free place.
  const auto typeList = [](QDialog& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("1105")); };
  for (QTreeWidgetItem* item : AllItems(*tree)) {
    if (item->parent() == nullptr || item->parent()->parent() != devicesItem) continue;
    const std::vector<ui::MenuItem> menu = MenuOf(*tree, item);
    for (UINT add : kAddCommands) {
      if (!Offers(menu, add)) continue;
      int types = 0;
      services_.dialogRunner->script = [&](QDialog& dialog) {
        if (QComboBox* list = typeList(dialog)) types = list->count();
      };
      tree->setCurrentItem(item);
      tree->OnCommand(add);
      for (int type = 0; type < types; ++type) {
        services_.dialogRunner->script = [&, type](QDialog& dialog) {
          QComboBox* list = typeList(dialog);
          list->setCurrentIndex(type);
          emit list->activated(type);
          dialog.findChild<QPushButton*>(QString::number(ui::IDOK))->click();
        };
        tree->setCurrentItem(item);
        tree->OnCommand(add);
      }
    }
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
