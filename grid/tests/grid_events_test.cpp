// The grid widget answering its user on the default simulated machine: an
// edit applies itself, Fill Down copies and numbers names through the
// numbering dialog, the tree's clicks and menus, and the dialogs' events,
// each checked on the model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "testing/text_fits.h"
#include "fill/auto_number_dialog.h"
#include "com/model_call.h"
#include "grid/my_columns.h"
#include "grid_machine.h"
#include "quendo/conditions.h"
#include "quendo/channels.h"
#include "quendo/counters_timers.h"

namespace grid_test {
namespace {

using lumetra::ColumnOf;
using lumetra::MyColumns;

// The sheet counts rows and columns from 1 and the Qt model behind it from 0, so each place that
// builds a QModelIndex takes one off: `kName - 1`, or row 2 as index 1.
constexpr int kName = ColumnOf(MyColumns::Name);
// What the popup menu double answers as the chosen command. It has to agree with the number the
// control gives Fill Down in the sheet's menu.
constexpr UINT kFillDownCommand = 2;

// Fixture for the user's side of the grid. It plays the user through the sheet's and tree's
// signals and through scripted doubles for the popup menu and the modal dialogs, then reads the
// model to see what came of it.
class GridEventsTest : public GridMachineTest {
 protected:
  // Two boards, the second with inputs on rows 4 to 6.
  void BindSixInputs() {
    AddTwoBoards();
    // AddTwoBoards gives three inputs and two, and this one makes 3 + 2 + 1 = 6. Rows follow the
    // boards in order, so rows 1 to 3 are the first board's and rows 4 to 6 the second's.
    AddInput(second_, aitDirect, dbcVyxChannel2);
    ASSERT_TRUE(control_->Acquisition(acq_.Get()));
    ASSERT_EQ(control_->Sheet().RowCount(), 6);
  }

  // Selects rows `first` to `last` of `column` as the user drags over them.
  void SelectBlock(int first, int last, int column) {
    QTableView& view = control_->Sheet().View();
    const QModelIndex top = view.model()->index(first - 1, column - 1);
    // The current cell is set before the block is selected, because setCurrentIndex may change the
    // selection itself. The other way round, the block could shrink to its top cell.
    view.setCurrentIndex(top);
    view.selectionModel()->select(QItemSelection(top, view.model()->index(last - 1, column - 1)),
                                  QItemSelectionModel::ClearAndSelect);
  }

  // The menu's answer has to be in place before the signal, as the whole command runs inside the
  // emit. The click is told on the Name column at row 4 for every fill; the Start_Type test uses
  // the same click and still expects its own column to be filled.
  void ChooseFillDown() {
    services_.popupMenu->command = kFillDownCommand;
    emit control_->Sheet().RightClicked(kName, 4, QPoint(10, 10));
  }

  // Reads the name through the object bound to the row, not from the cell, so a match shows that
  // the edit reached the model and was not just left standing on the sheet.
  std::string ModelName(int row) {
    CComBSTR name;
    EXPECT_EQ(control_->GetRowObj(row)->get_Name(&name), S_OK);
    return name.ToUtf8();
  }

  // Clicks a standard button of the dialog. The dialog must have a QDialogButtonBox holding that
  // button, since both lookups are used directly.
  static void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
  }
};

TEST_F(GridEventsTest, EditingANameWritesItToTheChannelAtOnce) {
  BindSixInputs();
  // The control must be on screen first: a child widget counts as visible only when its window is
  // shown, and the editor is searched for below by its visibility.
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  QTableView& view = control_->Sheet().View();
  // Model row 1 is sheet row 2, the row that ModelName(2) reads at the end.
  const QModelIndex index = view.model()->index(1, kName - 1);
  view.setCurrentIndex(index);
  view.edit(index);
  QLineEdit* edit = nullptr;
  // The cell editor is a child of the view's viewport. Hidden editors may be among the children as
  // well, so only a visible one is taken.
  for (QLineEdit* child : view.viewport()->findChildren<QLineEdit*>())
    if (child->isVisible()) edit = child;
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("Pressure"));
  QTest::keyClick(edit, Qt::Key_Return);
  // The result is waited for and not read at once, because Qt's item delegates queue the commit
  // that Return asks for. No Apply is called: the edit alone has to reach the model.
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return ModelName(2) == "Pressure"; }));
  EXPECT_TRUE(control_->Sheet().Redraw());
}

