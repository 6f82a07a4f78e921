// The scan-list view on the simulated machine: rows from the real scan list,
// the readings column with the board's live levels, auto-range and sort
// through the scan-list utility library, and the commands and menu.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "quendo/data_store.h"
#include "views/auto_range_dialog.h"
#include "views/entry_property_sheet.h"
#include "views/scan_list_menu.h"
#include "views/scan_list_row.h"
#include "views_fixture.h"
#include "testing/text_fits.h"

namespace views_test {
namespace {

using namespace explorer;

struct ExpectedRow {
  int image;
  std::vector<std::string> columns;  // Name .. Item#, the Reading column included
};

// Adds entry builders and readers to ViewsTest. Helpers that return a value check with EXPECT,
// because gtest's ASSERT macros can be used only in functions returning void.
class ScanListViewTest : public ViewsTest {
 protected:
  // An input channel, a port and a counter channel in Pulse Rate mode, in that order.
  void EnterThreeKinds() {
    // The order of the three Enter calls fixes the row order and the numbers 1, 2 and 3 in the
    // Item# column. A failed ASSERT leaves just this helper and not the test, so the scan list may
    // then be shorter than expected.
    Enter(DirectInput(dbcVyxChannel0, 1.0));
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(board_->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> card;
    ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0L), &card), S_OK) << TakeErrorText();
    CComPtr<IPorts> ports;
    ASSERT_EQ(card->get_Ports(&ports), S_OK);
    CComPtr<IPort> port;
    // Item 1 is the port whose row is expected to read PortA.
    ASSERT_EQ(ports->get_Item(1, &port), S_OK);
    Enter(port);
    CComPtr<ICounters> counters;
    ASSERT_EQ(board_->get_Counters(&counters), S_OK);
    CComPtr<ICounter> counter;
    ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
    CComPtr<ICounterChannels> channels;
    ASSERT_EQ(counter->get_Channels(&channels), S_OK);
    CComPtr<ICounterChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    // The mode shows in the row: the expected cells read Hz and Pulse Rate.
    ASSERT_EQ(channel->put_Mode(cmPulseRate), S_OK) << TakeErrorText();
    Enter(channel);
  }

  // Reads the Name cells from top to bottom, so one comparison covers both the number of rows and
  // their order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 0; row < scanListView_->rowCount(); ++row) names.push_back(Cell(row, kColumnName));
    return names;
  }

  // Asks the model and not the table, so a test can tell a removed entry from a row that merely
  // vanished. The start value -1 keeps a failed call from passing as an empty list.
  LONG ScanListCount() const {
    LONG count = -1;
    EXPECT_EQ(scanList_->get_Count(&count), S_OK);
    return count;
  }

  // Runs the Auto-Range dialog as a user would: types `interval` and presses OK.
  void AnswerAutoRangeWith(const char* interval) {
    // The script stays installed for later dialogs until a test replaces it. It captures the bare
    // pointer, so the interval text must outlive it; the callers pass string literals.
    services_.dialogRunner->script = [interval](QDialog& dialog) {
      // Controls are looked up by object name. A failed ASSERT in here ends the script alone,
      // before OK is clicked.
      auto* edit = dialog.findChild<QLineEdit*>("1174");
      ASSERT_NE(edit, nullptr);
      edit->setText(interval);
      auto* ok = dialog.findChild<QPushButton*>("1");
      ASSERT_NE(ok, nullptr);
      ok->click();
    };
  }

  // The commands the context menu offers enabled.
  std::set<UINT> EnabledMenuCommands() {
    // Cleared first, so that the size check below judges this one call and not menus opened
    // earlier in the test.
    services_.popupMenu->tracked.clear();
    scanListView_->ShowContextMenu(QPoint(10, 10));
    std::set<UINT> enabled;
    // A menu that did not open exactly once yields an empty set, which fails against the non-empty
    // sets the tests expect.
    if (services_.popupMenu->tracked.size() != 1) return enabled;
    for (const ui::MenuItem& item : services_.popupMenu->tracked.front().items) {
      // Separators have no command to offer, so entries with command 0 are left out along with the
      // greyed ones.
      if (item.command != 0 && item.enabled) enabled.insert(item.command);
    }
    return enabled;
  }

  // Written as a condition to be polled: it answers false while a cell is still empty or off its
  // level, and records no failure. Row k is compared with volts[k], so the entries must have been
  // entered in the order of the levels.
  bool ReadingsShown(const std::vector<double>& volts) {
    for (std::size_t row = 0; row < volts.size(); ++row) {
      const std::string text = Cell(static_cast<int>(row), kColumnReading);
      // The empty test has to come first, because std::stod throws on a text without a number. The
      // tolerance is 0.002 V either way, so for 2.5 a cell reading 2.499 passes and one reading
      // 2.51 does not.
      if (text.empty() || std::abs(std::stod(text) - volts[row]) > 0.002) return false;
    }
    return true;
  }
};

