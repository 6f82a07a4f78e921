// The main frame on its own: the two menus, the toolbar with its acquisition
// box and logo, the status bar's panes, command routing and tiling.
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <set>

#include "frame/bitmap_window.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/main_status_bar.h"
#include "frame/main_toolbar.h"
#include "frame/menus.h"
#include "testing/qt_offscreen.h"

namespace {

using explorer::CMainFrame;

// The menu bar as text: one line per popup, its items after a colon,
// separators as "-", nested popups in brackets.
QString Describe(const QMenu& menu) {
  // The order of the tests matters: a separator has no text or command worth printing, so it is
  // caught first, and a nested popup is described by calling this function again. A plain command
  // gives its text and its object name, which holds the command id, as in "&New=57600".
  QStringList items;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      items << "-";
    } else if (action->menu()) {
      items << "[" + Describe(*action->menu()) + "]";
    } else {
      items << action->text() + "=" + action->objectName();
    }
  }
  return menu.title() + ": " + items.join(", ");
}

// Takes the menu of each top-level action without checking it, so the bar must hold popups only.
QStringList Describe(QMenuBar& bar) {
  QStringList popups;
  for (QAction* action : bar.actions()) popups << Describe(*action->menu());
  return popups;
}

// Every frame here is a Qt widget, which needs an application object first, so SetUp makes sure of
// one before a test body builds its frame.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::OffscreenApp(); }
};

