// The grid widget before any acquisition: the sample it shows, its layout and
// the settings it saves and restores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "testing/text_fits.h"
#include "grid/grid_control.h"
#include "grid/my_columns.h"
#include "grid/property_bag.h"
#include "grid/spreadsheet.h"
#include "testing/qt_offscreen.h"
#include "ui/testing/recording_services.h"

namespace grid_test {
namespace {

using lumetra::ColumnOf;
using lumetra::MyColumns;

// Each test gets a fresh control of 900 by 400 that has no acquisition, and drives it through its
// public calls and synthetic mouse events. Results are read back from the tree, the sheet, a
// property bag or the recorded message boxes. The sheet answers for its designated row and column,
// so a cell has to be designated before it is read. Tests that check visibility show the control
// first and wait for it.
class GridSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before the control, because Qt cannot construct a widget
    // without one.
    test_support::OffscreenApp();
    control_ = std::make_unique<lumetra::GridControl>();
    control_->resize(900, 400);
  }

  std::string Cell(int row, MyColumns column) const {
    // Although the method is const, it moves the sheet's designated cell and leaves it there, so
    // later direct reads of the sheet see this position.
    control_->Sheet().SetDesignatedRow(row);
    control_->Sheet().SetDesignatedColumn(ColumnOf(column));
    return control_->Sheet().Text().toStdString();
  }
  QString Items(int row, MyColumns column) const {
    control_->Sheet().SetDesignatedRow(row);
    control_->Sheet().SetDesignatedColumn(ColumnOf(column));
    return control_->Sheet().ComboItems();
  }

  // Declared before the control, so it is constructed first and outlives it. The list of shown
  // messages also starts anew with each test.
  ui::testing::RecordingServices services_;
  std::unique_ptr<lumetra::GridControl> control_;
};

// Every node of the tree, depth first, with its expanded flag.
void Walk(QTreeWidgetItem* node, std::vector<std::pair<std::string, bool>>& nodes) {
  // A parent is recorded before its children, which gives the depth-first order. The node passed
  // in is not recorded itself, so the caller can start from the invisible root.
  for (int i = 0; i < node->childCount(); ++i) {
    nodes.emplace_back(node->child(i)->text(0).toStdString(), node->child(i)->isExpanded());
    Walk(node->child(i), nodes);
  }
}

TEST_F(GridSampleTest, ShowsTheSampleTreeAndRowsUntilAnAcquisitionIsBound) {
  std::vector<std::pair<std::string, bool>> nodes;
  Walk(control_->Tree().invisibleRootItem(), nodes);
  const std::vector<std::pair<std::string, bool>> expected{
      {"Simulated Acquisition Object (NOT REAL)", true}, {"Acquisition Configuration", false},
      {"Acquisition Device Collection", true},           {"Ostrane2000 16 bit A/D", true},
      {"Analog Inputs Collection", true},                {"Direct Input", false},
      {"Pxm12 PGA Card", false},                         {"Pxm4 ICP Card", false},
      {"Pxm19 TC Card", false},                          {"Analog Outputs Collection", true},
      {"Digital I/Os Collection", true},                 {"Counter Collection", true},
      {"Timer Collection", true}};
  EXPECT_EQ(nodes, expected);

  // This is an assertion that stops the test, since the cell reads below rely on rows 1 to 33
  // being there. Channel numbers do not follow from row numbers: row 17 is Channel 0, but row 33,
  // 16 rows on, is Channel 14.
  ASSERT_EQ(control_->Sheet().RowCount(), 33);
  EXPECT_EQ(Cell(17, MyColumns::Name), "Channel 0");
  EXPECT_EQ(Cell(17, MyColumns::Expansion), "Pxm4");
  EXPECT_EQ(Cell(33, MyColumns::Name), "Channel 14");
  EXPECT_EQ(Cell(33, MyColumns::Expansion), "Pxm19");
  for (int row = 1; row <= 33; ++row) {
    EXPECT_EQ(Cell(row, MyColumns::Units), "Volts");
    EXPECT_EQ(Cell(row, MyColumns::Active), "1");
    EXPECT_EQ(Cell(row, MyColumns::Start_Enable), "0");
  }
  // The choices of a cell come as one tab-separated string and differ from row to row.
  EXPECT_EQ(Items(18, MyColumns::Supported_Units), "V\tmV\tBinary Counts\tWidgets");
  EXPECT_EQ(Items(19, MyColumns::Range), "Type T (-200 to 400 C)\tType J (-100 to 700 C)");
  EXPECT_EQ(Cell(1, MyColumns::Range), "-5.0 to 5.0V");
  // Row 0 is the header, so its text is the column's title.
  control_->Sheet().SetDesignatedRow(0);
  control_->Sheet().SetDesignatedColumn(ColumnOf(MyColumns::Supported_Units));
  EXPECT_EQ(control_->Sheet().Text().toStdString(), "Supported Units");
  EXPECT_EQ(control_->GetRowObj(17).Get(), nullptr);  // nothing in the sample is bound

  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  EXPECT_TRUE(test_support::SaveScreenshot(*control_, QUENDO_ARTIFACTS_DIR "/grid_sample.png"));
  test_support::ExpectTextFits(*control_, QStringLiteral("grid_sample"));
}

