// The data view on the simulated machine: the scan-list view's Arm command
// runs a real acquisition through the data view, whose timer follows it in
// the status bar and which then fetches and shows the board's levels.
#include <QContextMenuEvent>
#include <QCoreApplication>

#include "ui/pane_keys.h"
#include "views/acquisition_status.h"
#include "views/scan_list_menu.h"
#include "views_fixture.h"
#include "testing/text_fits.h"

namespace views_test {
namespace {

using namespace explorer;

constexpr LONG kScans = 50;
// kVolts and kNames run in parallel: entry k is the level and name of channel k, shown in column k
// + 1 because column 0 holds the row number. The three levels differ, so swapped columns would be
// noticed.
const std::vector<double> kVolts = {2.5, -1.25, 7.0};
const char16_t* const kNames[] = {u"Supply", u"Bridge", u"Pressure"};

class DataViewTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // checked here before its objects are used.
    if (HasFatalFailure()) return;
    for (std::size_t k = 0; k < kVolts.size(); ++k) {
      // For k = 1 this enters the channel after dbcVyxChannel0 with -1.25 and the name "Bridge".
      Enter(DirectInput(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + static_cast<LONG>(k)), kVolts[k], kNames[k]));
    }
    ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
    ASSERT_EQ(config_->put_ScanCount(kScans), S_OK) << TakeErrorText();
    scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  }

  // To be called before arming: the run then stays in "Waiting for Start" until ID_MANUAL_START,
  // which lets a test act on an armed run without racing its end.
  void SelectManualStart() {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> manual;
    ASSERT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
    ASSERT_EQ(manual->UseAsAcqStart(), S_OK);
  }

  // Searches every status text written so far, not just the last, so a text already replaced
  // between two polls still counts.
  bool StatusShown(const std::string& text) const {
    return std::find(frame_.statusTexts.begin(), frame_.statusTexts.end(), text) != frame_.statusTexts.end();
  }

  std::vector<std::string> Headers() const {
    std::vector<std::string> headers;
    const auto& data = dataView_->Data();
    for (int column = 0; column < data.columnCount(); ++column) {
      headers.push_back(data.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    }
    return headers;
  }

  // Every row numbered from 0 and every value the level of its channel.
  void ExpectTheLevels(int rows) {
    // Callers assert the row count first, since each cell up to rows is read here.
    for (int row = 0; row < rows; ++row) {
      ASSERT_EQ(DataCell(row, 0), std::to_string(row));
      for (std::size_t k = 0; k < kVolts.size(); ++k) {
        const std::string text = DataCell(row, static_cast<int>(k) + 1);
        ASSERT_FALSE(text.empty()) << "row " << row;
        // The level may be off a little: 2.5 passes for readings from about 2.498 to 2.502.
        ASSERT_NEAR(std::stod(text), kVolts[k], 0.002) << "row " << row << " column " << k + 1;
        // Counts the characters after the point: "-1.25000" has 8 characters with the point at
        // index 2, and 8 - 2 - 1 = 5.
        ASSERT_EQ(text.size() - text.find('.') - 1, 5u) << text;  // "%2.5f"
      }
    }
  }

  bool Count(ViewHint hint) const { return std::count(hints_.begin(), hints_.end(), hint); }
};