// Compares each cell of a refilled table, then removes an entry behind the view's back to show
// that the rows are a copy which waits for the hint.
TEST_F(ScanListViewTest, HintOneRebuildsTheRowsFromTheScanList) {
  EnterThreeKinds();
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);

  // Each row lists eight texts in column order, and the loop below indexes them up to
  // kScanListColumnCount. A new column therefore needs a text in each row here. The second text is
  // the Reading column, empty because no readings run in this test.
  const std::vector<ExpectedRow> expected = {
      {13, {"Channel00", "", "V", "-10.0 to 10.0V", "Acquisition1", "Ostrane2000", "Direct", "1"}},
      {18, {"PortA", "", "..........", "..........", "Acquisition1", "Ostrane2000", "DirectP2", "2"}},
      {15,
       {"16 bit Direct Counter Input", "", "Hz", "Pulse Rate", "Acquisition1", "Ostrane2000",
        "16-bit Direct Counter", "3"}},
  };
  // This has to be an ASSERT: the loop takes table items by row, and item() answers null for a row
  // that does not exist.
  ASSERT_EQ(scanListView_->rowCount(), static_cast<int>(expected.size()));
  for (std::size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(scanListView_->RowImageIndex(static_cast<int>(row)), expected[row].image);
    for (int column = 0; column < kScanListColumnCount; ++column) {
      EXPECT_EQ(Cell(static_cast<int>(row), column), expected[row].columns[column]) << "column " << column;
    }
    // The first cell carries the row's index counted from zero, while the Item# column counts from
    // one: row 0 holds 0 and shows 1.
    EXPECT_EQ(scanListView_->item(static_cast<int>(row), 0)->data(Qt::UserRole).toInt(), static_cast<int>(row));
  }
  EXPECT_TRUE(scanListView_->showGrid());
  EXPECT_TRUE(services_.messageBox->shown.empty());

  // Removing the port from the model shows on the next hint 1 only.
  ASSERT_EQ(scanList_->RemoveByIndex(2), S_OK);
  // The model now has two entries, but the view has not been told yet and still shows three rows.
  EXPECT_EQ(scanListView_->rowCount(), 3);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Channel00", "16 bit Direct Counter Input"}));
  // The refill numbers the rows afresh, so the counter channel moves from 3 to 2.
  EXPECT_EQ(Cell(1, kColumnItem), "2");
}

