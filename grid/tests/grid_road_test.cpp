// The grid widget on the default simulated machine: the tree and the rows it
// builds from a real acquisition, the edits it writes back, and the scan-list
// commands through the scan-list library, each checked on the model.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "testing/text_fits.h"
#include "grid_machine.h"
#include "grid/my_columns.h"
#include "quendo/conditions.h"
#include "quendo/ranges_units.h"
#include "apply/row_apply.h"
#include "model/model_get.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/range_types.h"
#include "sim/ostrane2000.h"

namespace grid_test {
namespace {

using lumetra::ColumnOf;
using lumetra::MyColumns;

// Sheet columns count from 1, so the helpers take one off before they ask the Qt model for an
// index.
constexpr int kName = ColumnOf(MyColumns::Name);
constexpr int kActive = ColumnOf(MyColumns::Active);
constexpr int kRange = ColumnOf(MyColumns::Range);
constexpr int kStartType = ColumnOf(MyColumns::Start_Type);

// Fixture for edits made with real mouse and key events. Click, Type and PickNext need the control
// to be shown first, and they only change the sheet; the tests call Apply or a row function to
// write to the model.
class GridRoadTest : public GridMachineTest {
 protected:
  // Clicks the cell as the user does (a check box toggles), making it the active cell.
  void Click(int row, int column) {
    QTableView& view = control_->Sheet().View();
    const QModelIndex index = view.model()->index(row - 1, column - 1);
    // A cell that is scrolled out of sight has no place in the viewport to click on, so it is
    // brought into view first.
    view.scrollTo(index);
    // Sent to the viewport and not to the view: that is the widget which gets the mouse events,
    // and visualRect is given in its coordinates.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
  }

  // Types `text` into a text or number cell as the user does, leaving it the active cell.
  void Type(int row, int column, const QString& text) {
    QTableView& view = control_->Sheet().View();
    const QModelIndex index = view.model()->index(row - 1, column - 1);
    view.setCurrentIndex(index);
    view.edit(index);  // as a double click does
    QPointer<QLineEdit> edit;  // the open editor; closed ones may linger hidden
    for (QLineEdit* child : view.viewport()->findChildren<QLineEdit*>())
      if (child->isVisible()) edit = child;
    ASSERT_FALSE(edit.isNull());
    // An editor opens with the cell's old text. Selecting it makes the first typed key replace it,
    // so nothing of the old text stays before or after the new.
    edit->selectAll();
    // Key by key and not with setText, so a validator of the editor gets its say as it would with
    // a user.
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    // The editor closes through the event loop. It may be deleted or only hidden, and the QPointer
    // turns null in the first case, so either counts as closed.
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return edit.isNull() || !edit->isVisible(); }));
  }

  // Picks the next item of a combo-box cell as the user does (a click opens it,
  // the down key picks), leaving it the active cell.
  void PickNext(int row, int column) {
    Click(row, column);
    const QPointer<QComboBox> list = control_->Sheet().View().viewport()->findChild<QComboBox*>();
    ASSERT_FALSE(list.isNull());
    // One press both moves to the next entry and ends the choice; the list is then waited for
    // until it has closed.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return list.isNull() || !list->isVisible(); }));
  }

  // First channel of the device's analog input number `input`, straight from the model. Both
  // collections count from 1.
  CComPtr<IInputChannel> FirstChannel(IDevice* device, LONG input) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> analog;
    EXPECT_EQ(inputs->get_Item(input, &analog), S_OK);
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(analog->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
};