TEST_F(DataViewTest, ArmRunsTheAcquisitionAndTheScansComeBackAsRows) {
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  // The run may already be over when the command returns, so either still being armed or having
  // completed is accepted.
  EXPECT_TRUE(scanListView_->Armed() || Count(HINT_ACQ_COMPLETED) == 1);
  EXPECT_EQ(frame_.paneTexts.front(), "Acquisition Armed!");
  EXPECT_EQ(Headers(), (std::vector<std::string>{"#", "Supply", "Bridge", "Pressure"}));
  EXPECT_EQ(frame_.progressRanges.back(), (std::pair<LONG, LONG>{0, kScans}));

  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView_->Watching(); }));
  // The streamed text is evaluated only if the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  // The end of the watch is the signal that the scans were fetched, so rows, hints and texts are
  // read only after the wait above.
  ASSERT_EQ(dataView_->Data().rowCount(), kScans);
  ExpectTheLevels(kScans);

  // The whole list is compared, so an extra hint or a different order fails as well.
  EXPECT_EQ(hints_, (std::vector<ViewHint>{HINT_ARM, HINT_ACQ_COMPLETED, HINT_STATUS_READY}));
  EXPECT_FALSE(scanListView_->Armed());
  EXPECT_EQ(frame_.paneTexts,
            (std::vector<std::string>{"Acquisition Armed!", "Acquisition Completed", "Ready"}));
  EXPECT_EQ(frame_.tiled, 1);
  EXPECT_EQ(frame_.maximised, std::vector<QWidget*>{dataView_.get()});
  // The final status, then "Ready" with the count 0 once the scans are in the list.
  ASSERT_GE(frame_.statusTexts.size(), 2u);
  // "Ready" is the last entry, which puts the run's own final status one before it. The size is
  // unsigned and size() - 2 would wrap on a shorter list, hence the assertion before it.
  EXPECT_EQ(frame_.statusTexts[frame_.statusTexts.size() - 2], "Acquisition Completed");
  EXPECT_EQ(frame_.scanCountTexts[frame_.scanCountTexts.size() - 2], "Scan: " + std::to_string(kScans));
  EXPECT_EQ(frame_.statusTexts.back(), "Ready");
  EXPECT_EQ(frame_.scanCountTexts.back(), "Scan: 0");
  EXPECT_EQ(frame_.progressPositions.back(), 0);

  // At this height the 50 rows do not all fit, which the scrolling checks further down depend on.
  dataView_->resize(330, 260);
  dataView_->show();
  EXPECT_TRUE(test_support::SaveScreenshot(*dataView_, Artifact("data_view.png")));
  test_support::ExpectTextFits(*dataView_, QStringLiteral("data_view.png"));

  // Find Trigger: the first scan after the start, here the first row.
  dataView_->scrollToBottom();
  // The list was scrolled to its end first, so row 0 at the top can only come from the command.
  dataView_->OnCommand(ID_DATA_FIND_TRIGGER);
  EXPECT_EQ(dataView_->rowAt(0), 0);

  // The keys' menu for a current row scrolled out of view: the row comes
  // into view first and the menu opens below it, inside the rows.
  dataView_->setCurrentIndex(dataView_->Data().index(2, 0));
  // Scrolling comes after the choice of the current row, because setting the current index may
  // itself bring that row into view.
  dataView_->scrollToBottom();
  // A bottom edge below 0 lies above the viewport. Without this precondition the menu check would
  // pass even if the view never scrolled.
  ASSERT_LT(dataView_->visualRect(dataView_->currentIndex()).bottom(), 0);
  // What the window system sends for the Menu key.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QCoreApplication::sendEvent(dataView_.get(), &menuKey);
  ASSERT_EQ(services_.popupMenu->tracked.size(), 1u);
  // The menu's position is in screen coordinates, so the viewport's rectangle is mapped to them
  // before the two are compared.
  const QRect rows(dataView_->viewport()->mapToGlobal(QPoint(0, 0)), dataView_->viewport()->size());
  EXPECT_TRUE(rows.contains(services_.popupMenu->tracked[0].screenPosition))
      << "the menu opened at " << services_.popupMenu->tracked[0].screenPosition.y() << ", the rows span "
      << rows.top() << " to " << rows.bottom();
  EXPECT_EQ(services_.popupMenu->tracked[0].screenPosition, ui::KeyboardMenuPosition(*dataView_));
  // Emptied so that the next menu is again the single entry at index 0.
  services_.popupMenu->tracked.clear();

  // The test's popup menu answers with this command, so one call both records the items offered
  // and carries out Clear List.
  services_.popupMenu->command = ID_DATA_CLEAR_LIST;
  dataView_->ShowContextMenu(QPoint(3, 3));
  ASSERT_EQ(services_.popupMenu->tracked.size(), 1u);
  const auto& items = services_.popupMenu->tracked[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Clear List");
  EXPECT_EQ(items[1].text, "Find Trigger");
  EXPECT_EQ(dataView_->Data().rowCount(), 0);
  EXPECT_EQ(frame_.progressRanges.back(), (std::pair<LONG, LONG>{0, 0}));
  EXPECT_EQ(frame_.statusTexts.back(), " ");
  EXPECT_EQ(frame_.scanCountTexts.back(), "Scan: 0");
}

