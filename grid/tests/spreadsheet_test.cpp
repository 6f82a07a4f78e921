// The spreadsheet offscreen: cells written as the grid control writes them,
// then clicked, picked and scrolled as the user does, with the notifications
// each step raises.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <bit>
#include <charconv>
#include <memory>

#include "testing/text_fits.h"
#include "grid/ole_colour.h"
#include "grid/spreadsheet.h"
#include "testing/comma_locale.h"
#include "testing/qt_offscreen.h"

namespace lumetra {
namespace {

class SpreadsheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    sheet_ = std::make_unique<Spreadsheet>();
    tester_ = std::make_unique<QAbstractItemModelTester>(sheet_->View().model(),
                                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    sheet_->SetColumnCount(8);
    sheet_->SetRowCount(40);
    sheet_->resize(640, 300);
    sheet_->show();
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return sheet_->isVisible(); }));
  }

  void Designate(int row, int column) {
    sheet_->SetDesignatedRow(row);
    sheet_->SetDesignatedColumn(column);
  }

  QPoint CellCentre(int row, int column) const {
    const QTableView& view = sheet_->View();
    return view.visualRect(view.model()->index(row - 1, column - 1)).center();
  }

  void Click(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(sheet_->View().viewport(), button, {}, CellCentre(row, column));
  }

  // As the user does: opens the cell's editor, types `text` over its
  // content and presses Enter.
  void TypeInto(int row, int column, const char* text) {
    QTableView& view = sheet_->View();
    view.edit(view.model()->index(row - 1, column - 1));  // as a double click does
    QPointer<QLineEdit> edit;  // the open editor; closed ones may linger hidden
    for (QLineEdit* child : view.viewport()->findChildren<QLineEdit*>())
      if (child->isVisible()) edit = child;
    ASSERT_FALSE(edit.isNull());
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return edit.isNull() || !edit->isVisible(); }));
  }

  // Every notification, so that a test can say none was raised.
  struct Spies {
    explicit Spies(Spreadsheet& sheet)
        : changed(&sheet, &Spreadsheet::CellChanged),
          clicked(&sheet, &Spreadsheet::CellClicked),
          button(&sheet, &Spreadsheet::ButtonClicked),
          right(&sheet, &Spreadsheet::RightClicked),
          topLeft(&sheet, &Spreadsheet::TopLeftChanged) {}
    qsizetype Total() const {
      return changed.count() + clicked.count() + button.count() + right.count() + topLeft.count();
    }
    QSignalSpy changed, clicked, button, right, topLeft;
  };

  std::unique_ptr<Spreadsheet> sheet_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SpreadsheetTest, ComboCellShowsItsSelectionAndRaisesOneChangeWhenTheUserPicks) {
  Spies spies(*sheet_);
  Designate(2, 3);
  sheet_->SetCellType(CellType::ComboBox);
  sheet_->SetComboItems("a\tb\tc");
  sheet_->SetComboSelected(1);
  EXPECT_EQ(sheet_->Text(), "b");
  EXPECT_EQ(sheet_->ComboItemCount(), 3);
  EXPECT_EQ(sheet_->View().model()->index(1, 2).data().toString(), "b");
  EXPECT_EQ(spies.Total(), 0) << "programmatic writes raise nothing";

  Click(2, 3);  // opens the combo box
  const QPointer<QComboBox> list = sheet_->View().viewport()->findChild<QComboBox*>();
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(list->currentText(), "b");
  QTest::keyClick(list, Qt::Key_Down);  // picks "c"
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return list.isNull() || !list->isVisible(); }));  // the edit ended
  Click(5, 1);  // focus elsewhere commits nothing again

  ASSERT_EQ(spies.changed.count(), 1);
  EXPECT_EQ(spies.changed[0][0].toInt(), 3);
  EXPECT_EQ(spies.changed[0][1].toInt(), 2);
  Designate(2, 3);
  EXPECT_EQ(sheet_->ComboSelected(), 2);
  EXPECT_EQ(sheet_->Text(), "c");
}

TEST_F(SpreadsheetTest, TypedTextRaisesOneChangeAndRetypingTheSameRaisesNone) {
  Designate(3, 1);
  sheet_->SetText("Ch");
  Spies spies(*sheet_);
  TypeInto(3, 1, "Ch");
  EXPECT_EQ(spies.changed.count(), 0);
  TypeInto(3, 1, "Inlet");
  ASSERT_EQ(spies.changed.count(), 1);
  EXPECT_EQ(spies.changed[0][0].toInt(), 1);
  EXPECT_EQ(spies.changed[0][1].toInt(), 3);
  EXPECT_EQ(sheet_->Text(), "Inlet");
}