TEST_F(GridRoadTest, TwoBoardsGiveTheirLeavesRowsInWalkOrderAndDisplayDeviceShowsOne) {
  AddTwoBoards();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  EXPECT_TRUE(control_->Ready());
  const auto leaves = Leaves();
  ASSERT_EQ(leaves.size(), 5u);
  // Rows are numbered from 1 in the order the tree is walked, across both boards without a gap: 1
  // to 3, then 4 and 5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(leaves[static_cast<std::size_t>(i)].second, i + 1);
  EXPECT_EQ(control_->Sheet().RowCount(), 5);
  for (int row = 1; row <= 5; ++row) {
    // The leaves are a vector counted from 0 and the rows count from 1, hence row - 1.
    EXPECT_EQ(Cell(row, kName), leaves[static_cast<std::size_t>(row - 1)].first) << "row " << row;
    EXPECT_EQ(Cell(row, ColumnOf(MyColumns::Number)), std::to_string(row));
    EXPECT_EQ(Cell(row, ColumnOf(MyColumns::Main_Device)), Cell(1, ColumnOf(MyColumns::Main_Device)));
  }
  // The tree: acquisition, configuration, devices; each board with its five collections.
  QTreeWidgetItem* root = control_->Tree().topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  QTreeWidgetItem* devices = root->child(1);
  ASSERT_EQ(devices->childCount(), 2);
  EXPECT_EQ(devices->child(0)->text(0).toStdString(), "Ostrane/2000");
  EXPECT_EQ(devices->child(0)->childCount(), 5);
  // The path goes from the first board to its first collection and to the first input in it.
  EXPECT_EQ(devices->child(0)->child(0)->child(0)->text(0).toStdString(), "DIRECT");
  // Tags: the positions of the bindings, in the order the nodes were added.
  EXPECT_EQ(lumetra::TagOf(root), 1);
  EXPECT_EQ(lumetra::TagOf(root->child(0)), 2);
  EXPECT_EQ(lumetra::TagOf(devices), 3);
  // Both sides are taken to IUnknown because COM promises one fixed pointer per object only for
  // that interface; other interface pointers to the same object may differ.
  EXPECT_EQ(control_->Bindings().Item(1)->tvObj.As<IUnknown>().Get(), acq_.As<IUnknown>().Get());
  // Row -1 leads to the acquisition's own binding. Real rows begin at 1, so 0 belongs to nothing.
  EXPECT_EQ(control_->Bindings().ItemByRow(-1), control_->Bindings().Item(1));
  EXPECT_EQ(control_->Bindings().ItemByRow(0), nullptr);
  EXPECT_FALSE(devices->child(0)->child(0)->child(0)->isExpanded());  // an analog input keeps its leaves folded
  EXPECT_EQ(control_->GetRowObj(4).Get() != nullptr, true);
  // While the control is bound, a row outside 1 to 5 gives null and no message box; the check on
  // the boxes below covers both of these calls.
  EXPECT_EQ(control_->GetRowObj(0).Get(), nullptr);
  EXPECT_EQ(control_->GetRowObj(6).Get(), nullptr);
  EXPECT_TRUE(services_.messageBox->shown.empty());

  // Takes effect with the Refresh. The second board's two inputs are then numbered from 1 again.
  control_->SetDisplayDevice(2);
  control_->Refresh();
  EXPECT_EQ(control_->Sheet().RowCount(), 2);
  ASSERT_EQ(Leaves().size(), 2u);
  EXPECT_EQ(Leaves()[0].second, 1);

  // Empties the tree and the bindings but keeps the acquisition, so the later Refresh can build
  // everything again without a new call of Acquisition. Display device 0 stands for all boards.
  control_->ShutDown();
  EXPECT_EQ(control_->Tree().topLevelItemCount(), 0);
  EXPECT_EQ(control_->Bindings().Count(), 0);
  EXPECT_TRUE(control_->Ready());
  control_->SetDisplayDevice(0);
  control_->Refresh();
  EXPECT_EQ(control_->Sheet().RowCount(), 5);

  control_->SetTitles(true);
  control_->SetTitleText1(QStringLiteral("Configuration"));
  control_->SetTitleText2(QStringLiteral("Channels"));
  control_->SetStatusBar(true);
  control_->SetStatusBarText(QStringLiteral("Two boards, five inputs"));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  // Fetched again, because Refresh and ShutDown rebuilt the tree and the node pointers taken above
  // are no longer valid.
  QTreeWidgetItem* shownDevices = control_->Tree().topLevelItem(0)->child(1);
  // Unfolds the first input of each board, so the picture and the text check include channel
  // leaves.
  for (int i = 0; i < shownDevices->childCount(); ++i) shownDevices->child(i)->child(0)->child(0)->setExpanded(true);
  EXPECT_TRUE(test_support::SaveScreenshot(*control_, QUENDO_ARTIFACTS_DIR "/grid_two_boards.png"));
  test_support::ExpectTextFits(*control_, QStringLiteral("grid_two_boards"));
}