// Follows one full cycle: note the settings, switch the readings on, wait for the levels, switch
// them off, and compare the settings again. The readings run the user's own acquisition with a
// start and other settings of theirs, so whatever they replace has to come back.
TEST_F(ScanListViewTest, TheReadingsColumnShowsTheLiveLevelsAndGivesTheConditionsBack) {
  const std::vector<double> volts = {2.5, -1.25, 7.0};
  const char16_t* const names[] = {u"Supply", u"Bridge", u"Pressure"};
  for (std::size_t k = 0; k < volts.size(); ++k) {
    Enter(DirectInput(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + static_cast<LONG>(k)), volts[k], names[k]));
  }
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  // The objects themselves are kept, so that IsEqualObject can later tell whether the same start
  // and stop are selected again and not just others of the same type.
  CComPtr<IStart> startBefore;
  ASSERT_EQ(config_->get_SelectedStart(&startBefore), S_OK);
  CComPtr<IStop> stopBefore;
  ASSERT_EQ(config_->get_SelectedStop(&stopBefore), S_OK);
  // Settings the readings change for their own run, each to be given back.
  CComPtr<IDataStore> store;
  ASSERT_EQ(acq_->get_DataStore(&store), S_OK);
  // dbmDevice differs from the dbmDataStore mode that enabling the readings sets, so finding it
  // again afterwards shows that it was given back.
  ASSERT_EQ(store->put_BufferMode(dbmDevice), S_OK);
  ASSERT_EQ(config_->put_PreStartScanCount(25), S_OK);

  scanListView_->OnCommand(ID_READINGS_ENABLE);
  // The streamed front() is evaluated only when the assertion fails, which is when the list has an
  // element to show.
  ASSERT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_TRUE(scanListView_->Readings());
  EXPECT_TRUE(doc_.m_bReadings);
  EXPECT_TRUE(scanListView_->ReadingsTimerActive());
  EXPECT_FALSE(scanListView_->IsCommandEnabled(ID_READINGS_ENABLE));
  EXPECT_TRUE(scanListView_->IsCommandEnabled(ID_READINGS_DISABLE));
  CComPtr<IStart> manualStart;
  ASSERT_EQ(config_->get_SelectedStart(&manualStart), S_OK);
  // Starts as a type other than the expected one, so the comparison cannot pass on a value that
  // was not filled in.
  StartType startType = sttImmediate;
  ASSERT_EQ(manualStart->get_StartType(&startType), S_OK);
  EXPECT_EQ(startType, sttManual);

  // The levels come in after the command has returned, so the test polls until all three cells
  // match. On a time-out the message shows what the cells held.
  EXPECT_TRUE(test_support::WaitUntilServed([&] { return ReadingsShown(volts); }))
      << Cell(0, kColumnReading) << " " << Cell(1, kColumnReading) << " " << Cell(2, kColumnReading);
  EXPECT_TRUE(services_.messageBox->shown.empty());
  scanListView_->resize(760, 140);
  scanListView_->show();
  EXPECT_TRUE(test_support::SaveScreenshot(*scanListView_, Artifact("scan_list_view.png")));
  test_support::ExpectTextFits(*scanListView_, QStringLiteral("scan_list_view.png"));

  scanListView_->OnCommand(ID_READINGS_DISABLE);
  EXPECT_FALSE(scanListView_->Readings());
  EXPECT_FALSE(doc_.m_bReadings);
  EXPECT_FALSE(scanListView_->ReadingsTimerActive());
  // The acquisition may end some time after the command returns, so this is polled too. With
  // active starting as TRUE, a failing call counts as still running.
  EXPECT_TRUE(test_support::WaitUntilServed([&] {
    BOOL active = TRUE;
    return acq_->get_Active(&active) == S_OK && !active;
  })) << "the readings acquisition ends";
  CComPtr<IStart> startAfter;
  ASSERT_EQ(config_->get_SelectedStart(&startAfter), S_OK);
  CComPtr<IStop> stopAfter;
  ASSERT_EQ(config_->get_SelectedStop(&stopAfter), S_OK);
  EXPECT_TRUE(startAfter.IsEqualObject(startBefore));
  EXPECT_TRUE(stopAfter.IsEqualObject(stopBefore));
  DataBufferMode mode = dbmDataStore;
  ASSERT_EQ(store->get_BufferMode(&mode), S_OK);
  EXPECT_EQ(mode, dbmDevice);
  // The test did not set this flag itself, unlike the buffer mode and the pre-start count. It must
  // read false after the run, and it starts as true here so that an unfilled value fails.
  VARIANT_BOOL ignore = VARIANT_TRUE;
  ASSERT_EQ(store->get_IgnoreBufferOverruns(&ignore), S_OK);
  EXPECT_EQ(ignore, VARIANT_FALSE);
  LONG preStart = 0;
  ASSERT_EQ(config_->get_PreStartScanCount(&preStart), S_OK);
  EXPECT_EQ(preStart, 25);
  EXPECT_TRUE(ReadingsShown(volts)) << "the values stay until the next refill";
}