// The user's edits that fail. A setting the model refuses leaves the channel
// its value and the cell shows that value again; a handler that fails shows
// why; either way redraw is on again and the next edit of the row is applied.
TEST_F(GridEventsTest, FailingEditsLeaveRedrawOnAndTheNextEditStillApplies) {
  BindSixInputs();
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  constexpr int kUserM = ColumnOf(MyColumns::UserM_Value);
  constexpr int kStartType = ColumnOf(MyColumns::Start_Type);
  lumetra::Spreadsheet& sheet = control_->Sheet();
  // Held for the whole test so that the model's M can be read without going through the cell that
  // is being edited.
  const CComPtr<IScannable> channel = control_->GetRowObj(2).As<IScannable>();
  ASSERT_TRUE(channel);
  const auto userM = [&] {
    FLOAT m = 0;
    EXPECT_EQ(channel->get_UserM(&m), S_OK);
    return m;
  };
  // As the user's edit ends: the cell holds the new content and the sheet tells its change.
  const auto edit = [&](int column, const std::function<void()>& change) {
    // SetText and SetComboSelected act on the designated cell, so row and column are set before
    // the change. The signal takes the column first and the row second.
    sheet.SetDesignatedRow(2);
    sheet.SetDesignatedColumn(column);
    change();
    emit sheet.CellChanged(column, 2);
  };
  const FLOAT before = userM();
  // The model refuses an M of 0 quietly: the channel keeps its old M, the cell shows it again and
  // no message box appears.
  edit(kUserM, [&] { sheet.SetText(QStringLiteral("0")); });
  EXPECT_EQ(userM(), before);
  // Compared as numbers, since the cell holds M as text and its formatting is not what is tested.
  EXPECT_EQ(std::stof(Cell(2, kUserM)), before);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(sheet.Redraw());

  // A start cell that names no condition: the handler cannot show its levels.
  const std::string level = Cell(2, ColumnOf(MyColumns::Start_Level));
  // With -1 no entry of the list is chosen, so the row has no start condition whose level could be
  // shown. Unlike the refused M, this failure has to reach the user.
  edit(kStartType, [&] { sheet.SetComboSelected(-1); });
  // An ASSERT, because the next lines read the first message and there must be one.
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_FALSE(MessageTexts()[0].empty());
  // The box has to give the actual cause; this general text would tell the user nothing.
  EXPECT_NE(MessageTexts()[0], "Unexpected failure");
  // The level cell keeps what it showed before, so a handler that fails halfway leaves no
  // half-filled row behind.
  EXPECT_EQ(Cell(2, ColumnOf(MyColumns::Start_Level)), level);
  EXPECT_TRUE(sheet.Redraw());

  // The same cell that was refused above now gets a value the model takes. 2.5 is exact in binary,
  // so the FLOAT can be compared with ==.
  edit(kUserM, [&] { sheet.SetText(QStringLiteral("2.5")); });
  EXPECT_EQ(userM(), 2.5f);
  // The recorded boxes add up over the test, so 1 is still the one from the start cell and this
  // edit brought none.
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_TRUE(sheet.Redraw());
}

