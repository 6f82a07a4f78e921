// The keys of a window's panes: the Menu key and Shift+F10 bring a pane's
// context menu up from the keyboard (at its current row), and Tab and
// Shift+Tab move the focus from pane to pane instead of from cell to cell.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <vector>

#include "gui_test_support.h"
#include "ui/pane_keys.h"

namespace {

// A table that records the context-menu requests it gets.
class Pane final : public QTableWidget {
 public:
  Pane() : QTableWidget(4, 3) {
    for (int row = 0; row < rowCount(); ++row) {
      for (int column = 0; column < columnCount(); ++column) setItem(row, column, new QTableWidgetItem("cell"));
    }
    ui::UsePaneKeys(*this);
  }
  struct Request {
    QContextMenuEvent::Reason reason;
    QPoint globalPos;
  };
  std::vector<Request> requests;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override { requests.push_back({event->reason(), event->globalPos()}); }
};

class PaneKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(&left);
    layout->addWidget(&right);
    window.resize(500, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QApplication& app = test_support::OffscreenApp();
  QWidget window;
  QTreeWidget left;
  Pane right;
};

TEST_F(PaneKeysTest, TheMenuKeyAndShiftF10AskForTheMenuAtTheCurrentRowAndNothingElseDoes) {
  right.setFocus();
  right.setCurrentCell(2, 1);
  const QPoint belowRow = right.viewport()->mapToGlobal(right.visualRect(right.currentIndex()).bottomLeft());
  EXPECT_EQ(ui::KeyboardMenuPosition(right), belowRow);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool menu;
  } keys[] = {{Qt::Key_Menu, Qt::NoModifier, true},
              {Qt::Key_F10, Qt::ShiftModifier, true},
              {Qt::Key_F10, Qt::NoModifier, false},
              {Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, false},
              {Qt::Key_Menu, Qt::ShiftModifier, false}};
  for (const auto& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    right.requests.clear();
    QTest::keyClick(&right, k.key, k.modifiers);
    ASSERT_EQ(right.requests.size(), k.menu ? 1u : 0u);
    if (!k.menu) continue;
    EXPECT_EQ(right.requests[0].reason, QContextMenuEvent::Keyboard);
    EXPECT_EQ(right.requests[0].globalPos, belowRow);
  }
  // With no current row the menu opens at the top left of the rows.
  right.setCurrentIndex(QModelIndex());
  right.requests.clear();
  QTest::keyClick(&right, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(right.requests.size(), 1u);
  EXPECT_EQ(right.requests[0].globalPos, right.viewport()->mapToGlobal(QPoint(0, 0)));
}

TEST_F(PaneKeysTest, TabAndShiftTabLeaveATableForTheOtherPane) {
  right.setFocus();
  right.setCurrentCell(0, 0);
  ASSERT_TRUE(right.hasFocus());
  QTest::keyClick(&right, Qt::Key_Tab);
  EXPECT_TRUE(left.hasFocus()) << "Tab went from cell to cell";
  EXPECT_EQ(right.currentColumn(), 0);
  QTest::keyClick(&left, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(right.hasFocus());
  QTest::keyClick(&right, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(left.hasFocus());
  EXPECT_EQ(right.currentColumn(), 0);
  test_support::SaveScreenshot(window, ui_test::Artifact("pane_keys.png"));
}

}  // namespace
