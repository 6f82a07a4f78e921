// The generated peek-data program on the default simulated machine, driven
// through its buttons: setup, readings enabled and disabled, closing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "PeekDataDlg.h"
#include "sample_dialog_support.h"
#include "sample_machine.h"

namespace {

using sample_test::Click;

// The reading of a channel at raw level `code` (two's complement) on the -10..10 V range.
std::string Reading(std::uint16_t code) {
  char text[32];
  const float volts = static_cast<float>(static_cast<std::int16_t>(code)) * 10.0f / 32767;
  std::snprintf(text, sizeof text, "%4.6f", static_cast<double>(volts));
  return text;
}

class PeekDataRun : public sample_test::SampleMachine {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SampleMachine::SetUp());
    // Setup writes the acquisition's file into the current folder.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder());
  }
  void TearDown() override {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    SampleMachine::TearDown();
  }

  // The dialog with the Pelmora/2000 unit chosen from the installed devices
  // and set up.
  void OpenAndSetUp(CQuendoPeekDataProjectDlg& dlg) {
    dlg.OnInitDialog();
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
    ASSERT_NO_FATAL_FAILURE(sample_test::ChooseDevice(dlg, "Unit1"));
    Click(dlg, "IDC_SELECT");
    // At a thousand scans a second the driver hands over several blocks a
    // second (at the default hundred, the first comes after seconds).
    dlg.findChild<QLineEdit*>("IDC_RATE")->setText("1000");
    Click(dlg, "IDC_SETUP");
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
  }

  // The Reading column as it stands ("" for an empty cell).
  static std::vector<std::string> Readings(CQuendoPeekDataProjectDlg& dlg) {
    auto* list = dlg.findChild<QTableWidget*>("IDC_LIST");
    std::vector<std::string> shown;
    for (int row = 0; row < list->rowCount(); ++row) {
      const QTableWidgetItem* cell = list->item(row, 1);
      shown.push_back(cell ? cell->text().toStdString() : std::string());
    }
    return shown;
  }
  // What the eight channels read at their simulated levels now.
  static std::vector<std::string> Expected() {
    std::vector<std::string> expected;
    for (unsigned c = 0; c < 8; ++c) expected.push_back(Reading(Unit().inputSignal(c).level));
    return expected;
  }
  // Serves the GUI until the readings show the simulated levels (bounded).
  static void ExpectReadingsOfTheLevels(CQuendoPeekDataProjectDlg& dlg) {
    const std::vector<std::string> expected = Expected();
    EXPECT_TRUE(test_support::WaitUntilServed([&] { return Readings(dlg) == expected; }, 10000))
        << "shown: " << ::testing::PrintToString(Readings(dlg)) << "\nexpected: " << ::testing::PrintToString(expected);
  }
  // "Disable Readings", then the GUI's loop until the run has wound down:
  // the driver lets go of the unit (its link falls asleep).
  void DisableReadings(CQuendoPeekDataProjectDlg& dlg) {
    Click(dlg, "IDC_STOP");
    EXPECT_TRUE(test_support::WaitUntilServed([] { return Unit().link() == sim::Pelmora2000Link::Asleep; }, 10000));
  }
  static bool Enabled(CQuendoPeekDataProjectDlg& dlg, const char* name) {
    return dlg.findChild<QPushButton*>(name)->isEnabled();
  }

  QApplication& app_ = test_support::OffscreenApp();
  sample_test::Recorder recorder_;

 private:
  std::filesystem::path previous_;
};

TEST_F(PeekDataRun, SetupSavesTheAcquisitionInTheCurrentFolder) {
  CQuendoPeekDataProjectDlg dlg;
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(dlg));
  // The acquisition's name, as the model gives it, names the file.
  std::vector<std::filesystem::path> saved;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    if (entry.path().extension() == ".xml" && entry.path().filename() != "machine.xml") saved.push_back(entry.path());
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(saved[0]), 0u);
  EXPECT_TRUE(Enabled(dlg, "IDC_START"));
}

TEST_F(PeekDataRun, EnabledReadingsShowEachChannelsNewestValue) {
  CQuendoPeekDataProjectDlg dlg;
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(dlg));
  EXPECT_EQ(Readings(dlg), std::vector<std::string>(8));
  Click(dlg, "IDC_START");
  EXPECT_FALSE(Enabled(dlg, "IDC_START"));
  EXPECT_TRUE(Enabled(dlg, "IDC_STOP"));
  ExpectReadingsOfTheLevels(dlg);
  DisableReadings(dlg);
  EXPECT_TRUE(Enabled(dlg, "IDC_START"));
  EXPECT_FALSE(Enabled(dlg, "IDC_STOP"));
  EXPECT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
}

// Disabling disarms: the acquisition arms and starts again, and the new run's
// readings replace the old.
TEST_F(PeekDataRun, ReadingsCanBeEnabledAgainAfterDisabling) {
  CQuendoPeekDataProjectDlg dlg;
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(dlg));
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    for (unsigned c = 0; c < 8; ++c) {
      Unit().setInputSignal(c, {.level = static_cast<std::uint16_t>(0x1000 * (run + 1) + 0x0111 * c)});
    }
    Click(dlg, "IDC_START");
    ExpectReadingsOfTheLevels(dlg);
    DisableReadings(dlg);
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
  }
}

// The program's end lets go of a running acquisition: nothing is left
// busy (the fixture then stops the drivers and expects them to stop).
TEST_F(PeekDataRun, ClosingWhileReadingsAreEnabledLeavesNothingRunning) {
  {
    CQuendoPeekDataProjectDlg dlg;
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(dlg));
    Click(dlg, "IDC_START");
    ExpectReadingsOfTheLevels(dlg);
    Click(dlg, "IDCANCEL");
  }
  EXPECT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
}

}  // namespace