// Edits the model refuses: the cell goes back to what the model kept, and
// the rest of the row is still the model's.
TEST_F(GridEventsTest, ARefusedEditShowsTheModelsValueAgain) {
  BindSixInputs();
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  lumetra::Spreadsheet& sheet = control_->Sheet();
  constexpr int kRow = 2;
  // Each case names a column and a change to its cell that the model cannot take: text that is not
  // a number, a number out of bounds, or a combo box with nothing chosen. `what` names the case in
  // a failure.
  const struct {
    const char* what;
    MyColumns column;
    std::function<void(lumetra::Spreadsheet&)> change;
  } cases[] = {
      {"a text that is no number as M", MyColumns::UserM_Value,
       [](lumetra::Spreadsheet& cell) { cell.SetText(QStringLiteral("abc")); }},
      {"an M of zero", MyColumns::UserM_Value, [](lumetra::Spreadsheet& cell) { cell.SetText(QStringLiteral("0")); }},
      {"a b that is no number", MyColumns::UserB_Value,
       [](lumetra::Spreadsheet& cell) { cell.SetText(QStringLiteral("x1")); }},
      {"a unit choice of no unit", MyColumns::Supported_Units,
       [](lumetra::Spreadsheet& cell) { cell.SetComboSelected(-1); }},
      {"a range choice of no range", MyColumns::Range, [](lumetra::Spreadsheet& cell) { cell.SetComboSelected(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int column = ColumnOf(c.column);
    // Taken anew for each case. M comes up twice in a row, and the second time starts from a good
    // value only because the first refusal put the cell back.
    const std::string before = Cell(kRow, column);
    sheet.SetDesignatedRow(kRow);
    sheet.SetDesignatedColumn(column);
    c.change(sheet);
    // Makes sure the bad content really stood in the cell. Otherwise the last comparison would
    // pass even if nothing had been put back.
    ASSERT_NE(Cell(kRow, column), before);
    // The handler runs inside this emit, so the cell can be checked on the very next line.
    emit sheet.CellChanged(column, kRow);
    EXPECT_EQ(Cell(kRow, column), before);
    EXPECT_TRUE(sheet.Redraw());
  }
}

// Fill Down of "Ch" over rows 4 to 6, as the numbering dialog is closed.
struct FillCase {
  // Names the case in a failure through SCOPED_TRACE.
  const char* how;
  // Plays the user on the open dialog. It is called from the dialog runner's script and has to end
  // the dialog one way or another.
  std::function<void(QDialog&)> answer;
  // Whether the names should have changed after this answer; it picks the set of checks below.
  bool filled;
};

// Runs the same fill three times and changes only the way the dialog ends. Closing the window has
// to count as Cancel, not as consent.
TEST_F(GridEventsTest, FillDownNumbersTheNamesOnlyWhenTheUserGoesOn) {
  // The ones that change nothing first, on the same rows.
  const std::vector<FillCase> cases = {
      {"Cancel", [](QDialog& dialog) { Press(dialog, QDialogButtonBox::Cancel); }, false},
      {"close box", [](QDialog& dialog) { dialog.close(); }, false},
      {"OK", [](QDialog& dialog) { Press(dialog, QDialogButtonBox::Ok); }, true},
  };
  BindSixInputs();
  // Read once, before the loop, so both refusals are measured against the untouched names. OK must
  // stay the last case: after it the model's names are "Ch 4" to "Ch 6" and this comparison would
  // no longer hold.
  const std::vector<std::string> before{ModelName(4), ModelName(5), ModelName(6)};
  for (const FillCase& fill : cases) {
    SCOPED_TRACE(fill.how);
    control_->Sheet().SetDesignatedRow(4);
    control_->Sheet().SetDesignatedColumn(kName);
    // Puts the text to be copied into the block's top cell only. No CellChanged follows, so the
    // model's name of row 4 is still the old one when the dialog opens.
    control_->Sheet().SetText(QStringLiteral("Ch"));
    SelectBlock(4, 6, kName);
    // Starts empty, so the check after the fill also fails when the dialog was never run.
    QString shownNumber;
    services_.dialogRunner->script = [&](QDialog& dialog) {
      // The proposed number is read before the answer, while the dialog is still open.
      shownNumber = dialog.findChild<QLineEdit*>(QStringLiteral("num"))->text();
      fill.answer(dialog);
    };
    ChooseFillDown();
    // The box proposes the number of the block's first row, 4. The blank stands where a minus sign
    // would be, as SetNumber(4) writes it in the dialog's own test below.
    EXPECT_EQ(shownNumber, QStringLiteral(" 4"));
    const std::vector<std::string> after{ModelName(4), ModelName(5), ModelName(6)};
    if (fill.filled) {
      // The numbers run on with the rows from the one in the box: 4, 5 and 6, each added to "Ch"
      // after a space. The top row is numbered as well, though it is where the text came from.
      EXPECT_EQ(after, (std::vector<std::string>{"Ch 4", "Ch 5", "Ch 6"}));
      EXPECT_EQ(Cell(6, kName), "Ch 6");
    } else {
      EXPECT_EQ(after, before);
      // Row 5 is read because the test itself wrote to the cell of row 4, which would say nothing
      // about the fill.
      EXPECT_EQ(Cell(5, kName), before[1]);
    }
    EXPECT_TRUE(control_->Sheet().Redraw());
    EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  }
}

// A failure in the middle of Fill Down. The loop over the rows has to end there, name the cause in
// one box and still switch redraw on again, or the sheet would stay frozen.
TEST_F(GridEventsTest, AFillDownThatFailsStopsShowsWhyAndRedrawsAgain) {
  BindSixInputs();
  const std::string fifth = ModelName(5);
  control_->Sheet().SetDesignatedRow(4);
  control_->Sheet().SetDesignatedColumn(kName);
  control_->Sheet().SetText(QStringLiteral("Ch"));
  SelectBlock(4, 6, kName);
  services_.dialogRunner->script = [&](QDialog& dialog) {
    // Overwrites the proposed 4 with a start number the fill cannot take; it ends with "Overflow"
    // in the message box.
    dialog.findChild<QLineEdit*>(QStringLiteral("num"))->setText(QStringLiteral("40000"));
    Press(dialog, QDialogButtonBox::Ok);
  };
  ChooseFillDown();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Overflow"});
  // The next row is not tried after the failure, so its name stays as it was.
  EXPECT_EQ(ModelName(5), fifth);
  EXPECT_TRUE(control_->Sheet().Redraw());
}

// Fill Down of a combo box copies the choice of condition, not the condition's settings. Each
// channel has its own set of starts, and their levels must come through unchanged.
TEST_F(GridEventsTest, FillDownOfAStartConditionShowsAndKeepsEachRowsOwnLevels) {
  BindSixInputs();
  // The second start is Level Above and its first parameter is the level. Both are counted from 1
  // in the model, while the combo box counts from 0, so the same start is entry 1 there.
  const auto levelAbove = [&](int row) {
    return LevelOf(StartOf(com::Query<IScannable>(control_->GetRowObj(row)), 2));
  };
  // Set straight on the model after the rows were filled, so the sheet does not know the two
  // values yet and can get them only by reading the model during the fill.
  ASSERT_EQ(levelAbove(5)->put_Value(7.0f), S_OK);
  ASSERT_EQ(levelAbove(6)->put_Value(-3.0f), S_OK);
  constexpr int kStartType = ColumnOf(MyColumns::Start_Type);
  control_->Sheet().SetDesignatedRow(4);
  control_->Sheet().SetDesignatedColumn(kStartType);
  // The entries are parted by tabs. This check pins down that entry 1 is Level Above before the
  // test relies on it.
  ASSERT_TRUE(control_->Sheet().ComboItems().startsWith("Level Below\tLevel Above"));
  control_->Sheet().SetComboSelected(1);
  SelectBlock(4, 6, kStartType);
  ChooseFillDown();
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  // Reused for both rows; each ASSERT on get_Value makes sure it was written before it is
  // compared.
  FLOAT value = 0;
  ASSERT_EQ(levelAbove(5)->get_Value(&value), S_OK);
  EXPECT_EQ(value, 7.0f);
  ASSERT_EQ(levelAbove(6)->get_Value(&value), S_OK);
  EXPECT_EQ(value, -3.0f);
  // The level cells must show each channel's own 7 and -3, not the level of row 4 from which the
  // choice was copied.
  EXPECT_EQ(std::stof(Cell(5, ColumnOf(MyColumns::Start_Level))), 7.0f);
  EXPECT_EQ(std::stof(Cell(6, ColumnOf(MyColumns::Start_Level))), -3.0f);
  // Row 6 is the last of the block, so Level Above there shows that the fill ran to its end.
  control_->Sheet().SetDesignatedRow(6);
  control_->Sheet().SetDesignatedColumn(kStartType);
  EXPECT_EQ(control_->Sheet().ComboSelected(), 1);
}

TEST_F(GridEventsTest, ANodeClickScrollsItsRowToTheTopAndTheTreeMenuNeedsAnObjectWithProperties) {
  BindSixInputs();
  // Kept so low that six rows do not fit. With room for all of them there would be nothing to
  // scroll and the top row would stay 1.
  control_->resize(900, 120);
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  const std::vector<std::pair<std::string, int>> leaves = Leaves();
  ASSERT_EQ(leaves.size(), 6u);
  QTreeWidgetItem* sixth = nullptr;
  QTreeWidgetItemIterator it(&control_->Tree());
  for (; *it; ++it) {
    const lumetra::MyItem* item = control_->Bindings().Item(lumetra::TagOf(*it));
    // The bound row number identifies the node, not its text, as names need not differ from node
    // to node.
    if (item && item->gdRow == 6) sixth = *it;
  }
  ASSERT_NE(sixth, nullptr);
  emit control_->Tree().itemClicked(sixth, 0);
  // Only more than 1 is asked for: the last row has none after it, so the view may reach its end
  // before that row gets to the top.
  EXPECT_GT(control_->Sheet().TopRow(), 1);

  // The acquisition's node: the double says no properties are there.
  properties_.ready = false;
  // The current item decides which object the menu serves. Both requests below come from the same
  // point and differ in the current item alone.
  control_->Tree().setCurrentItem(control_->Tree().topLevelItem(0));
  services_.popupMenu->command = 1;
  emit control_->Tree().customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No Properties available at this level..."});
  // Having no properties is told as information and not as an error.
  EXPECT_EQ(services_.messageBox->shown.back().flags, ui::MB_ICONINFORMATION);
  // A channel's node opens its dialog modeless.
  properties_.ready = true;
  control_->Tree().setCurrentItem(sixth);
  emit control_->Tree().customContextMenuRequested(QPoint(5, 5));
  // The refused request above had created a dialog as well and only then found it not ready, so
  // this one is the second.
  ASSERT_EQ(properties_.created.size(), 2u);
  // One entry means it was shown once, and false that it was modeless. ShowProperties on the
  // control shows its dialog with true.
  EXPECT_EQ(properties_.created.back()->shown, std::vector<bool>{false});
}

TEST_F(GridEventsTest, AnAddedSourceIsShownBeforeTheHostHearsOfIt) {
  BindSixInputs();
  ASSERT_TRUE(control_->AddSignals());
  int rowsSeen = 0;
  // Notes the row count at the moment the host is told. Reading it after the event would not show
  // whether the rebuild or the signal came first.
  QObject::connect(control_.get(), &lumetra::GridControl::OnAddSignalApply,
                   [&] { rowsSeen = control_->Sheet().RowCount(); });
  // Adds the input directly to the model, as a real dialog would before it reports its apply; the
  // double only sends the event. With it the rows go from 6 to 7.
  AddInput(first_, aitDirect, dbcVyxChannel3);
  dialogs_.created.back()->events.addSignalApply();
  EXPECT_EQ(rowsSeen, 7);
}

TEST_F(GridEventsTest, RemovingACounterRefillsTheRowsAndOnlyASuccessIsToldToTheHost) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  CComPtr<ICounters> counters;
  ASSERT_EQ(board->get_Counters(&counters), S_OK);
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  // The input has row 1 and the counter's channels follow. How many there are is left open; the
  // failed removal just has to leave this number alone.
  const int rowsWithCounter = control_->Sheet().RowCount();
  ASSERT_TRUE(control_->RemoveCounter());
  // Connected before the events are sent, since a spy counts only what is emitted after it was
  // made.
  QSignalSpy removed(control_.get(), &lumetra::GridControl::OnRemoveSignalApply);
  const lumetra::ControlDialogEvents& events = dialogs_.created.back()->events;

  events.removeSignal(ctCounters, 1, 2);  // no second counter
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(control_->Sheet().RowCount(), rowsWithCounter);
  // The last argument is the counter's place, counted from 1, so this one names the counter that
  // exists.
  events.removeSignal(ctCounters, 1, 1);
  EXPECT_EQ(removed.count(), 1);
  // Starts at -1 so that a get_Count which wrote nothing could not pass for the expected 0.
  LONG left = -1;
  ASSERT_EQ(counters->get_Count(&left), S_OK);
  EXPECT_EQ(left, 0);
  // Only the row of the analog input is left.
  EXPECT_EQ(control_->Sheet().RowCount(), 1);
  // The whole tree is back: the acquisition with its configuration and devices.
  QTreeWidget& tree = control_->Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  ASSERT_EQ(tree.topLevelItem(0)->childCount(), 2);
  // Tells a node's kind by the model object bound to it. A node without a binding or without an
  // object comes out as otUnknown, so it fails the comparison and not the lookup.
  const auto kindOf = [&](QTreeWidgetItem* node) {
    const lumetra::MyItem* item = control_->Bindings().Item(lumetra::TagOf(node));
    ObjectType kind = otUnknown;
    if (item && item->tvObj) {
      EXPECT_EQ(item->tvObj->get_ObjectType(&kind), S_OK);
    }
    return kind;
  };
  EXPECT_EQ(kindOf(tree.topLevelItem(0)), otAcq);
  EXPECT_EQ(kindOf(tree.topLevelItem(0)->child(0)), otConfig);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
}

TEST_F(GridEventsTest, TheRemoveHardwareDialogRemovesTheLastCounterAndThenListsEmpty) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  CComPtr<ICounters> counters;
  ASSERT_EQ(board->get_Counters(&counters), S_OK);
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter1, &counter), S_OK) << TakeErrorText();
  // Gives up the test's own reference, so it does not hold the counter while the dialog removes
  // it.
  counter.Release();
  // The real dialogs take the place of the doubles. The control gets a bare pointer, and this
  // local goes out of scope before TearDown resets the control; that is why the test ends by
  // resetting it itself.
  const std::unique_ptr<lumetra::ControlDialogFactory> standard = lumetra::MakeStandardControlDialogs();
  control_->SetControlDialogFactory(standard.get());
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  QSignalSpy removed(control_.get(), &lumetra::GridControl::OnRemoveSignalApply);
  ASSERT_TRUE(control_->RemoveCounter());
  QDialog* dialog = nullptr;
  // The dialog is the control's own and is not handed out, so it is found among the application's
  // windows by object name. The visibility check passes over windows that are not shown.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("RemoveDialog") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Remove Counter Input"));
  auto* sources = dialog->findChild<QComboBox*>(QStringLiteral("SupportedDevices"));
  ASSERT_EQ(sources->count(), 1);
  // The labels describe the chosen entry: the counter was added at dcpCounter1, and the primary
  // label reads 1.
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Primary"))->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Secondary"))->text(), QStringLiteral("0"));
  // RemoveCounter already fixes the kind, so the box for choosing one is hidden.
  EXPECT_FALSE(dialog->findChild<QComboBox*>(QStringLiteral("DeviceCollections"))->isVisible());
  EXPECT_TRUE(test_support::SaveScreenshot(*dialog, QUENDO_ARTIFACTS_DIR "/grid_remove_hardware_dialog.png"));
  test_support::ExpectTextFits(*dialog, QStringLiteral("grid_remove_hardware_dialog"));

  // The dialog stays open after a removal and fills its list again, so the same widgets are used
  // for the second try below.
  dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  EXPECT_EQ(removed.count(), 1);
  LONG left = -1;
  ASSERT_EQ(counters->get_Count(&left), S_OK);
  EXPECT_EQ(left, 0);
  // An empty list still has one entry, the word "Empty". The count alone cannot tell it from a
  // last counter, so the text is checked too.
  ASSERT_EQ(sources->count(), 1);
  EXPECT_EQ(sources->itemText(0), QStringLiteral("Empty"));
  // "Empty" names nothing: a second request removes nothing and tells nothing.
  dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(control_->Sheet().RowCount(), 1);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  control_.reset();  // closes its dialogs before the factory goes
}

