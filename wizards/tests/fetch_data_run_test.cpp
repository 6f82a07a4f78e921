// The generated fetch-data program run on the default simulated machine,
// driven through its buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include "FetchDataDlg.h"
#include "sample_dialog_support.h"
#include "sample_machine.h"
#include "testing/text_fits.h"

namespace {

using sample_test::Click;

class FetchDataRun : public sample_test::SampleMachine {
 protected:
  // The dialog initialised with the Pelmora/2000 unit chosen and selected.
  void Open(CFetchDatatemplateDlg& dlg) {
    dlg.OnInitDialog();
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
    ASSERT_NO_FATAL_FAILURE(sample_test::ChooseDevice(dlg, "Unit1"));
    Click(dlg, "IDC_SELECT");
  }
  // Setup, Arm and Start at `rate` scans a second.
  void StartAcquisition(CFetchDatatemplateDlg& dlg, const char* rate = "100", const char* scans = "100") {
    dlg.findChild<QLineEdit*>("IDC_RATE")->setText(rate);
    dlg.findChild<QLineEdit*>("IDC_SCANS")->setText(scans);
    for (const char* step : {"IDC_SETUP", "IDC_ARM", "IDC_START"}) Click(dlg, step);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : recorder_.boxes) texts.push_back(box.text);
    return texts;
  }

  QApplication& app_ = test_support::OffscreenApp();
  sample_test::Recorder recorder_;
};

// The value a channel at raw level `code` (two's complement) reads on the -10..10 V range.
QString Volts(std::int16_t code) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.5f", static_cast<double>(static_cast<float>(code) * 10.0f / 32767));
  return text;
}

TEST_F(FetchDataRun, ListsEveryScanOfEightChannelsAndSetsUpAgainFromChannelZero) {
  CFetchDatatemplateDlg dlg;
  ASSERT_NO_FATAL_FAILURE(Open(dlg));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(StartAcquisition(dlg));
    Click(dlg, "IDC_FETCHDATA");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    auto* list = dlg.findChild<QTableWidget*>("IDC_LIST");
    ASSERT_EQ(list->rowCount(), 100);
    ASSERT_EQ(list->columnCount(), 9);
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(list->horizontalHeaderItem(c + 1)->text(), QString("Channel 0%1").arg(c));
    }
    // Element 26 of the scan-major array: scan 3, channel 2.
    ASSERT_NE(list->item(3, 3), nullptr);
    EXPECT_EQ(list->item(3, 3)->text(), Volts(Unit().inputSignal(2).level));
    EXPECT_EQ(list->item(3, 0)->text(), "    3");
    for (int row = 0; row < 100; ++row) {
      for (int c = 0; c < 8; ++c) {
        ASSERT_NE(list->item(row, c + 1), nullptr);
        EXPECT_EQ(list->item(row, c + 1)->text().toStdString(), Volts(Unit().inputSignal(c).level).toStdString()) << row << " " << c;
      }
    }
    EXPECT_TRUE(dlg.findChild<QPushButton*>("IDC_SETUP")->isEnabled());
  }
}

TEST_F(FetchDataRun, ScreenshotAfterARunIsSavedInTheBuildTree) {
  CFetchDatatemplateDlg dlg;
  dlg.show();
  ASSERT_NO_FATAL_FAILURE(Open(dlg));
  ASSERT_NO_FATAL_FAILURE(StartAcquisition(dlg));
  Click(dlg, "IDC_FETCHDATA");
  ASSERT_EQ(dlg.findChild<QTableWidget*>("IDC_LIST")->rowCount(), 100);
  // QVN_SCREENSHOT names another file (the run under Xvfb keeps its own).
  const QString path = qEnvironmentVariableIsEmpty("QVN_SCREENSHOT") ? QStringLiteral(QVN_SCREENSHOT_DIR "/fetch_data_run.png")
                                                                    : qEnvironmentVariable("QVN_SCREENSHOT");
  QFile::remove(path);
  ASSERT_TRUE(test_support::SaveScreenshot(dlg, path));
  test_support::ExpectTextFits(dlg, path);
  EXPECT_EQ(QImage(path).size(), QSize(774, 424));
}

// "Get Acquisition Data" after `during` ran inside its wait, which a guard
// ends after five seconds by closing the dialog.
void FetchWhile(CFetchDatatemplateDlg& dlg, const std::function<void()>& during) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { static_cast<QDialog&>(dlg).reject(); });
  guard.start(5000);
  QTimer::singleShot(0, &dlg, during);
  Click(dlg, "IDC_FETCHDATA");
}

TEST_F(FetchDataRun, AnAcquisitionThatOverrunsDuringTheWaitEndsItWithTheAbortedBox) {
  CFetchDatatemplateDlg dlg;
  ASSERT_NO_FATAL_FAILURE(Open(dlg));
  ASSERT_NO_FATAL_FAILURE(StartAcquisition(dlg, "100", "100000"));
  bool waiting = false;
  FetchWhile(dlg, [&] {
    waiting = dlg.IsWaiting();
    Unit().setFault(sim::Pelmora2000Fault::FifoOverrun, true);
  });
  EXPECT_TRUE(waiting);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Acquisition aborted!"});
  EXPECT_FALSE(dlg.IsWaiting());
  EXPECT_EQ(dlg.findChild<QTableWidget*>("IDC_LIST")->rowCount(), 0);
  EXPECT_FALSE(dlg.findChild<QPushButton*>("IDC_FETCHDATA")->isEnabled());
  EXPECT_FALSE(dlg.findChild<QPushButton*>("IDC_SETUP")->isEnabled());
}

// Closing the program ends the wait at once, long before the run would end.
TEST_F(FetchDataRun, ClosingTheDialogDuringTheWaitEndsItAtOnce) {
  CFetchDatatemplateDlg dlg;
  dlg.show();
  ASSERT_NO_FATAL_FAILURE(Open(dlg));
  ASSERT_NO_FATAL_FAILURE(StartAcquisition(dlg, "100", "300"));  // three seconds
  bool waiting = false;
  FetchWhile(dlg, [&] {
    waiting = dlg.IsWaiting();
    Click(dlg, "IDCANCEL");
  });
  EXPECT_TRUE(waiting);
  EXPECT_LT(Unit().scansAcquired(), 300u) << "the wait lasted until the run ended";
  EXPECT_FALSE(dlg.IsWaiting());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(dlg.findChild<QTableWidget*>("IDC_LIST")->rowCount(), 0);
  // The run ends on its own and the driver lets go of the unit (its link
  // falls asleep) before the program's end lets go of the acquisition.
  EXPECT_TRUE(test_support::WaitUntilServed(
      [] { return Unit().scansAcquired() >= 300 && Unit().link() == sim::Pelmora2000Link::Asleep; }, 8000));
}

}  // namespace