TEST_F(GridSampleTest, SplitterAtZeroHidesTheTreeAndTheDefaultsAreNotWritten) {
  // A child of a hidden window reports itself as not visible, so without this the tree checks
  // below would say nothing about the splitter.
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  // The return value is 1 here even though the tree is hidden, so it cannot be taken as the
  // resulting position. The sheet then starts at x = 3, right after the bar.
  EXPECT_EQ(control_->SetSplitter(0), 1);
  EXPECT_FALSE(control_->Tree().isVisible());
  EXPECT_EQ(control_->Sheet().x(), 3);
  // Values above the range are cut to 100, and moving away from 0 brings the tree back.
  EXPECT_EQ(control_->SetSplitter(150), 100);
  EXPECT_TRUE(control_->Tree().isVisible());
  // Back at 32, the default, the splitter must be missing from the bag saved below.
  EXPECT_EQ(control_->SetSplitter(32), 32);
  EXPECT_EQ(control_->Splitter(), 32);

  lumetra::PropertyBag bag;
  control_->WriteProperties(bag);
  EXPECT_FALSE(bag.Contains("Splitter"));
  EXPECT_FALSE(bag.Contains("VScrollBar"));
  EXPECT_FALSE(bag.Contains("ToolTip"));
  EXPECT_TRUE(bag.Contains("Titles"));

  control_->SetSplitter(45);
  control_->SetVScrollBar(false);
  control_->SetTitles(true);
  control_->SetStatusBar(true);
  control_->SetTitleText2(QStringLiteral("Channels"));
  control_->SetStatusBarText(QStringLiteral("Ready"));
  control_->SetAutoRangeRate(250.0f);
  // A new bag makes sure that what is restored comes from the second save alone.
  bag = lumetra::PropertyBag();
  control_->WriteProperties(bag);
  EXPECT_EQ(bag.Read("Splitter").toInt(), 45);

  lumetra::GridControl restored;
  restored.resize(900, 400);
  restored.show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return restored.isVisible(); }));
  restored.ReadProperties(bag);
  EXPECT_EQ(restored.Splitter(), 45);
  EXPECT_FALSE(restored.VScrollBar());
  EXPECT_TRUE(restored.Titles());
  EXPECT_TRUE(restored.StatusBar());
  EXPECT_EQ(restored.TitleText2(), "Channels");
  EXPECT_EQ(restored.StatusBarText(), "Ready");
  EXPECT_EQ(restored.AutoRangeRate(), 250.0f);
  // Below the title strip, above the status bar.
  EXPECT_EQ(restored.Tree().y(), 20);
  // The height of 400 less 20 for the titles and 18 for the status bar leaves 362.
  EXPECT_EQ(restored.Tree().height(), 400 - 20 - 18);
  EXPECT_TRUE(test_support::SaveScreenshot(restored, QUENDO_ARTIFACTS_DIR "/grid_titles_status.png"));
  test_support::ExpectTextFits(restored, QStringLiteral("grid_titles_status"));

  // With nothing stored, reading falls back to the defaults instead of failing.
  lumetra::PropertyBag empty;
  lumetra::GridControl defaults;
  defaults.resize(900, 400);
  defaults.ReadProperties(empty);
  EXPECT_EQ(defaults.Splitter(), 32);
  EXPECT_TRUE(defaults.VScrollBar());
  EXPECT_EQ(defaults.ToolTipText(), "Right-click for more...");
}

TEST_F(GridSampleTest, ColumnsAreHiddenShownAndSizedByTheirEnumeration) {
  control_->HideColumn(MyColumns::Units);
  // ColumnHidden takes no argument and answers for the designated column, so the column is set
  // before each query.
  control_->Sheet().SetDesignatedColumn(ColumnOf(MyColumns::Units));
  EXPECT_TRUE(control_->Sheet().ColumnHidden());
  control_->ShowColumn(MyColumns::Units);
  control_->Sheet().SetDesignatedColumn(ColumnOf(MyColumns::Units));
  EXPECT_FALSE(control_->Sheet().ColumnHidden());
  // SetColWidth names no column; it sizes the one chosen by this call, so the order matters.
  control_->SetColumn(MyColumns::Expansion);
  control_->SetColWidth(140);
  EXPECT_EQ(control_->Sheet().ColumnWidth(ColumnOf(MyColumns::Expansion)), 140);
  control_->SetColHeaderHeight(26);
  EXPECT_EQ(control_->Sheet().RowHeight(0), 26);
}