TEST_F(GridEventsTest, TheRemoveDeviceDialogTellsTheHostOnlyOfRemovalsThatHappened) {
  AddTwoBoards();
  const std::unique_ptr<lumetra::ControlDialogFactory> standard = lumetra::MakeStandardControlDialogs();
  control_->SetControlDialogFactory(standard.get());
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  QSignalSpy removed(control_.get(), &lumetra::GridControl::OnRemoveDeviceApply);
  ASSERT_TRUE(control_->RemoveDevice());
  QDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("RemoveDevice") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Remove Acquisiton Device"));
  auto* list = dialog->findChild<QComboBox*>(QStringLiteral("DevicesCombo"));
  auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
  ASSERT_EQ(list->count(), 2);

  remove->click();  // the first board, with three inputs
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(control_->Sheet().RowCount(), 2);  // rebuilt before the host heard of it
  // The dialog took the removed board off its own list, so its entries still match the boards in
  // the model.
  ASSERT_EQ(list->count(), 1);
  list->setEditText(QStringLiteral("no such board"));  // typed text chooses nothing
  remove->click();
  EXPECT_EQ(removed.count(), 1);
  LONG count = 0;
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // No new choice was made since the click that did nothing, yet this one removes the remaining
  // board: the typed text did not leave the dialog stuck.
  remove->click();
  EXPECT_EQ(removed.count(), 2);
  EXPECT_EQ(list->itemText(0), QStringLiteral("Empty"));
  // With nothing left to remove the button is switched off, so "Empty" cannot be sent as a choice.
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  control_.reset();
}

