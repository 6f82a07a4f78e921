// The explorer worked with the keys alone, on the opened sample project:
// every menu of the menu bar opens with its Alt letter and the Edit menu's
// submenus with theirs, the Menu key and Shift+F10 open the context menu of
// the tree, the scan list and the data view, Tab and Shift+Tab take the
// focus out of the scan list to the other pane and back, and F6 reaches the
// toolbar's acquisition box, whose keys choose the current acquisition.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <set>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "frame/main_toolbar.h"
#include "sample_project.h"
#include "testing/text_fits.h"
#include "tree/config_item.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/pane_keys.h"
#include "views/data_view.h"
#include "views/scan_list_menu.h"
#include "views/scan_list_view.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

// The letter '&' marks in a menu text; 0 for none.
QChar MnemonicOf(const QString& text) {
  const int mark = text.indexOf('&');
  return mark >= 0 && mark + 1 < text.size() ? text[mark + 1].toUpper() : QChar();
}

class KeysTest : public ExplorerProgramMachine {
 protected:
  void SetUp() override {
    ExplorerProgramMachine::SetUp();
    if (HasFatalFailure()) return;
    const auto project = MakeSample(projects_.path() / "keys");
    app_ = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
    ASSERT_TRUE(app_->InitInstance({project.string(), ""}));
    frame_ = app_->MainFrame();
    frame_->resize(1000, 700);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  }
  void TearDown() override {
    if (app_) {
      frame_->close();
      app_.reset();
    }
    ExplorerProgramMachine::TearDown();
  }

  // The popup a key opened, once it is up.
  static QMenu* OpenPopup() {
    test_support::WaitUntilServed([] { return QApplication::activePopupWidget() != nullptr; });
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // Closes every open popup with Escape, as the user would.
  void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(frame_->menuBar(), Qt::Key_Escape);
  }

  // Makes the child window that holds `view` the active one, as a click on it would.
  void ShowWindowOf(QWidget* view) {
    QWidget* window = view;
    while (window && !qobject_cast<QMdiSubWindow*>(window)) window = window->parentWidget();
    if (window) frame_->findChild<QMdiArea*>()->setActiveSubWindow(static_cast<QMdiSubWindow*>(window));
  }

  std::unique_ptr<explorer::CBriselApp> app_;
  explorer::CMainFrame* frame_ = nullptr;
};

TEST_F(KeysTest, EveryMenuOfTheMenuBarOpensWithItsAltLetter) {
  std::set<QChar> letters;
  for (QAction* popup : frame_->menuBar()->actions()) {
    SCOPED_TRACE(popup->text().toStdString());
    const QChar letter = MnemonicOf(popup->text());
    if (letter.isNull()) {
      ADD_FAILURE() << "no Alt letter";
      continue;
    }
    EXPECT_TRUE(letters.insert(letter).second) << "the letter is another menu's too";
    QTest::keyClick(frame_, static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
    QMenu* open = OpenPopup();
    ASSERT_EQ(open, popup->menu()) << "Alt+" << QString(letter).toStdString() << " opened no menu";
    if (popup->text() == "&Data") {
      test_support::SaveScreenshot(*frame_, Artifact("explorer_data_menu_bar.png"));
      test_support::SaveScreenshot(*open, Artifact("explorer_data_menu.png"));
      test_support::ExpectTextFits(*open, QStringLiteral("explorer_data_menu.png"));
    }
    // A submenu opens with its own letter from within its menu.
    for (QAction* item : open->actions()) {
      if (!item->menu()) continue;
      SCOPED_TRACE(item->text().toStdString());
      const QChar inner = MnemonicOf(item->text());
      if (inner.isNull()) {
        ADD_FAILURE() << "a submenu without a letter";
        continue;
      }
      QTest::keyClick(open, static_cast<Qt::Key>(inner.unicode()));
      EXPECT_EQ(OpenPopup(), item->menu());
      QTest::keyClick(item->menu(), Qt::Key_Escape);
      ASSERT_EQ(OpenPopup(), open) << "Escape left the submenu's menu";
    }
    CloseMenus();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(letters.size(), 6u);
}

TEST_F(KeysTest, TheMenuKeyAndShiftF10OpenEachPanesContextMenuAtItsCurrentRow) {
  auto* tree = frame_->findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame_->findChild<explorer::CBriselView*>();
  auto* dataView = frame_->findChild<explorer::CDataView*>();
  ASSERT_TRUE(tree && scanList && dataView);
  ASSERT_GT(scanList->rowCount(), 2);
  scanList->selectRow(2);
  tree->setCurrentItem(tree->topLevelItem(0));
  const struct {
    const char* pane;
    QAbstractItemView* view;
    UINT firstCommand;  // the first item of its menu
  } panes[] = {{"tree", tree, explorer::tree::cmd::kNewAcquisition},
               {"scan list", scanList, explorer::ID_SCANLIST_DELETE_ITEM},
               {"data view", dataView, explorer::ID_DATA_CLEAR_LIST}};
  for (const auto& pane : panes) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
      SCOPED_TRACE(std::string(pane.pane) + ", " + QKeySequence(key | modifiers).toString().toStdString());
      ShowWindowOf(pane.view);
      pane.view->setFocus();
      ASSERT_TRUE(test_support::WaitUntilServed([&] { return pane.view->hasFocus(); }));
      const std::size_t before = services_.popupMenu->tracked.size();
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
      if (services_.popupMenu->tracked.size() != before + 1) {
        ADD_FAILURE() << "no context menu";
        continue;
      }
      const ui::PopupMenuRequest& menu = services_.popupMenu->tracked.back();
      EXPECT_EQ(menu.owner, pane.view);
      ASSERT_FALSE(menu.items.empty());
      EXPECT_EQ(menu.items[0].command, pane.firstCommand);
      EXPECT_EQ(menu.screenPosition, ui::KeyboardMenuPosition(*pane.view));
    }
  }
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
}