// Switching the readings off has to act on the acquisition remembered in doc_.readingsAcq_, not on
// the one that is current by then. The test changes the current acquisition in between and checks
// both.
TEST_F(ScanListViewTest, TheReadingsStayWithTheAcquisitionTheyWereSwitchedOnFor) {
  const std::vector<double> volts = {1.5, -2.0};
  for (std::size_t k = 0; k < volts.size(); ++k) {
    Enter(DirectInput(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + static_cast<LONG>(k)), volts[k]));
  }
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  CComPtr<IStop> stopBefore;
  ASSERT_EQ(config_->get_SelectedStop(&stopBefore), S_OK);
  scanListView_->OnCommand(ID_READINGS_ENABLE);
  ASSERT_TRUE(scanListView_->Readings());
  EXPECT_TRUE(doc_.readingsAcq_.IsEqualObject(acq_));

  // A second acquisition becomes current, with a scan list of its own.
  CComPtr<IAcq> other;
  ASSERT_EQ(system_->Add(&other), S_OK);
  CComPtr<IConfig> otherConfig;
  ASSERT_EQ(other->get_Config(&otherConfig), S_OK);
  CComPtr<IStop> otherStop;
  ASSERT_EQ(otherConfig->get_SelectedStop(&otherStop), S_OK);
  StopType otherType = sptManual;
  ASSERT_EQ(otherStop->get_StopType(&otherType), S_OK);
  // A precondition of the checks below: the second acquisition begins with a stop that is not
  // manual. The manual start value of otherType makes an unfilled answer fail here.
  ASSERT_NE(otherType, sptManual);
  doc_.SetAcquisition(other);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  // The new acquisition's scan list is empty, so the rows go, although the readings are still
  // switched on for the first one.
  EXPECT_EQ(scanListView_->rowCount(), 0);

  scanListView_->OnCommand(ID_READINGS_DISABLE);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_FALSE(scanListView_->Readings());
  // Switching off also lets go of the remembered acquisition, so nothing is left for a later
  // disable to act on.
  EXPECT_FALSE(doc_.readingsAcq_);
  CComPtr<IStop> otherAfter;
  ASSERT_EQ(otherConfig->get_SelectedStop(&otherAfter), S_OK);
  EXPECT_TRUE(otherAfter.IsEqualObject(otherStop)) << "the other acquisition is left alone";
  CComPtr<IStop> stopAfter;
  ASSERT_EQ(config_->get_SelectedStop(&stopAfter), S_OK);
  EXPECT_TRUE(stopAfter.IsEqualObject(stopBefore)) << "the read acquisition gets its stop back";
  EXPECT_TRUE(test_support::WaitUntilServed([&] {
    BOOL active = TRUE;
    return acq_->get_Active(&active) == S_OK && !active;
  })) << "the read acquisition is disarmed";
  // Makes the fixture's acquisition current again, so the document no longer refers to the second
  // one when the test ends.
  doc_.SetAcquisition(acq_);
}

// Neither command may start anything on an empty list. Arming says so in a box, while enabling the
// readings stays silent.
TEST_F(ScanListViewTest, AnEmptyScanListIsNeitherArmedNorRead) {
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Empty ScanList!");
  // The mask keeps the bits that choose the buttons, so the icon bits are not part of this check.
  EXPECT_EQ(services_.messageBox->shown[0].flags & ui::MB_TYPEMASK, ui::MB_OK);
  // No hint went out, so nothing else was asked to arm.
  EXPECT_TRUE(hints_.empty());

  // Called on the spot, so that the pointer can be const although it is filled through an out
  // parameter.
  const CComPtr<IDataStore> store = [&] {
    CComPtr<IDataStore> s;
    EXPECT_EQ(acq_->get_DataStore(&s), S_OK);
    return s;
  }();
  // Set to the other mode first, so that reading dbmDataStore below shows the command did change
  // the mode, even though the readings do not start.
  ASSERT_EQ(store->put_BufferMode(dbmDevice), S_OK);
  scanListView_->OnCommand(ID_READINGS_ENABLE);
  DataBufferMode mode = dbmDevice;
  ASSERT_EQ(store->get_BufferMode(&mode), S_OK);
  EXPECT_EQ(mode, dbmDataStore);
  EXPECT_FALSE(scanListView_->Readings());
  EXPECT_FALSE(scanListView_->ReadingsTimerActive());
  // Still the one box from arming.
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
}