TEST_F(DataViewTest, TheWatchFollowsItsRunWhenAnotherAcquisitionBecomesCurrent) {
  CComPtr<IAcq> other;
  ASSERT_EQ(system_->Add(&other), S_OK);
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  // The first run must still be going here, otherwise switching acquisitions would test nothing.
  ASSERT_TRUE(dataView_->Watching());
  // The user picks the other acquisition while the first one runs.
  doc_.SetAcquisition(other);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView_->Watching(); }));
  // The watch has ended by now, so the run was followed to its end while the other acquisition was
  // the current one.
  doc_.SetAcquisition(acq_);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_EQ(dataView_->Data().rowCount(), kScans) << "the first run's scans are fetched";
  ExpectTheLevels(kScans);
  EXPECT_EQ(frame_.statusTexts[frame_.statusTexts.size() - 2], "Acquisition Completed");
}

// A second acquisition armed while the first waits for its start: both
// runs keep their watch, and each one's scans reach the list under the
// columns of its own scan list when it ends.
TEST_F(DataViewTest, EveryArmedRunKeepsItsWatchUntilItsScansAreFetched) {
  // The manual start keeps the first run open for as long as it takes to build and run the second.
  SelectManualStart();
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return StatusShown("Waiting for Start"); }));

  // The second acquisition: a board of its own kind, run in simulation.
  CComPtr<IAcq> other;
  ASSERT_EQ(system_->Add(&other), S_OK);
  CComPtr<IConfig> otherConfig;
  ASSERT_EQ(other->get_Config(&otherConfig), S_OK);
  ASSERT_EQ(otherConfig->put_SimulatedMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  // 7 scans against the first run's 50: the row count alone tells whose scans the list holds.
  ASSERT_EQ(otherConfig->put_ScanCount(7), S_OK) << TakeErrorText();
  CComPtr<IDevices> otherDevices;
  ASSERT_EQ(other->get_Devices(&otherDevices), S_OK);
  CComPtr<IDevice> otherBoard;
  ASSERT_EQ(otherDevices->Add(dtOstrane2000, com::MissingArgument(), &otherBoard), S_OK) << TakeErrorText();
  CComPtr<IAnalogInputs> otherInputs;
  ASSERT_EQ(otherBoard->get_AnalogInputs(&otherInputs), S_OK);
  for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1}) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(otherInputs->Add(aitDirect, base, com::MissingArgument(), &input), S_OK) << TakeErrorText();
  }
  ASSERT_EQ(otherBoard->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IScanList> otherList;
  ASSERT_EQ(otherConfig->get_ScanList(&otherList), S_OK);
  LONG otherEntries = 0;
  ASSERT_EQ(otherList->get_Count(&otherEntries), S_OK);
  ASSERT_GT(otherEntries, 0);
  // The entry count is read back from the scan list and must differ from the first run's three, or
  // the column count could not tell the two lists apart.
  ASSERT_NE(otherEntries, static_cast<LONG>(kVolts.size()));
  doc_.SetAcquisition(other);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  // Waits for the rows and not for Watching(), which stays true as long as the first run waits for
  // its start.
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return dataView_->Data().rowCount() == 7; }));
  // One column more than the entries, for the row number.
  EXPECT_EQ(dataView_->Data().columnCount(), otherEntries + 1);
  EXPECT_TRUE(dataView_->Watching()) << "the first run still waits for its start";

  // The first acquisition is made current again so that the manual start is given to the run that
  // waits for it.
  doc_.SetAcquisition(acq_);
  scanListView_->OnUpdate(HINT_SCANLIST_CHANGED);
  scanListView_->OnCommand(ID_MANUAL_START);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView_->Watching(); }));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  // The list last showed the second run's columns, so these headers prove that they were rebuilt
  // for the first.
  EXPECT_EQ(Headers(), (std::vector<std::string>{"#", "Supply", "Bridge", "Pressure"}));
  ASSERT_EQ(dataView_->Data().rowCount(), kScans) << "the first run's scans reach the list";
  ExpectTheLevels(kScans);
}