TEST_F(GridEventsTest, AddingAPxm12AtTheFirstFreeBaseChannelIsShownAndThatChannelIsOfferedNoMore) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  const std::unique_ptr<lumetra::ControlDialogFactory> standard = lumetra::MakeStandardControlDialogs();
  control_->SetControlDialogFactory(standard.get());
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  const int rowsBefore = control_->Sheet().RowCount();
  int rowsSeen = 0;
  QObject::connect(control_.get(), &lumetra::GridControl::OnAddSignalApply,
                   [&] { rowsSeen = control_->Sheet().RowCount(); });
  ASSERT_TRUE(control_->AddSignals());
  QDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("AddDialog") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("SupportedDevices"));
  auto* primary = dialog->findChild<QComboBox*>(QStringLiteral("PrimaryAddr"));
  // Looked up by text, so the test does not depend on the order in which the types are listed.
  const int pxm12 = types->findText(QStringLiteral("Pxm12 PGA"));
  ASSERT_GE(pxm12, 0);
  types->setCurrentIndex(pxm12);
  // Qt sends `activated` only when the user chooses, not on setCurrentIndex, so it is emitted by
  // hand to let the dialog fill the addresses for the new type.
  emit types->activated(pxm12);
  ASSERT_GT(primary->count(), 0);
  // Kept before the add, because the list is filled again afterwards and this channel should then
  // be missing from it.
  const QString firstFree = primary->itemText(0);
  EXPECT_TRUE(test_support::SaveScreenshot(*dialog, QUENDO_ARTIFACTS_DIR "/grid_add_hardware_dialog.png"));
  test_support::ExpectTextFits(*dialog, QStringLiteral("grid_add_hardware_dialog"));

  dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  // rowsSeen was written inside the signal, so the new rows were on the sheet before the host was
  // told.
  EXPECT_GT(rowsSeen, rowsBefore);
  EXPECT_EQ(primary->findText(firstFree), -1);
  // Refilling the lists keeps the chosen type, so the user can add another one straight away.
  EXPECT_EQ(types->currentText(), QStringLiteral("Pxm12 PGA"));
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(board->get_AnalogInputs(&inputs), S_OK);
  LONG count = 0;
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  // The direct input added at the start and the new one.
  EXPECT_EQ(count, 2);

  // A refused add (an output on an input's base channel) is shown and not
  // told as an add.
  rowsSeen = 0;
  QSignalSpy added(control_.get(), &lumetra::GridControl::OnAddSignalApply);
  auto* kinds = dialog->findChild<QComboBox*>(QStringLiteral("DeviceCollections"));
  kinds->setCurrentIndex(1);
  emit kinds->activated(1);
  // The dialog offers free places only, so a taken one cannot be chosen from its list. The test
  // swaps the list for one entry of its own, with the address carried as the item's data.
  primary->clear();
  primary->addItem(QStringLiteral("taken"), QVariant::fromValue(0LL));
  dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  EXPECT_EQ(added.count(), 0);
  EXPECT_EQ(MessageTexts().size(), 1u);  // the model's refusal, in its words
  control_.reset();
}