// Each command is turned into exactly one hint. The entry is needed because arming an empty list
// stops at a box and sends none.
TEST_F(ScanListViewTest, TheArmAndRunCommandsOnlySendTheirHints) {
  Enter(DirectInput(dbcVyxChannel0, 1.0));
  struct Case {
    UINT command;
    ViewHint hint;
  };
  const Case cases[] = {{ID_ARM_START_CONDITION, HINT_ARM},
                        {ID_MANUAL_START, HINT_MANUAL_START},
                        {ID_MANUAL_STOP, HINT_MANUAL_STOP},
                        {ID_DISARM_START_CONDITION, HINT_DISARM}};
  for (const Case& c : cases) {
    hints_.clear();
    scanListView_->OnCommand(c.command);
    EXPECT_EQ(hints_, std::vector<ViewHint>{c.hint}) << c.command;
  }
  // Sending HINT_ARM does not set the view's own flag. That changes when the hint comes back
  // through OnUpdate, which this test does not do.
  EXPECT_FALSE(scanListView_->Armed());
}

TEST_F(ScanListViewTest, DeleteCommandsRemoveEntriesAndRefill) {
  const char16_t* const names[] = {u"First", u"Second", u"Third"};
  for (LONG k = 0; k < 3; ++k) {
    Enter(DirectInput(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + k), 1.0, names[k]));
  }
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);

  // Nothing is selected yet, so the command explains itself in a box and leaves the list alone.
  scanListView_->OnCommand(ID_SCANLIST_DELETE_ITEM);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "No item selected...");
  EXPECT_EQ(services_.messageBox->shown[0].flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
  EXPECT_EQ(ScanListCount(), 3);

  SelectRow(1);
  scanListView_->OnCommand(ID_SCANLIST_DELETE_ITEM);
  EXPECT_EQ(ScanListCount(), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Third"}));
  // hints_ was not cleared in this test, so a single hint also shows that the refused delete above
  // sent none.
  EXPECT_EQ(hints_, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});

  services_.popupMenu->command = ID_SCANLIST_DELETE_ALL;  // chosen from the context menu
  scanListView_->ShowContextMenu(QPoint(5, 5));
  // Choosing from the menu runs the same command path, and the rows are gone without a hint passed
  // in by the test.
  EXPECT_EQ(ScanListCount(), 0);
  EXPECT_EQ(scanListView_->rowCount(), 0);
}

// The Menu key on a row that is current but not selected (as at start): the
// menu's row commands act on that row.
TEST_F(ScanListViewTest, TheMenuKeysMenuActsOnTheRowItOpenedAt) {
  const char16_t* const names[] = {u"First", u"Second", u"Third"};
  for (LONG k = 0; k < 3; ++k) {
    Enter(DirectInput(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + k), 1.0, names[k]));
  }
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  scanListView_->resize(500, 200);
  scanListView_->show();
  // NoUpdate moves the current index to row 1 without selecting it. Selecting the row here would
  // hide the case under test, so the next line makes sure the selection is empty.
  scanListView_->selectionModel()->setCurrentIndex(scanListView_->model()->index(1, 0), QItemSelectionModel::NoUpdate);
  ASSERT_TRUE(scanListView_->selectedItems().isEmpty());
  EXPECT_TRUE(test_support::SaveScreenshot(*scanListView_, Artifact("scan_list_menu_key.png")));
  test_support::ExpectTextFits(*scanListView_, QStringLiteral("scan_list_menu_key.png"));

  services_.popupMenu->command = ID_SCANLIST_DELETE_ITEM;
  // What the window system sends for the Menu key.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QCoreApplication::sendEvent(scanListView_.get(), &menuKey);
  ASSERT_EQ(services_.popupMenu->tracked.size(), 1u);
  // Deleting with nothing selected would bring up the "No item selected..." box. Its absence, with
  // Second gone, shows that the menu used the current row.
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_EQ(ScanListCount(), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Third"}));
}