TEST_F(DataViewTest, AManualStartWaitsForTheManualStartCommand) {
  SelectManualStart();
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return StatusShown("Waiting for Start"); }));
  EXPECT_TRUE(dataView_->Watching());
  EXPECT_EQ(dataView_->Data().rowCount(), 0);

  scanListView_->OnCommand(ID_MANUAL_START);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView_->Watching(); }));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_EQ(dataView_->Data().rowCount(), kScans);
  ExpectTheLevels(kScans);
  // Compared with a run that starts by itself, only HINT_MANUAL_START is added, between the arming
  // and the completion.
  EXPECT_EQ(hints_, (std::vector<ViewHint>{HINT_ARM, HINT_MANUAL_START, HINT_ACQ_COMPLETED, HINT_STATUS_READY}));
}

TEST_F(DataViewTest, ADisarmBeforeTheStartEndsAsUserAbortWithoutData) {
  SelectManualStart();
  scanListView_->OnCommand(ID_ARM_START_CONDITION);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return StatusShown("Waiting for Start"); }));

  scanListView_->OnCommand(ID_DISARM_START_CONDITION);
  EXPECT_EQ(frame_.paneTexts.back(), "Acquisition Disarmed!");
  EXPECT_FALSE(scanListView_->Armed());
  // The pane text and the armed state change with the command itself; the final status is read
  // only once the watch has ended.
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView_->Watching(); }));

  EXPECT_EQ(frame_.statusTexts.back(), "User Abort");
  EXPECT_EQ(frame_.scanCountTexts.back(), "Scan: 0");
  // Neither HINT_ACQ_COMPLETED nor HINT_STATUS_READY follows, unlike after a run that completes.
  EXPECT_EQ(hints_, (std::vector<ViewHint>{HINT_ARM, HINT_DISARM}));
  EXPECT_EQ(dataView_->Data().rowCount(), 0);
  EXPECT_FALSE(dataView_->Data().HoldsData());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
}

TEST_F(DataViewTest, ArmingAnActiveAcquisitionRebuildsTheColumnsWithoutArmingAgain) {
  SelectManualStart();
  // Armed directly on the object and not through the view, so the hint below meets an acquisition
  // that is already active.
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  dataView_->OnUpdate(HINT_ARM);
  // Clear List writes " " as a status text, so an empty history shows that it did not run.
  EXPECT_TRUE(frame_.statusTexts.empty()) << "no Clear List";
  EXPECT_EQ(Headers(), (std::vector<std::string>{"#", "Supply", "Bridge", "Pressure"}));
  EXPECT_TRUE(dataView_->Watching());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  dataView_->OnUpdate(HINT_MANUAL_STOP);  // the selected stop is not the manual one: the model refuses
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
}

TEST_F(DataViewTest, StatusHintsWriteTheMessagePane) {
  const std::pair<long, const char*> cases[] = {{HINT_STATUS_READY, "Ready"}, {13, "Wait"},
                                                {HINT_AUTORANGING, "Auto-Ranging..."}};
  for (const auto& [hint, text] : cases) {
    dataView_->OnUpdate(hint);
    EXPECT_EQ(frame_.paneTexts.back(), text);
  }
  const std::size_t written = frame_.paneTexts.size();
  // The number of texts is compared, since a hint that wrote the last text once more would go
  // unnoticed if only the text were checked.
  for (long ignored : {0L, 1L, 7L, 8L, 9L}) dataView_->OnUpdate(ignored);
  EXPECT_EQ(frame_.paneTexts.size(), written);
}

}  // namespace
}  // namespace views_test