TEST_F(GridEventsTest, TheAddDeviceDialogListsWhatTheHostLetsThroughAndAddsTheChosenDevice) {
  const std::unique_ptr<lumetra::ControlDialogFactory> standard = lumetra::MakeStandardControlDialogs();
  control_->SetControlDialogFactory(standard.get());
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  bool keepOut = true;
  // Connected before AddDevice, since the list is filled while the dialog opens. `keepOut` is
  // captured by reference, so the same handler turns every device away at first and lets all
  // through later.
  QObject::connect(control_.get(), &lumetra::GridControl::OnPreDisplayDevice,
                   [&](DeviceType*, bool* cancel) { *cancel = keepOut; });
  QSignalSpy added(control_.get(), &lumetra::GridControl::OnAddDeviceApply);
  ASSERT_TRUE(control_->AddDevice());
  QDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("AddDevice") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Network"));
  auto* list = dialog->findChild<QComboBox*>(QStringLiteral("DevicesCombo"));
  auto* add = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
  auto* computer = dialog->findChild<QLineEdit*>(QStringLiteral("Text1"));
  ASSERT_EQ(list->count(), 1);
  // With every device held back the dialog still opens, but shows "Empty" and has its button
  // switched off.
  EXPECT_EQ(list->itemText(0), QStringLiteral("Empty"));
  EXPECT_FALSE(add->isEnabled());

  keepOut = false;
  computer->setText(QStringLiteral("<Local>"));
  // Changing `keepOut` does not touch the list by itself; Return in the computer box makes the
  // dialog look for devices again and ask the host about each.
  QTest::keyClick(computer, Qt::Key_Return);
  ASSERT_GT(list->count(), 0);
  // An "Empty" entry would also count as one, so it is the enabled button that shows a real device
  // to choose.
  EXPECT_TRUE(add->isEnabled());
  EXPECT_TRUE(test_support::SaveScreenshot(*dialog, QUENDO_ARTIFACTS_DIR "/grid_add_device_dialog.png"));
  test_support::ExpectTextFits(*dialog, QStringLiteral("grid_add_device_dialog"));
  add->click();
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());
  EXPECT_EQ(added.count(), 1);
  LONG count = 0;
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(control_->Tree().topLevelItem(0)->child(1)->childCount(), 1);  // the new device's node
  control_.reset();
}