// Keys a cell cannot take are dropped as they are typed.
TEST_F(SpreadsheetTest, TypedCellsKeepOnlyWhatTheirKindCanHold) {
  struct Case {
    CellType type;
    TextCharSet charSet;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {CellType::Text, TextCharSet::Any, "12abc", "12abc"},
      {CellType::Text, TextCharSet::Numeric, "12abc", "12"},
      {CellType::Text, TextCharSet::Numeric, "-2.5e+3x", "-2.5e+3"},
      {CellType::Text, TextCharSet::Numeric, " 1 2", " 1 2"},
      {CellType::Text, TextCharSet::Numeric, "&H1Fz", "&H1F"},
      {CellType::Text, TextCharSet::Numeric, "&O178", "&O17"},
      {CellType::Text, TextCharSet::Numeric, "1.5.3", "1.53"},
      {CellType::Integer, TextCharSet::Any, "2.5", "25"},
      {CellType::Number, TextCharSet::Any, "3,5V", "35"},
  };
  for (const Case& c : cases) {
    Designate(4, 2);
    sheet_->SetCellType(c.type);
    sheet_->SetTextCharSet(c.charSet);
    sheet_->SetText(QString());
    TypeInto(4, 2, c.typed);
    Designate(4, 2);
    EXPECT_EQ(sheet_->Text().toStdString(), c.kept) << c.typed;
  }
}

TEST_F(SpreadsheetTest, ProgrammaticWritesOfEveryKindRaiseNothing) {
  Spies spies(*sheet_);
  Designate(-1, 2);
  sheet_->SetCellType(CellType::CheckBox);
  sheet_->SetCheckCentred(true);
  sheet_->SetCheckValue(1);
  Designate(3, 1);
  sheet_->SetText("Channel 2");
  Designate(3, 4);
  sheet_->SetCellType(CellType::Number);
  sheet_->SetText(12.5f);
  sheet_->SetHorizontalAlignment(HorizontalAlignment::Right);
  sheet_->SetBackgroundColour(kOleButtonFace);
  sheet_->SetBackgroundStyle(BackgroundStyle::UnderGrid);
  Designate(3, 8);
  sheet_->SetCellType(CellType::PushButton);
  sheet_->SetButtonCaption("More");
  sheet_->SetRowCount(45);
  sheet_->RunAction(SheetAction::InsertRow);
  EXPECT_EQ(spies.Total(), 0);
}

TEST_F(SpreadsheetTest, CheckBoxClickTogglesAndRaisesClickedAndChanged) {
  Designate(1, 2);
  sheet_->SetCellType(CellType::CheckBox);
  sheet_->SetCheckCentred(true);
  Spies spies(*sheet_);

  Click(1, 2);
  EXPECT_EQ(sheet_->CheckValue(), 1);
  ASSERT_EQ(spies.clicked.count(), 1);
  EXPECT_EQ(spies.clicked[0][0].toInt(), 2);
  EXPECT_EQ(spies.clicked[0][1].toInt(), 1);
  EXPECT_EQ(spies.changed.count(), 1);

  Click(1, 2);
  EXPECT_EQ(sheet_->CheckValue(), 0);
  EXPECT_EQ(spies.clicked.count(), 2);
}

TEST_F(SpreadsheetTest, ButtonAndRightClicksNameTheirCell) {
  Designate(4, 8);
  sheet_->SetCellType(CellType::PushButton);
  sheet_->SetButtonCaption("More");
  Spies spies(*sheet_);

  Click(4, 8);
  ASSERT_EQ(spies.button.count(), 1);
  EXPECT_EQ(spies.button[0][0].toInt(), 8);
  EXPECT_EQ(spies.button[0][1].toInt(), 4);
  Click(6, 3, Qt::RightButton);
  ASSERT_EQ(spies.right.count(), 1);
  EXPECT_EQ(spies.right[0][0].toInt(), 3);
  EXPECT_EQ(spies.right[0][1].toInt(), 6);
  EXPECT_EQ(spies.changed.count(), 0);
}

TEST_F(SpreadsheetTest, SelectedBlockGivesItsRowsOrMinusOneForWholeColumns) {
  QTableView& view = sheet_->View();
  Click(3, 2);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(6, 2));
  EXPECT_EQ(sheet_->SelBlockFirstRow(), 3);
  EXPECT_EQ(sheet_->SelBlockLastRow(), 6);
  EXPECT_EQ(sheet_->ActiveRow(), 6);
  EXPECT_EQ(sheet_->ActiveColumn(), 2);

  QHeaderView& header = *view.horizontalHeader();
  const QPoint column4(header.sectionViewportPosition(3) + header.sectionSize(3) / 2, header.height() / 2);
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, column4);
  EXPECT_EQ(sheet_->SelBlockFirstRow(), -1);
}