TEST_F(KeysTest, TabLeavesTheScanListForTheOtherPaneAndShiftTabComesBack) {
  auto* tree = frame_->findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame_->findChild<explorer::CBriselView*>();
  ASSERT_TRUE(tree && scanList);
  scanList->setFocus();
  scanList->setCurrentCell(1, 0);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return scanList->hasFocus(); }));
  QTest::keyClick(scanList, Qt::Key_Tab);
  EXPECT_TRUE(tree->hasFocus()) << "the focus went to "
                                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                : "nothing");
  EXPECT_EQ(scanList->currentColumn(), 0) << "Tab moved from cell to cell";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(scanList->hasFocus());
  EXPECT_EQ(scanList->currentRow(), 1);
}

// With two acquisitions, the keys alone choose the current one: F6 goes
// from pane to pane and on to the toolbar's acquisition box, where an arrow,
// or the list opened with Alt+Down and closed with Enter, chooses; the
// choice is current, and the tree has the focus on its item.
TEST_F(KeysTest, F6ReachesTheAcquisitionBoxWhoseKeysChooseTheCurrentAcquisition) {
  auto* tree = frame_->findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame_->findChild<explorer::CBriselView*>();
  ASSERT_TRUE(tree && scanList);
  explorer::CBriselDoc& doc = *app_->m_pCurrentDoc;
  const CComPtr<IAcq> first = doc.m_pAcq;
  const int firstRows = scanList->rowCount();
  ASSERT_GT(firstRows, 0);
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  const CComPtr<IAcq> second = doc.m_pAcq;
  ASSERT_FALSE(second.IsEqualObject(first)) << "the new acquisition is not current";
  ASSERT_EQ(scanList->rowCount(), 0);
  explorer::AcquisitionBox& box = frame_->ToolBar().AcquisitionCombo();
  ASSERT_EQ(box.count(), 2);

  const auto focusName = [] {
    QWidget* focus = QApplication::focusWidget();
    return std::string(focus ? focus->metaObject()->className() : "nothing");
  };
  ShowWindowOf(tree);
  tree->setFocus();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return tree->hasFocus(); }));
  // Shift+F6 goes the other way round: from the tree to the box and back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(box.hasFocus()) << "Shift+F6 went to " << focusName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_TRUE(tree->hasFocus()) << "F6 went to " << focusName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_TRUE(scanList->hasFocus()) << "F6 went to " << focusName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  ASSERT_TRUE(box.hasFocus()) << "F6 went to " << focusName();
  EXPECT_TRUE(test_support::SaveScreenshot(*frame_, Artifact("explorer_acquisition_box_focus.png")));
  test_support::ExpectTextFits(frame_->ToolBar(), QStringLiteral("explorer_acquisition_box_focus.png"));

  // An arrow on the closed box: back to the first.
  QTest::keyClick(&box, Qt::Key_Up);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return doc.m_pAcq.IsEqualObject(first); }))
      << "the arrow did not make the first acquisition current";
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(scanList->rowCount(), firstRows);
  EXPECT_TRUE(tree->hasFocus()) << "the focus is on " << focusName();
  EXPECT_TRUE(explorer::tree::ObjectOf(tree->currentItem()).IsEqualObject(first));

  // The list: Alt+Down opens it, Down and Enter choose the second.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  ASSERT_TRUE(box.hasFocus()) << "Shift+F6 went to " << focusName();
  QTest::keyClick(&box, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return box.view()->isVisible(); })) << "Alt+Down opened no list";
  QTest::keyClick(box.view(), Qt::Key_Down);
  QTest::keyClick(box.view(), Qt::Key_Return);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return doc.m_pAcq.IsEqualObject(second); }))
      << "the list did not make the second acquisition current";
  EXPECT_EQ(scanList->rowCount(), 0);
  // The window gets the keys back once the list has gone, on the tree.
  EXPECT_EQ(frame_->focusWidget(), tree);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
}

}  // namespace
}  // namespace explorer_test