TEST_F(GridEventsTest, ATremoluxUnitThatCannotReportItsExpansionsKeepsItsSourcesAndTheGridFollows) {
  const CComPtr<IDevice> unit = AddDevice(dtTremolux512);
  ASSERT_TRUE(unit);
  const std::unique_ptr<lumetra::ControlDialogFactory> standard = lumetra::MakeStandardControlDialogs();
  control_->SetControlDialogFactory(standard.get());
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  QSignalSpy added(control_.get(), &lumetra::GridControl::OnAddSignalApply);
  ASSERT_TRUE(control_->AddSignals());
  QDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("AddDialog") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  // The unit's own digital port at its first free place, as the user adds it
  // (this build adds no analog input to a Tremolux unit).
  auto* kinds = dialog->findChild<QComboBox*>(QStringLiteral("DeviceCollections"));
  kinds->setCurrentIndex(2);
  // As with the add dialog above, `activated` is emitted by hand because setCurrentIndex does not
  // send it.
  emit kinds->activated(2);
  dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  ASSERT_EQ(added.count(), 1) << ::testing::PrintToString(MessageTexts());
  // Describes the unit's digital cards as {count, type, address}, or as {count} alone when there
  // is not exactly one. A single comparison then covers both whether the card is there and what it
  // is.
  const auto sourceOf = [&] {
    CComPtr<IDigitalIOs> cards;
    EXPECT_EQ(unit->get_DigitalIOs(&cards), S_OK);
    LONG count = 0;
    EXPECT_EQ(cards->get_Count(&count), S_OK);
    std::vector<long> source{count};
    if (count != 1) return source;
    CComPtr<IDigitalIO> card;
    EXPECT_EQ(cards->get_Item(1, &card), S_OK);
    DigitalIOType type{};
    DeviceBaseAddress address{};
    EXPECT_EQ(card->get_DigitalIOType(&type), S_OK);
    EXPECT_EQ(card->get_BaseAddress(&address), S_OK);
    return std::vector<long>{count, type, address};
  };
  const std::vector<long> before = sourceOf();
  // Three values mean that there is exactly one card, the one just added.
  ASSERT_EQ(before.size(), 3u);
  const int rows = control_->Sheet().RowCount();
  ASSERT_GT(rows, 0);

  auto* configure = dialog->findChild<QPushButton*>(QStringLiteral("TremoTree"));
  ASSERT_TRUE(configure->isVisible());
  configure->click();
  // The unit does not answer, so the user gets one message and the command goes no further: no
  // sources are replaced and the host is not told of an add.
  EXPECT_EQ(MessageTexts().size(), 1u);  // this build's unit reports nothing
  // Still the 1 from the digital port above.
  EXPECT_EQ(added.count(), 1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(sourceOf(), before);
  // The rows are bound to the unit's sources as they are now.
  EXPECT_EQ(control_->Sheet().RowCount(), rows);
  CComBSTR name;
  EXPECT_EQ(control_->GetRowObj(1)->get_Name(&name), S_OK);
  // The cell and the row's bound object give the same name, so the row is tied to a source that
  // still answers.
  EXPECT_EQ(name.ToUtf8(), Cell(1, ColumnOf(MyColumns::Name)));
  control_.reset();
}

}  // namespace