TEST_F(SpreadsheetTest, ScrollingRowTenToTheTopRaisesTopLeftChanged) {
  Spies spies(*sheet_);
  sheet_->SetTopRow(10);
  EXPECT_EQ(sheet_->TopRow(), 10);
  ASSERT_EQ(spies.topLeft.count(), 1);
  const QList<QVariant> args = spies.topLeft[0];
  EXPECT_EQ(args[0].toInt(), 1);   // old left column
  EXPECT_EQ(args[1].toInt(), 1);   // old top row
  EXPECT_EQ(args[2].toInt(), 1);   // new left column
  EXPECT_EQ(args[3].toInt(), 10);  // new top row
}

TEST_F(SpreadsheetTest, NumberCellsReadBackToTheSameFloatUnderADecimalComma) {
  test_support::CommaLocale comma;
  if (comma.name().empty()) GTEST_SKIP() << "no decimal-comma locale on this machine";
  Designate(5, 4);
  sheet_->SetCellType(CellType::Number);
  for (const float value : {0.1f, 12.5f, -1.5f, 1.0f / 3.0f, 1e-7f, 3.4028235e38f, 16777216.0f, 0.0f}) {
    sheet_->SetText(value);
    const QByteArray text = sheet_->Text().toLatin1();
    EXPECT_FALSE(text.contains(',')) << text.constData();
    float back = -99.0f;
    const auto read = std::from_chars(text.constData(), text.constData() + text.size(), back);
    EXPECT_EQ(read.ptr, text.constData() + text.size()) << text.constData();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text.constData();
  }
}

TEST_F(SpreadsheetTest, MinusOneDesignatesEveryRowAndTheDefaultsOfNewRows) {
  Designate(-1, 5);
  sheet_->SetCellType(CellType::StaticText);
  sheet_->SetBackgroundColour(kOleButtonFace);
  sheet_->SetRowCount(42);
  Designate(42, 5);
  EXPECT_EQ(sheet_->GetCellType(), CellType::StaticText);
  EXPECT_FALSE(sheet_->View().model()->flags(sheet_->View().model()->index(41, 4)) & Qt::ItemIsEditable);

  Designate(7, 1);
  sheet_->SetText("seven");
  sheet_->RunAction(SheetAction::InsertRow);
  EXPECT_EQ(sheet_->Text(), "");
  Designate(8, 1);
  EXPECT_EQ(sheet_->Text(), "seven");
  EXPECT_EQ(sheet_->RowCount(), 43);

  Designate(-1, -1);
  sheet_->RunAction(SheetAction::Clear);
  Designate(8, 1);
  EXPECT_EQ(sheet_->Text(), "");
  sheet_->SetRowCount(0);
  EXPECT_EQ(sheet_->View().model()->rowCount(), 0);
}

TEST_F(SpreadsheetTest, ColumnsAndRowsTakeTheirWidthsHeightsAndHiddenState) {
  sheet_->SetColumnWidth(3, 120);
  sheet_->SetRowHeight(0, 20);
  sheet_->SetRowHeight(2, 31);
  Designate(1, 4);
  sheet_->SetColumnHidden(true);
  EXPECT_EQ(sheet_->ColumnWidth(3), 120);
  EXPECT_EQ(sheet_->RowHeight(0), 20);
  EXPECT_EQ(sheet_->RowHeight(2), 31);
  EXPECT_TRUE(sheet_->ColumnHidden());
  EXPECT_TRUE(sheet_->View().isColumnHidden(3));
  sheet_->SetColumnHidden(false);
  EXPECT_FALSE(sheet_->View().isColumnHidden(3));
}

TEST_F(SpreadsheetTest, RedrawOffHoldsChangesUntilItIsOnAgain) {
  QSignalSpy changes(sheet_->View().model(), &QAbstractItemModel::dataChanged);
  sheet_->SetRedraw(false);
  for (int row = 1; row <= 10; ++row) {
    Designate(row, 1);
    sheet_->SetText(row);
  }
  EXPECT_FALSE(sheet_->Redraw());
  EXPECT_EQ(changes.count(), 0);
  sheet_->SetRedraw(true);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(sheet_->View().model()->index(9, 0).data().toString(), "10");
}