TEST_F(GridRoadTest, NotAnAcquisitionIsRefusedAndLeavesTheRowsUnbound) {
  AddTwoBoards();
  // Binds the grid properly first, so the refused call has rows it could spoil.
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  // A valid object of the same model, but not an acquisition: the refusal has to come from what
  // the object is, not from a null pointer.
  EXPECT_FALSE(control_->Acquisition(config_.Get()));
  EXPECT_FALSE(control_->Ready());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Acquisition Method Failed..."});
  // The five rows stay on the sheet though nothing is bound to them any more. The next check asks
  // for one of them and gets null.
  EXPECT_EQ(control_->Sheet().RowCount(), 5);
  EXPECT_EQ(control_->GetRowObj(2).Get(), nullptr);
  // The second box comes from the GetRowObj call above, so a host that asks for a row in this
  // state is told why it gets nothing.
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[1], "Object variable or With block variable not set");
}

TEST_F(GridRoadTest, DirectOutputShowsItsRangeInVoltsAndABoardInputListsItsStarts) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  CComPtr<IAnalogOutputs> outputs;
  ASSERT_EQ(board->get_AnalogOutputs(&outputs), S_OK);
  CComPtr<IAnalogOutput> output;
  // MissingArgument fills the place of an optional argument that is left out.
  ASSERT_EQ(outputs->Add(aotDirect, dbcVyxDirectOutput0, com::MissingArgument(), &output), S_OK) << TakeErrorText();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  ASSERT_GE(control_->Sheet().RowCount(), 2);
  // The input is walked first and has row 1, which puts the output on row 2.
  EXPECT_EQ(Cell(2, kRange), "-10V to 10V");
  control_->Sheet().SetDesignatedRow(1);
  control_->Sheet().SetDesignatedColumn(kStartType);
  EXPECT_TRUE(control_->Sheet().ComboItems().startsWith("Level Below\tLevel Above\tEdge Rising"))
      << control_->Sheet().ComboItems().toStdString();
  // Not applicable on an output row: grey static text.
  control_->Sheet().SetDesignatedRow(2);
  control_->Sheet().SetDesignatedColumn(kActive);
  EXPECT_EQ(control_->Sheet().GetCellType(), lumetra::CellType::StaticText);
}

TEST_F(GridRoadTest, CheckingActiveAppendsToTheScanListAndUncheckingRemovesOnlyThatEntry) {
  AddTwoBoards();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  // Applied after each click, so the scan list grows in the order of checking: the inputs of rows
  // 1, 3 and 5.
  for (int row : {1, 3, 5}) {
    Click(row, kActive);
    control_->Apply();
  }
  const std::vector<std::string> a_b_c{Cell(1, kName), Cell(3, kName), Cell(5, kName)};
  EXPECT_EQ(ScanListNames(), a_b_c);
  // A second click on the box unchecks it. Taking out the middle entry shows that the entry is
  // found by its channel and that the others keep their order.
  Click(3, kActive);
  control_->Apply();
  EXPECT_EQ(ScanListNames(), (std::vector<std::string>{Cell(1, kName), Cell(5, kName)}));
  EXPECT_TRUE(control_->Sheet().Redraw());
}