TEST_F(MainFrameTest, MenusAreTheTwoTablesWithTheirCommands) {
  CMainFrame frame;
  EXPECT_EQ(frame.windowTitle(), "Brisel");
  // The comparison is exact, so mnemonics, ellipses and a separator at the very end of a popup all
  // count.
  EXPECT_EQ(Describe(*frame.menuBar()),
            (QStringList{"&File: &New=57600, &Open...=57601, -, E&xit=57665",
                         "&View: &Toolbar=59392, &Status Bar=59393, S&plit=57653, -",
                         "&Help: &About Brisel...=57664"}));
  frame.ShowProjectMenu(true);
  // The bar is fetched and described again after the switch, so this checks the menu now showing.
  EXPECT_EQ(Describe(*frame.menuBar()),
            (QStringList{"&File: &New=57600, &Open=57601, Save &As...=57604, &Save=57603, -, &Print...=57607, "
                         "P&rint Setup...=57606, -, E&xit=57665",
                         "&Edit: [&System: New Acquisition=32828, Open Existing Acquisition=32829, Refresh=32832], "
                         "[&Acquisition: Export Acquisition=32888, Delete=32890, Properties=32891]",
                         "&View: &Toolbar=59392, &Status Bar=59393, S&plit=57653",
                         "&Window: &Cascade=57650, &Tile=57651",
                         "&Data: Enable Readings Column=32901, Disable Readings Column=32902",
                         "&Help: &About =57664, Quendo Help=32861"}));
  // Save and Print are in the project menu only, so their shortcuts are looked up while that menu
  // is up.
  EXPECT_EQ(frame.Command(explorer::ID_FILE_NEW)->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(frame.Command(explorer::ID_FILE_SAVE)->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(frame.Command(explorer::ID_FILE_PRINT)->shortcut(), QKeySequence("Ctrl+P"));
  EXPECT_EQ(frame.Command(explorer::ID_FILE_NEW)->statusTip(), "Create a new document");
  EXPECT_EQ(frame.Command(explorer::ID_FILE_NEW)->toolTip(), "New");
}

// A keyboard user opens every menu with its letter: each popup of both
// menus, the nested ones too, has one, and no two popups beside each other
// share it.
TEST_F(MainFrameTest, EveryMenuHasALetterNoNeighbourShares) {
  // A std::function, because the lambda has to call itself by name for nested popups. It returns
  // void, as ASSERT_TRUE requires; a failed assertion leaves only the current level, and the
  // callers go on.
  const std::function<void(const std::vector<explorer::MenuEntry>&)> check =
      [&](const std::vector<explorer::MenuEntry>& entries) {
        // A fresh set for each level: a nested popup may reuse a letter of the bar, but not one of
        // its siblings.
        std::set<QChar> letters;
        for (const explorer::MenuEntry& entry : entries) {
          // Entries without items are commands or separators and need no letter of their own here.
          if (entry.items.empty()) continue;
          const QString text = QString::fromUtf8(entry.text);
          SCOPED_TRACE(text.toStdString());
          const int mark = text.indexOf('&');
          // In "&File" the mark is at 0 and the letter at 1. The second condition refuses a mark
          // at the end of the text, where reading the next character would run past it.
          ASSERT_TRUE(mark >= 0 && mark + 1 < text.size()) << "no letter";
          // Upper case makes "&a" and "&A" the same letter; insert reports false in second when
          // the letter is already there.
          EXPECT_TRUE(letters.insert(text[mark + 1].toUpper()).second) << "a neighbour has the letter too";
          check(entry.items);
        }
      };
  check(explorer::MainMenu());
  check(explorer::ProjectMenu());
}

TEST_F(MainFrameTest, CommandsGoToTheViewsFirstThenToTheFrame) {
  CMainFrame frame;
  std::vector<UINT> viewGot;
  int frameGot = 0;
  frame.SetCommandHandler(explorer::ID_QUENDO_HELP, [&] { ++frameGot; });
  // The return value says whether the view took the command. True ends the routing; false passes
  // the command on to the frame's own handler.
  frame.SetViewCommands([&](UINT id) {
    viewGot.push_back(id);
    return id == explorer::ID_ENABLE_READINGS;
  });
  frame.Command(explorer::ID_ENABLE_READINGS)->trigger();
  frame.Command(explorer::ID_QUENDO_HELP)->trigger();
  // The view sees both commands in order. It declines the help command, so only that one reaches
  // the counter.
  EXPECT_EQ(viewGot, (std::vector<UINT>{explorer::ID_ENABLE_READINGS, explorer::ID_QUENDO_HELP}));
  EXPECT_EQ(frameGot, 1);
  // The toolbar's and the status bar's commands show and hide them.
  frame.show();
  // The frame is shown before this, since a child of a hidden window is never visible and the
  // checks below would pass without the commands doing anything. The view handler is still set and
  // declines these ids.
  frame.Command(explorer::ID_VIEW_STATUS_BAR)->trigger();
  EXPECT_FALSE(frame.StatusBar().isVisible());
  EXPECT_FALSE(frame.Command(explorer::ID_VIEW_STATUS_BAR)->isChecked());
  frame.Command(explorer::ID_VIEW_TOOLBAR)->trigger();
  EXPECT_FALSE(frame.ToolBar().isVisible());
  EXPECT_FALSE(frame.Command(explorer::ID_WINDOW_SPLIT)->isEnabled());
}

TEST_F(MainFrameTest, ToolbarHoldsTheButtonsTheAcquisitionBoxAndTheLogoAtItsRightEnd) {
  CMainFrame frame;
  frame.resize(1000, 500);
  frame.show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return frame.isVisible(); }));
  explorer::CMainToolBar& bar = frame.ToolBar();
  QStringList order;
  for (QAction* action : bar.actions()) {
    if (action->isSeparator()) {
      order << "-";
    } else if (QWidget* widget = bar.widgetForAction(action); widget == &bar.AcquisitionCombo()) {
      // The box is recognised by its address, not by an id.
      order << "box";
    } else {
      order << action->objectName();
    }
  }
  // The logo does not appear among the toolbar's actions; its place is checked by geometry below.
  EXPECT_EQ(order, (QStringList{"57600", "57601", "57603", "-", "box", "-", "57664"}));
  EXPECT_EQ(bar.AcquisitionCombo().width(), 200);
  EXPECT_EQ(bar.AcquisitionCombo().objectName(), "32883");
  EXPECT_EQ(bar.iconSize(), QSize(16, 15));

  // One width above the starting 1000 and one below, so the logo has to follow the right edge both
  // ways.
  for (const int width : {1100, 950}) {
    frame.resize(width, 500);
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return frame.width() == width; }));
    const explorer::CBitmapWnd& logo = bar.Logo();
    // QRect::right() is the last column inside the rectangle: on a bar 1100 wide it is 1099.
    EXPECT_EQ(logo.geometry().right(), bar.width() - 1) << width;
    EXPECT_EQ(logo.width(), logo.BitmapSize().width());
    EXPECT_EQ(logo.height(), bar.height());
  }
}