TEST_F(ScanListViewTest, PropertiesHandsTheSelectedEntryToItsSheet) {
  // Keeps a counted reference to each entry it is shown, so the object's identity can be checked
  // after the command has returned.
  struct RecordingSheet final : EntryPropertySheet {
    void Show(IScannable* entry) override { shown.push_back(CComPtr<IScannable>(entry)); }
    std::vector<CComPtr<IScannable>> shown;
  } sheet;
  scanListView_->SetEntryPropertySheet(&sheet);
  Enter(DirectInput(dbcVyxChannel0, 1.0));
  const CComPtr<IInputChannel> second = DirectInput(dbcVyxChannel1, 2.0);
  Enter(second);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  hints_.clear();

  SelectRow(1);
  scanListView_->OnCommand(ID_SCANLIST_PROPERTIES);
  ASSERT_EQ(sheet.shown.size(), 1u);
  EXPECT_TRUE(sheet.shown[0].IsEqualObject(second));
  // The hint is sent because the sheet may have changed the entry, and the other views need to
  // refill.
  EXPECT_EQ(hints_, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});
}

// Goes through four runs in a row: one entry, the whole list, a cancelled dialog and a missing
// selection. The recorded titles and beeps are not cleared between them, so their counts add up.
TEST_F(ScanListViewTest, AutoRangeRunsThroughTheScanListUtility) {
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  const CComPtr<IInputChannel> low = DirectInput(dbcVyxChannel0, 0.3);
  const CComPtr<IInputChannel> negative = DirectInput(dbcVyxChannel1, -0.4);
  for (const auto& channel : {low, negative}) {
    // Both channels start on a range too narrow for their levels, since 0.3 V and -0.4 V lie
    // outside plus or minus 0.15625 V. Auto-ranging therefore has to change them.
    Select(channel, rtBipolar0_15625);
    Enter(channel);
  }
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  // Both channels are on the same range now, so this text from row 0 also serves for row 1 below.
  const std::string narrowRange = Cell(0, kColumnRange);
  AnswerAutoRangeWith("999");  // one scan at 1 kHz

  SelectRow(0);
  hints_.clear();
  scanListView_->OnCommand(ID_AUTORANGE_ITEM);
  EXPECT_EQ(services_.dialogRunner->titles, std::vector<std::string>{"Auto-Range"});
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  // 0.3 V fits a range from 0 to 0.3125 V. The other channel's -0.4 V needs a bipolar range, and
  // the list run below moves it to plus or minus 0.625 V.
  EXPECT_EQ(SelectedType(low), rtUnipolar0_3125);
  EXPECT_EQ(SelectedType(negative), rtBipolar0_15625) << "only the selected entry is ranged";
  EXPECT_EQ(hints_, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});
  EXPECT_NE(Cell(0, kColumnRange), narrowRange) << "the row shows the new range";
  EXPECT_EQ(Cell(1, kColumnRange), narrowRange);
  ASSERT_EQ(services_.beep->sounds.size(), 1u);
  EXPECT_EQ(services_.beep->sounds[0].frequencyHz, 100u);
  EXPECT_EQ(services_.beep->sounds[0].durationMs, 200u);

  hints_.clear();
  frame_.paneTexts.clear();
  scanListView_->OnCommand(ID_AUTORANGE_SCANLIST);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_EQ(SelectedType(negative), rtBipolar0_625);
  // Ranging the whole list brackets the refresh with two status hints, which the panes show as
  // "Auto-Ranging..." and "Ready". The single-entry run above sent just the refresh.
  EXPECT_EQ(hints_, (std::vector<ViewHint>{HINT_AUTORANGING, HINT_SCANLIST_CHANGED, HINT_STATUS_READY}));
  EXPECT_EQ(frame_.paneTexts, (std::vector<std::string>{"Auto-Ranging...", "Ready"}));
  EXPECT_EQ(services_.beep->sounds.size(), 2u);

  // Cancel leaves everything as it was.
  services_.dialogRunner->script = nullptr;
  hints_.clear();
  scanListView_->OnCommand(ID_AUTORANGE_SCANLIST);
  EXPECT_TRUE(hints_.empty());
  EXPECT_EQ(services_.beep->sounds.size(), 2u);

  // No selected row: the dialog is not shown.
  scanListView_->clearSelection();
  scanListView_->OnCommand(ID_AUTORANGE_ITEM);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "No item selected...Make sure to right click on the item.");
  // The three titles are those of the entry run, the list run and the cancelled run. The command
  // without a selection adds none.
  EXPECT_EQ(services_.dialogRunner->titles.size(), 3u);
}