TEST_F(GridRoadTest, LevelWithUnitsSetsTheLevelBelowParameterAndACommaEndsTheNumber) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  // Taken by position and then checked by name, as the whole test rests on this being the start
  // the row shows.
  const CComPtr<IStart> levelBelow = StartOf(FirstChannel(board, 1), 1);
  ASSERT_TRUE(levelBelow);
  CComBSTR name;
  ASSERT_EQ(levelBelow->get_Name(&name), S_OK);
  ASSERT_EQ(name.ToUtf8(), "Level Below");
  const CComPtr<IParameter> level = LevelOf(levelBelow);
  ASSERT_TRUE(level);

  // Reads the level from the model each time, so a value that only stands in the cell does not
  // count.
  const auto levelValue = [&] {
    FLOAT value = 0;
    EXPECT_EQ(level->get_Value(&value), S_OK);
    return value;
  };
  // Typed by the user (the number cell takes only number texts), then applied.
  Type(1, ColumnOf(MyColumns::Start_Level), QStringLiteral("7.25"));
  control_->Apply();
  // 7.25 and the other expected values are exact in binary, so == is a fair comparison.
  EXPECT_EQ(levelValue(), 7.25f);
  // Texts a number cell can hold by other roads (a fill, a host's write) read
  // by the leading-number rule.
  const struct {
    const char* text;
    float expected;
  } cases[] = {{"12.5 V", 12.5f}, {"1,5", 1.0f}, {" -3", -3.0f}, {"1e3", 1000.0f}};
  const CComPtr<IVyxBase> row = control_->GetRowObj(1);
  for (const auto& c : cases) {
    control_->Sheet().SetDesignatedRow(1);
    control_->Sheet().SetDesignatedColumn(ColumnOf(MyColumns::Start_Level));
    // SetText goes past the cell's editor and so past its check of what may be typed.
    control_->Sheet().SetText(QString::fromUtf8(c.text));
    // The row function is called directly, with the list of columns to write; only the level is
    // named here.
    control_->DispatchRowApply(row.Get(), 1, {ColumnOf(MyColumns::Start_Level)});
    EXPECT_EQ(levelValue(), c.expected) << c.text;
  }
  // Level Below has one parameter: its hysteresis cell is not applicable.
  EXPECT_EQ(Cell(1, ColumnOf(MyColumns::Start_Hysteresis)), "");
}

TEST_F(GridRoadTest, PickingAnotherStartShowsItsLevelAndACheckedUseAsStartMakesItTheAcquisitions) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  const CComPtr<IInputChannel> channel = FirstChannel(board, 1);
  const CComPtr<IStart> second = StartOf(channel, 2);
  ASSERT_TRUE(second);
  const CComPtr<IParameter> level = LevelOf(second);
  ASSERT_TRUE(level);
  // Set before the grid is bound and on the condition that is not shown yet, so 2.5 can appear in
  // the cell only by way of the new choice.
  ASSERT_EQ(level->put_Value(2.5f), S_OK);
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));

  Click(1, ColumnOf(MyColumns::Start_Enable));  // checked: the shown start becomes the acquisition's
  // Applied before the other start is picked, so the acquisition first takes the condition shown
  // now. The pick then has to move it along.
  control_->Apply();
  // The row shows the first condition, so one step down is the second, the one whose level was set
  // above.
  PickNext(1, kStartType);
  control_->Apply();
  EXPECT_EQ(Cell(1, ColumnOf(MyColumns::Start_Level)), "2.5");
  CComPtr<IStart> selected;
  ASSERT_EQ(config_->get_SelectedStart(&selected), S_OK);
  // Identity and not just the name, since every channel has a start of the same name. It must be
  // this channel's own.
  EXPECT_EQ(selected.As<IUnknown>().Get(), second.As<IUnknown>().Get());
  EXPECT_TRUE(control_->Sheet().Redraw());
}