TEST_F(MainFrameTest, AcquisitionBoxEntriesKeepTheirItemsAndRenamingKeepsTheSelection) {
  CMainFrame frame;
  explorer::CMainToolBar& bar = frame.ToolBar();
  EXPECT_EQ(bar.GetSelection(), -1);
  bar.AddAcquisition("Acquisition1", 1, QVariant(101));
  bar.AddAcquisition("Acquisition2", 2, QVariant(102));
  EXPECT_EQ(bar.GetCount(), 2);
  // Adding an entry also selects it, so after two additions index 1 is current.
  EXPECT_EQ(bar.GetSelection(), 1);
  EXPECT_EQ(bar.GetSelectedItem(), QVariant(102));
  bar.SetSelection(0);
  // The 1 is the number given when the entry was added, not its index: the entry at index 0
  // changes.
  bar.RenameAcquisition("Run A", 1);
  EXPECT_EQ(bar.AcquisitionCombo().itemText(0), "Run A");
  EXPECT_EQ(bar.GetSelection(), 0);
  EXPECT_EQ(bar.GetSelectedItem(), QVariant(101));
  // The user opens the list, steps down and presses Return: the notice finds
  // the chosen entry current (the box hides its list before it takes it).
  std::vector<int> seen;
  explorer::AcquisitionBox& box = bar.AcquisitionCombo();
  box.onCloseUp = [&] { seen.push_back(bar.GetSelection()); };
  frame.show();
  box.showPopup();
  // The list opens on entry 0, so one step down and Return choose entry 1.
  QTest::keyClick(box.view(), Qt::Key_Down);
  QTest::keyClick(box.view(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_FALSE(box.view()->isVisible());
  // Dismissed with Escape: one notice, the choice as it was.
  box.showPopup();
  QTest::keyClick(box.view(), Qt::Key_Up);
  QTest::keyClick(box.view(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
  // Up moved only the highlight; Escape drops it, so the second notice reports 1 again.
  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  bar.ResetAcquisitions();
  EXPECT_EQ(bar.GetCount(), 0);
  EXPECT_EQ(bar.GetSelection(), -1);
}

TEST_F(MainFrameTest, StatusBarPanesTakeTheirWidthsFromTheirSpacesAndShowTheViewsTexts) {
  CMainFrame frame;
  explorer::CMainStatusBar& status = frame.StatusBar();
  const QFontMetrics metrics = status.fontMetrics();
  EXPECT_EQ(status.PaneText(0), "Ready");
  EXPECT_EQ(status.StatusText().text(), "Ready");
  EXPECT_EQ(status.StatusText().alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(status.ScanText().text(), "Scan:");
  EXPECT_EQ(status.Progress().value(), 0);
  // Each pane is as wide as a run of spaces in the bar's own font: with a space of 4 pixels, 160,
  // 396 and 124.
  EXPECT_EQ(status.StatusText().width(), metrics.horizontalAdvance(QString(40, ' ')));
  EXPECT_EQ(status.Progress().width(), metrics.horizontalAdvance(QString(99, ' ')));
  EXPECT_EQ(status.ScanText().width(), metrics.horizontalAdvance(QString(31, ' ')));

  frame.SetMessageText("Acquisition Armed!");
  EXPECT_EQ(status.PaneText(0), "Acquisition Armed!");
  status.SetScanText("Scan: 42");
  // The range is set before the position because QProgressBar ignores a value outside its range.
  status.SetProgressRange(0, 100);
  status.SetProgressPos(42);
  EXPECT_EQ(status.ScanText().text(), "Scan: 42");
  EXPECT_EQ(status.Progress().value(), 42);
}

TEST_F(MainFrameTest, TileStacksTheChildWindowsEachAsWideAsTheClientArea) {
  CMainFrame frame;
  frame.resize(800, 600);
  frame.show();
  QMdiArea& area = frame.MdiArea();
  QWidget* views[] = {new QLabel("data"), new QLabel("tree")};
  // The area wraps each view in a subwindow that takes ownership, so the test deletes neither.
  for (QWidget* view : views) area.addSubWindow(view)->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return area.viewport()->height() > 0; }));
  // Tiling starts from a maximised child, so the command must also bring it back to normal size.
  frame.ShowMaximisedOnTop(views[1]);
  EXPECT_TRUE(area.activeSubWindow()->isMaximized());
  frame.Command(explorer::ID_WINDOW_TILE_HORZ)->trigger();
  const QRect client = area.viewport()->rect();
  // The default order is that of creation: data first, then tree.
  const QList<QMdiSubWindow*> children = area.subWindowList();
  ASSERT_EQ(children.size(), 2);
  // Halving drops the remainder: a client 555 high gives two windows of 277, at 0 and 277, and
  // leaves the last row uncovered.
  EXPECT_EQ(children[0]->geometry(), QRect(0, 0, client.width(), client.height() / 2));
  EXPECT_EQ(children[1]->geometry(), QRect(0, client.height() / 2, client.width(), client.height() / 2));
}

}  // namespace