// The numbering dialog's number box, read row by row.
struct NumberCase {
  // Text put into the number box.
  const char* box;
  // What successive TakeNumber calls should give; its length is also the number of calls made.
  std::vector<int> numbers;
};

TEST(AutoNumberDialogTest, TheNumberBoxGivesRunningNumbersFromItsLeadingNumber) {
  test_support::OffscreenApp();
  // The same instance every time, so its box and counting carry over from one use to the next.
  // Each case below therefore sets both afresh.
  lumetra::AutoNumberDialog& dialog = lumetra::AutoNumberDialog::Shared();
  EXPECT_EQ(&dialog, &lumetra::AutoNumberDialog::Shared());
  EXPECT_TRUE(dialog.IgnoreChannelType());
  auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("num"));
  // A leading blank is skipped, 2.5 counts from 2 with its fraction dropped, text without a
  // leading number counts from 0, and -2 runs up to -1.
  for (const NumberCase& c : std::vector<NumberCase>{{" 10", {10, 11}}, {"2.5", {2, 3}}, {"Ch", {0, 1}}, {"-2", {-2, -1}}}) {
    SCOPED_TRACE(c.box);
    box->setText(QString::fromLatin1(c.box));
    dialog.SetDown(true);
    std::vector<int> numbers;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) numbers.push_back(dialog.TakeNumber());
    EXPECT_EQ(numbers, c.numbers);
  }
  dialog.SetNumber(-3);
  EXPECT_EQ(box->text(), QStringLiteral("-3"));
  dialog.SetNumber(4);
  EXPECT_EQ(box->text(), QStringLiteral(" 4"));
  // Its picture, as the user sees it.
  dialog.show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return dialog.isVisible(); }));
  EXPECT_TRUE(test_support::SaveScreenshot(dialog, QUENDO_ARTIFACTS_DIR "/grid_add_number_dialog.png"));
  test_support::ExpectTextFits(dialog, QStringLiteral("grid_add_number_dialog"));
  // The shared dialog outlives this test and must not stay on screen for the ones after it.
  dialog.hide();
}

}  // namespace grid_test