TEST_F(GridRoadTest, UseAsStartMakesTheRowsConditionTheAcquisitionsAndUncheckingClearsIt) {
  AddTwoBoards();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  const auto selectedStartName = [&] {
    CComPtr<IStart> start;
    EXPECT_EQ(config_->get_SelectedStart(&start), S_OK);
    CComBSTR name;
    EXPECT_EQ(start->get_Name(&name), S_OK);
    return name.ToUtf8();
  };
  // Remembered before any row is checked, because this is what unchecking has to bring back.
  const std::string acquisitionsOwn = selectedStartName();
  const int enable = ColumnOf(MyColumns::Start_Enable);
  Click(2, enable);
  // Acts on the state the click left in the box: checked makes the row's condition the
  // acquisition's, unchecked gives the acquisition its own back.
  lumetra::UseRowAsAcqStart(control_->Sheet(), control_->GetRowObj(2), 2);
  EXPECT_EQ(selectedStartName(), Cell(2, kStartType));
  EXPECT_EQ(Cell(2, enable), "1");
  Click(4, enable);
  lumetra::UseRowAsAcqStart(control_->Sheet(), control_->GetRowObj(4), 4);
  // The acquisition has one selected start, so checking row 4 has to uncheck row 2 without a click
  // there.
  EXPECT_EQ(Cell(2, enable), "0");
  EXPECT_EQ(Cell(4, enable), "1");
  Click(4, enable);
  lumetra::UseRowAsAcqStart(control_->Sheet(), control_->GetRowObj(4), 4);
  EXPECT_EQ(Cell(4, enable), "0");
  EXPECT_EQ(selectedStartName(), acquisitionsOwn);
}

TEST_F(GridRoadTest, AutoRangeOfTheScanListReturnsZeroAndTheRebuiltRowsShowTheNewRanges) {
  // 3 V at the board's first input, which the widest range shows before.
  vorq::testing::RunningOstraneBoard().setInputSignal(0, sim::InputSignal{.level = vorq::testing::OstraneBoardCode(3.0)});
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  const CComPtr<IInputChannel> channel = FirstChannel(board, 1);
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> widest;
  // Starts from the widest range, so that a signal of 3 V leaves room for a narrower one to be
  // found.
  ASSERT_EQ(ranges->get_ItemByType(rtBipolar10, &widest), S_OK);
  ASSERT_EQ(channel->put_SelectedRange(widest), S_OK);
  // Auto-ranging works through the scan list; a channel outside it would keep its range.
  ASSERT_EQ(channel->AddToScanList(), S_OK);
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  const std::string before = Cell(1, kRange);
  control_->SetAutoRangeTime(200);
  // 0 is success. On anything else the recorded messages are printed, as they carry the reason.
  EXPECT_EQ(control_->AutoRangeScanList(), 0) << ::testing::PrintToString(MessageTexts());
  CComPtr<IRange> selected;
  ASSERT_EQ(channel->get_SelectedRange(&selected), S_OK);
  CComBSTR name;
  ASSERT_EQ(selected->get_Name(&name), S_OK);
  EXPECT_NE(name.ToUtf8(), before);  // a narrower range holds 3 V
  // No Refresh is called here: the auto-range has to bring the rows up to date by itself.
  EXPECT_EQ(Cell(1, kRange), name.ToUtf8());
  EXPECT_EQ(control_->GetNumber(1), 1);
}

TEST_F(GridRoadTest, ShowPropertiesLoadsTheRowsObjectIntoAFreshDialogAndItsApplyRebuilds) {
  AddTwoBoards();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  QSignalSpy applied(control_.get(), &lumetra::GridControl::OnPropertiesApply);
  control_->ShowProperties(3);
  ASSERT_EQ(properties_.created.size(), 1u);
  lumetra::testing::RecordingPropertyDialog& dialog = *properties_.created[0];
  // The dialog must be given the very object bound to row 3, compared through IUnknown as COM
  // identity asks.
  EXPECT_EQ(dialog.loaded.Get(), control_->GetRowObj(3).As<IUnknown>().Get());
  EXPECT_EQ(dialog.shown, std::vector<bool>{true});
  // Plays the dialog's Apply. The host has to hear of it once, and the rows are all there after
  // the rebuild.
  dialog.events.apply();
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(control_->Sheet().RowCount(), 5);
}