TEST_F(SpreadsheetTest, BadAddressesAndValuesAreRefusedWithTheirReason) {
  Designate(41, 1);
  EXPECT_THROW(sheet_->SetText("x"), std::out_of_range);
  EXPECT_THROW(sheet_->SetDesignatedRow(-2), std::out_of_range);
  Designate(1, 3);
  sheet_->SetCellType(CellType::ComboBox);
  sheet_->SetComboItems("a\tb");
  EXPECT_THROW(sheet_->SetComboSelected(2), std::out_of_range);
  EXPECT_THROW(sheet_->SetBackgroundColour(0x800000FF), std::invalid_argument);
  EXPECT_THROW(sheet_->SetTopRow(0), std::out_of_range);
}

// A filled sheet the way the grid's analog-input rows look, saved as a
// picture to look at.
TEST(SpreadsheetPicture, FilledSheetIsSaved) {
  test_support::OffscreenApp();
  Spreadsheet sheet;
  static const char* const kHeaders[] = {"#", "Name", "Active", "Range", "Units", "Supported Units",
                                         "(Mx+b) M=", "(Mx+b) b=", "Enable Mx+b", "Available Starts",
                                         "Use as Start", "Level", "Hyst.", "Available Stops", "Use as Stop",
                                         "Level", "Hyst.", "Channel Type", "Device Type", "Properties"};
  sheet.SetColumnCount(19);
  sheet.SetRowCount(8);
  sheet.SetRowHeight(0, 20);
  sheet.SetRedraw(false);
  sheet.SetDesignatedRow(0);
  for (int column = 0; column <= 19; ++column) {
    sheet.SetDesignatedColumn(column);
    sheet.SetText(QString::fromLatin1(kHeaders[column]));
  }
  for (int row = 1; row <= 8; ++row) {
    sheet.SetDesignatedRow(row);
    const auto cell = [&sheet](int column, CellType type) {
      sheet.SetDesignatedColumn(column);
      sheet.SetCellType(type);
    };
    const auto check = [&](int column, bool on) {
      cell(column, CellType::CheckBox);
      sheet.SetCheckCentred(true);
      sheet.SetBackgroundColour(kOleButtonFace);
      sheet.SetBackgroundStyle(BackgroundStyle::UnderGrid);
      sheet.SetCheckValue(on ? 1 : 0);
    };
    const auto combo = [&](int column, const char* items, int selected) {
      cell(column, CellType::ComboBox);
      sheet.SetComboItems(items);
      sheet.SetComboSelected(selected);
    };
    const auto number = [&](int column, float value) {
      cell(column, CellType::Number);
      sheet.SetHorizontalAlignment(HorizontalAlignment::Right);
      sheet.SetText(value);
    };
    const auto unused = [&](int column) {
      cell(column, CellType::StaticText);
      sheet.SetBackgroundColour(kOleButtonFace);
      sheet.SetBackgroundStyle(BackgroundStyle::UnderGrid);
    };
    cell(0, CellType::StaticText);
    sheet.SetText(row);
    cell(1, CellType::Text);
    sheet.SetText(QString("Channel %1").arg(row - 1));
    check(2, row % 3 != 0);
    combo(3, "-10V to 10V\t-5V to 5V\t-1V to 1V", row % 3);
    cell(4, CellType::Text);
    sheet.SetText("Volts");
    combo(5, "Volts\tmV", 0);
    number(6, 1.0f);
    number(7, 0.0f);
    check(8, false);
    combo(9, "Level Below\tLevel Above\tEdge Rising", 0);
    check(10, row == 1);
    number(11, 1.5f);
    unused(12);
    combo(13, "Level Below\tLevel Above", 1);
    check(14, false);
    number(15, 0.25f);
    unused(16);
    cell(17, CellType::StaticText);
    sheet.SetText("Pxm4");
    cell(18, CellType::StaticText);
    sheet.SetText("Ostrne 2000");
    cell(19, CellType::PushButton);
    sheet.SetButtonCaption("More");
  }
  sheet.SetRedraw(true);
  for (int column = 1; column <= 19; ++column) sheet.SetColumnWidth(column, column == 3 || column == 9 || column == 13 ? 110 : 80);
  // Headers and cells wider than those widths widen their columns.
  sheet.WidenColumnsToContents();
  EXPECT_GT(sheet.ColumnWidth(5), 80);
  EXPECT_EQ(sheet.ColumnWidth(2), 80);
  sheet.resize(1700, 220);
  sheet.show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return sheet.isVisible(); }));
  EXPECT_TRUE(test_support::SaveScreenshot(sheet, QUENDO_ARTIFACTS_DIR "/grid_spreadsheet.png"));
  test_support::ExpectTextFits(sheet, QStringLiteral("grid_spreadsheet"));
}

}  // namespace
}  // namespace lumetra