// A failed run must still send its closing hints, or the status would stay at "Auto-Ranging..."
// after the box is dismissed.
TEST_F(ScanListViewTest, AnAutoRangeOfAnActiveAcquisitionFailsWithItsBoxAndStillRefreshes) {
  Enter(DirectInput(dbcVyxChannel0, 0.3));
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  scanListView_->OnCommand(ID_READINGS_ENABLE);  // the readings acquisition runs
  ASSERT_TRUE(scanListView_->Readings());
  AnswerAutoRangeWith("999");
  hints_.clear();

  scanListView_->OnCommand(ID_AUTORANGE_SCANLIST);

  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Cannot Autorange Scanlist...Check for active acquisition");
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Autorange Error");
  // The view owns its own error box, in contrast to the library's box in the next test, which has
  // no owner.
  EXPECT_EQ(services_.messageBox->shown[0].owner, scanListView_.get());
  EXPECT_EQ(hints_, (std::vector<ViewHint>{HINT_AUTORANGING, HINT_SCANLIST_CHANGED, HINT_STATUS_READY}));
  // The beep marks the end of the run and sounds after a failure as well.
  EXPECT_EQ(services_.beep->sounds.size(), 1u);
  scanListView_->OnCommand(ID_READINGS_DISABLE);
}

TEST_F(ScanListViewTest, TheLibrarysOwnBoxesReachTheUserThroughTheGuisMessageBoxes) {
  // One scan at 1 Hz comes after a second; a 100 ms auto-range gives up
  // after 200 ms with its own box.
  ASSERT_EQ(config_->put_ScanRate(1.0f), S_OK) << TakeErrorText();
  Enter(DirectInput(dbcVyxChannel0, 0.3));
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  AnswerAutoRangeWith("100");

  scanListView_->OnCommand(ID_AUTORANGE_SCANLIST);

  // At least one box, because others may follow the library's. Its caption and missing owner tell
  // it apart from the view's own "Autorange Error" box.
  ASSERT_GE(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Function: AutoRangeItem Timeout");
  EXPECT_EQ(services_.messageBox->shown[0].caption, "QvnHelper");
  EXPECT_EQ(services_.messageBox->shown[0].owner, nullptr);
  EXPECT_EQ(services_.messageBox->shown[0].flags, ui::MB_OK);
}

TEST_F(ScanListViewTest, SortOrdersTheRowsByAbsoluteChannelNumber) {
  // The walk meets the inputs in the order they were added to the board.
  const CComPtr<IInputChannel> first = DirectInput(dbcVyxChannel0, 1.0, u"First");
  const CComPtr<IInputChannel> second = DirectInput(dbcVyxChannel1, 2.0, u"Second");
  const CComPtr<IInputChannel> third = DirectInput(dbcVyxChannel2, 3.0, u"Third");
  // Entered in an order other than the channel order, so that the sort has something to move: the
  // rows start as Third, First, Second.
  Enter(third);
  Enter(first);
  Enter(second);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  ASSERT_EQ(Names(), (std::vector<std::string>{"Third", "First", "Second"}));
  hints_.clear();

  scanListView_->OnCommand(ID_SORT_SCANLIST);

  EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Second", "Third"}));
  // Third was item 1 before the sort and is now item 3, so the numbers follow the new order.
  EXPECT_EQ(Cell(2, kColumnItem), "3");
  EXPECT_EQ(hints_, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// Takes the view through the four states that the armed and readings flags can form, feeding it
// hints directly, and compares what the menu offers in each.
TEST_F(ScanListViewTest, TheContextMenuGreysItsItemsByTheTwoFlags) {
  Enter(DirectInput(dbcVyxChannel0, 1.0));
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);

  const std::vector<ui::MenuItem> idle = ScanListMenuItems(false, false);
  std::vector<std::string> texts;
  for (const ui::MenuItem& item : idle) texts.push_back(item.text);
  // The empty texts are the separators between the groups.
  EXPECT_EQ(texts, (std::vector<std::string>{"Delete Scan List Item", "Delete All Scan List Items", "",
                                             "Enable Readings Column", "Disable Readings Column", "",
                                             "Arm Start Condition", "Disarm Start Condition", "", "Manual Start",
                                             "Manual Stop", "Quendo Help", "", "AutoRange Item",
                                             "AutoRange ScanList", "Sort ScanList", "Properties"}));

  // With both flags off, everything is offered except the two commands that would end something
  // not running: Disable Readings Column and Manual Stop.
  EXPECT_EQ(EnabledMenuCommands(),
            (std::set<UINT>{ID_SCANLIST_DELETE_ALL, ID_SCANLIST_DELETE_ITEM, ID_READINGS_ENABLE,
                            ID_ARM_START_CONDITION, ID_DISARM_START_CONDITION, ID_MANUAL_START, ID_AUTORANGE_ITEM,
                            ID_AUTORANGE_SCANLIST, ID_SORT_SCANLIST, ID_SCANLIST_PROPERTIES, ID_QUENDO_HELP}));

  scanListView_->OnUpdate(HINT_ARM);  // to this view only: nothing is armed
  EXPECT_EQ(EnabledMenuCommands(), (std::set<UINT>{ID_DISARM_START_CONDITION, ID_MANUAL_START, ID_MANUAL_STOP,
                                                   ID_SORT_SCANLIST, ID_QUENDO_HELP}));
  // A completed acquisition clears the armed flag just as a disarm does.
  scanListView_->OnUpdate(HINT_ACQ_COMPLETED);
  EXPECT_FALSE(scanListView_->Armed());

  scanListView_->OnUpdate(HINT_READINGS_ON);
  ASSERT_TRUE(scanListView_->Readings());
  // While the readings run, the commands that edit the list, arm, start or auto-range are greyed,
  // since the acquisition is in use.
  EXPECT_EQ(EnabledMenuCommands(),
            (std::set<UINT>{ID_READINGS_DISABLE, ID_SCANLIST_PROPERTIES, ID_SORT_SCANLIST, ID_QUENDO_HELP}));

  // Now both flags are set. The view opens no menu for that state and shows a box instead.
  scanListView_->OnUpdate(HINT_ARM);
  services_.popupMenu->tracked.clear();
  scanListView_->ShowContextMenu(QPoint(10, 10));
  EXPECT_TRUE(services_.popupMenu->tracked.empty());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Illegal operation!");
  EXPECT_EQ(services_.messageBox->shown[0].owner, scanListView_.get());

  // Both flags have to be cleared again, or the next menu would end in the same box.
  scanListView_->OnUpdate(HINT_DISARM);
  scanListView_->OnUpdate(HINT_READINGS_OFF);
  EXPECT_FALSE(scanListView_->Readings());

  services_.popupMenu->command = ID_QUENDO_HELP;
  scanListView_->ShowContextMenu(QPoint(10, 10));
  EXPECT_EQ(services_.helpLauncher->topics, std::vector<std::string>{"Reference/Objects/Config.htm"});
}

// Tries the values on either side of both limits: 99 and 100, then 65535 and 65536.
TEST_F(ScanListViewTest, TheAutoRangeDialogTakesOnlyOneHundredTo65535Milliseconds) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  const Case cases[] = {{"99", false}, {"100", true}, {"65535", true}, {"65536", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each refused case expects exactly one box, so those of earlier cases must be gone.
    services_.messageBox->shown.clear();
    // A new dialog for each case, so that each starts from the default of 100 and no earlier
    // result carries over.
    CAutoRangeDlg dialog;
    EXPECT_EQ(dialog.m_nInterval, 100);
    dialog.findChild<QLineEdit*>("1174")->setText(c.typed);
    // accept() does the range check itself. On a refusal it shows the box and the result stays
    // other than Accepted.
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.m_nInterval, std::stol(c.typed));
      EXPECT_TRUE(services_.messageBox->shown.empty());
    } else {
      ASSERT_EQ(services_.messageBox->shown.size(), 1u);
      EXPECT_EQ(services_.messageBox->shown[0].text, "Please enter an integer between 100 and 65535.");
    }
  }
}

}  // namespace
}  // namespace views_test