TEST_F(GridRoadTest, DialogMembersNeedAnAcquisitionAndAReadyDialog) {
  // Before there is an acquisition the request fails without even creating a dialog.
  EXPECT_FALSE(control_->AddSignals());
  EXPECT_TRUE(dialogs_.created.empty());
  AddTwoBoards();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  EXPECT_TRUE(control_->AddAnalogInput());
  ASSERT_EQ(dialogs_.created.size(), 1u);
  EXPECT_EQ(dialogs_.created[0]->kind, lumetra::ControlDialogKind::AddHardware);
  EXPECT_EQ(dialogs_.created[0]->signalKind, lumetra::SignalKind::AnalogInput);
  EXPECT_EQ(dialogs_.created[0]->shown, std::vector<bool>{true});
  // An adding dialog works on the device collection, while the removing one below is given the
  // acquisition itself.
  EXPECT_EQ(dialogs_.created[0]->input.Get(), CComPtr<IDevices>(devices_).As<IUnknown>().Get());
  EXPECT_TRUE(control_->RemoveDevice());
  EXPECT_EQ(dialogs_.created[1]->input.Get(), acq_.As<IUnknown>().Get());
  EXPECT_EQ(dialogs_.created[1]->shown, std::vector<bool>{false});
  // From here on the double reports that it is not ready. The dialog is still created, as the
  // third one, but never shown, and the caller gets false.
  dialogs_.ready = false;
  EXPECT_FALSE(control_->AddCounter());
  EXPECT_TRUE(dialogs_.created[2]->shown.empty());
}