// The splitter bar: the one child that shows the west-east sizing pointer.
QWidget* SplitterBar(lumetra::GridControl& control) {
  // Searching direct children only keeps out widgets nested in the tree or the sheet. The
  // WA_SetCursor test skips children that merely inherit a pointer shape.
  for (QWidget* child : control.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->testAttribute(Qt::WA_SetCursor) && child->cursor().shape() == Qt::SplitHCursor) return child;
  return nullptr;
}

TEST_F(GridSampleTest, DraggingTheSplitterStopsAtTheEdgesAndTheControlKeepsItsLeastWidth) {
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  QWidget* bar = SplitterBar(*control_);
  ASSERT_NE(bar, nullptr);
  const auto drag = [&](int dx) {
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 10));
    // The move is built by hand so that it carries the left button as held. Its position is
    // relative to the bar, so dx is the distance from where the bar stands now.
    QMouseEvent move(QEvent::MouseMove, QPointF(dx, 10), bar->mapToGlobal(QPointF(dx, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(dx, 10));
  };
  drag(100);
  // The bar keeps the exact pixel: 388 of 900 is about 43.1 percent, and snapping to 43 would have
  // given 387.
  EXPECT_EQ(control_->Tree().width(), 288 + 100);
  EXPECT_EQ(control_->Sheet().x(), 288 + 100 + 3);
  // From x = 388 this points far left of the control, and the position stops at 0. The bar stays
  // usable there, as the next drag pulls the tree out again.
  drag(-2000);
  EXPECT_EQ(control_->Splitter(), 0);
  EXPECT_FALSE(control_->Tree().isVisible());
  drag(5000);
  EXPECT_EQ(control_->Splitter(), 100);
  EXPECT_TRUE(control_->Tree().isVisible());

  // The control refuses to become narrower than 200, so the requested 100 is not taken over.
  control_->resize(100, 300);
  EXPECT_EQ(control_->width(), 200);
}

TEST_F(GridSampleTest, FollowsItsHostFormWhenTrackParentIsSaved) {
  QWidget form;
  form.resize(500, 300);
  // The form is the parent and deletes the control when it goes out of scope, so there is no
  // delete here.
  auto* control = new lumetra::GridControl(&form);
  lumetra::PropertyBag bag;
  // The value differs from the default given, so it is really stored; an equal one would be left
  // out.
  bag.Write("TrackParent", true, false);
  control->ReadProperties(bag);
  EXPECT_TRUE(control->TrackParent());
  form.show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return form.isVisible(); }));
  form.resize(700, 450);
  // The control must fill the form from its top left corner. The new size differs from the first
  // 500 by 300, so only following the resize can satisfy this.
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control->geometry() == QRect(0, 0, 700, 450); }));
}

TEST_F(GridSampleTest, FailuresWithoutAnAcquisitionAreShownAndLeaveRedrawOn) {
  control_->Refresh();
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
  // The failed refresh must not leave redrawing off, or the sheet would stop showing later
  // changes.
  EXPECT_TRUE(control_->Sheet().Redraw());
  // A failure yields 0 as well as a message, so the number alone does not tell a caller that the
  // call failed.
  EXPECT_EQ(control_->GetNumber(1), 0);
  EXPECT_EQ(services_.messageBox->shown.size(), 2u);
  EXPECT_FALSE(control_->AddSignals());  // not ready: nothing opens
  EXPECT_EQ(services_.messageBox->shown.size(), 2u);
  for (const auto& box : services_.messageBox->shown) {
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.caption, "Lumetra");
    EXPECT_EQ(box.flags, ui::MB_OK);
  }
  QFont font("DejaVu Sans", 11);
  control_->SetFont(font);
  EXPECT_EQ(control_->Tree().font().pointSize(), 11);
  EXPECT_EQ(control_->Sheet().CellFont().pointSize(), 11);
  // After the font change the designated row is -1, which is neither the header nor a data row, so
  // a row has to be designated again before reading a cell.
  EXPECT_EQ(control_->Sheet().DesignatedRow(), -1);
}

}  // namespace
}  // namespace grid_test