TEST_F(GridRoadTest, PortCounterAndTimerRowsShowTheirOwnCellKinds) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  CComPtr<IDigitalIOs> digital;
  ASSERT_EQ(board->get_DigitalIOs(&digital), S_OK);
  CComPtr<IDigitalIO> p3;
  ASSERT_EQ(digital->Add(diotDirectP3, dbaP3Address0, com::MissingArgument(), &p3), S_OK) << TakeErrorText();
  CComPtr<ICounters> counters;
  ASSERT_EQ(board->get_Counters(&counters), S_OK);
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(board->get_TimerOutputs(&timers), S_OK);
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK) << TakeErrorText();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << ::testing::PrintToString(MessageTexts());

  lumetra::Spreadsheet& sheet = control_->Sheet();
  const int rows = sheet.RowCount();
  ASSERT_GE(rows, 3);
  // Moves the designated cell as a side effect, so later code has to set its own before it reads
  // or writes.
  const auto typeOf = [&](int row, MyColumns column) {
    sheet.SetDesignatedRow(row);
    sheet.SetDesignatedColumn(ColumnOf(column));
    return sheet.GetCellType();
  };
  // Rows in walk order: the ports, then the counter's channels, then the timer.
  int firstPort = 0, firstCounter = 0, timerRow = 0;
  // Finds one row of each kind by the type of its bound object. 0 means not found, which is safe
  // as rows start at 1. Ports and counter channels keep their first row, the timer its last.
  for (int row = 1; row <= rows; ++row) {
    const ObjectType type = [&] {
      ObjectType t = otUnknown;
      EXPECT_EQ(control_->GetRowObj(row)->get_ObjectType(&t), S_OK);
      return t;
    }();
    if (type == otPort && !firstPort) firstPort = row;
    if (type == otCounterChannel && !firstCounter) firstCounter = row;
    if (type == otTimerOutput) timerRow = row;
  }
  ASSERT_TRUE(firstPort && firstCounter && timerRow);
  EXPECT_LT(firstPort, firstCounter);
  // There is one timer output and it is walked after everything else, so it has the last row.
  EXPECT_EQ(timerRow, rows);
  using lumetra::CellType;
  // Cells that do not apply to a kind of row are static text; the others have the editor that fits
  // their content. A timer can be neither scanned nor used as a start, so those cells are static
  // on its row.
  const struct {
    int row;
    MyColumns column;
    CellType type;
  } cases[] = {
      {firstPort, MyColumns::Range, CellType::StaticText},       {firstPort, MyColumns::Supported_Units, CellType::ComboBox},
      {firstPort, MyColumns::More_Button, CellType::PushButton}, {firstCounter, MyColumns::Active, CellType::CheckBox},
      {firstCounter, MyColumns::Range, CellType::StaticText},    {timerRow, MyColumns::Active, CellType::StaticText},
      {timerRow, MyColumns::Start_Level, CellType::StaticText},  {timerRow, MyColumns::Expansion, CellType::StaticText},
      {timerRow, MyColumns::More_Button, CellType::PushButton},
  };
  for (const auto& c : cases) EXPECT_EQ(typeOf(c.row, c.column), c.type) << "row " << c.row << " column " << ColumnOf(c.column);
  // A condition with a level on a port or counter row is an integer cell.
  for (int row : {firstPort, firstCounter}) {
    const CellType level = typeOf(row, MyColumns::Start_Level);
    // Static text is allowed as well, because the condition a row shows first may have no level at
    // all.
    EXPECT_TRUE(level == CellType::Integer || level == CellType::StaticText) << "row " << row;
  }
  EXPECT_EQ(Cell(timerRow, ColumnOf(MyColumns::Main_Device)), Cell(firstPort, ColumnOf(MyColumns::Main_Device)));
  EXPECT_EQ(Cell(timerRow, ColumnOf(MyColumns::Expansion)), "");

  // A timer row takes its new name and is filled again from the model.
  sheet.SetDesignatedRow(timerRow);
  sheet.SetDesignatedColumn(kName);
  sheet.SetText(QStringLiteral("Pulse out"));
  // Writes the name cell only and then fills the row from the model, so the cell checked below
  // holds what the model kept.
  control_->DispatchRowApply(control_->GetRowObj(timerRow).Get(), timerRow, {kName});
  CComBSTR name;
  ASSERT_EQ(timer->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Pulse out");
  EXPECT_EQ(Cell(timerRow, kName), "Pulse out");
  // The timer leaf shows at once under its expanded collection node.
  const auto leaves = Leaves();
  ASSERT_FALSE(leaves.empty());
  EXPECT_EQ(leaves.back().second, timerRow);
}

TEST_F(GridRoadTest, AnEditWritesOnlyItsCellAndLeavesNewerModelValuesAlone) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  AddInput(board, aitDirect, dbcVyxChannel0);
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  control_->show();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return control_->isVisible(); }));
  const CComPtr<IInputChannel> channel = FirstChannel(board, 1);
  // The sheet still shows the M it was filled with. An Apply that wrote the whole row would put
  // that old value over the 4.
  ASSERT_EQ(channel->put_UserM(4.0f), S_OK);  // set elsewhere after the fill
  // The same trap for the scan list: the Active cell is still unchecked, and writing it would take
  // the channel out again.
  ASSERT_EQ(channel->AddToScanList(), S_OK);
  Type(1, kName, QStringLiteral("Inlet"));
  control_->Apply();
  CComBSTR name;
  ASSERT_EQ(channel->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Inlet");
  FLOAT m = 0;
  ASSERT_EQ(channel->get_UserM(&m), S_OK);
  EXPECT_EQ(m, 4.0f);
  EXPECT_EQ(ScanListNames(), std::vector<std::string>{"Inlet"});  // the unchecked Active cell was not applied
  // A second Apply has nothing left to write.
  ASSERT_EQ(channel->put_Name(lumetra::ToBstr(QStringLiteral("Outlet")).Get()), S_OK);
  control_->Apply();
  ASSERT_EQ(channel->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Outlet");
}

}  // namespace
}  // namespace grid_test
