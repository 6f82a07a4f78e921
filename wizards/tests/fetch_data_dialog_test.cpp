// The generated fetch-data program, as far as it runs without an
// acquisition: its dialog, its helper module and its failure boxes.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <com/apartment.h>
#include <com/error_info.h>
#include <com/message_queue.h>
#include <com/report_error.h>

#include "FetchDataDlg.h"
#include "resource.h"
#include "sample_dialog_support.h"
#include "testing/temp_registry.h"
#include "testing/text_fits.h"

namespace {

using sample_test::Pixels;

// Constructs the dialog without OnInitDialog, so no object model is needed. It checks the
// template's geometry, the initial enabled states and the generated names.
TEST(FetchDataDialog, TemplateCaptionSizeAndControls) {
  test_support::OffscreenApp();
  CFetchDatatemplateDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Quendo Example");
  // That is about 1.75 pixels per unit across and 1.625 down: 442 x 1.75 = 773.5, rounded to 774,
  // and 261 x 1.625 = 424.1, rounded to 424.
  EXPECT_EQ(dlg.size(), QSize(774, 424));  // 442 x 261 dialog units
  sample_test::ExpectButtons(dlg, {
      {"IDCANCEL", "Cancel", Pixels(385, 233, 41, 14), true},
      {"IDC_SELECT", "Select This Device", Pixels(357, 42, 68, 14), true},
      {"IDC_SETUP", "Setup Acquisition", Pixels(335, 154, 90, 14), false},
      {"IDC_ARM", "Arm Acquisition", Pixels(335, 173, 90, 14), false},
      {"IDC_START", "Start Acquisition", Pixels(335, 191, 90, 14), false},
      {"IDC_FETCHDATA", "Get Acquisition Data", Pixels(335, 209, 90, 14), false},
  });
  ASSERT_NE(dlg.findChild<QTableWidget*>("IDC_LIST"), nullptr);
  EXPECT_EQ(dlg.findChild<QTableWidget*>("IDC_LIST")->geometry(), Pixels(7, 7, 317, 248));
  EXPECT_NE(dlg.findChild<QComboBox*>("IDC_DEVICES"), nullptr);
  // Both texts come from the member defaults, 100 scans and 100.0f Hz, which the constructor
  // writes into the fields.
  EXPECT_EQ(dlg.findChild<QLineEdit*>("IDC_SCANS")->text(), "100");
  EXPECT_EQ(dlg.findChild<QLineEdit*>("IDC_RATE")->text(), "100");
  // The template's name placeholders must have been replaced by "FetchData" in the string table
  // and the version block.
  EXPECT_STREQ(LoadResourceString(IDS_ABOUTBOX), "&About FetchData...");
  EXPECT_STREQ(kVersionInfo.productName, "FetchData Application");
}

// The empty registry makes creating the system fail with REGDB_E_CLASSNOTREG. The Scan column must
// exist all the same, and exactly one box may appear, carrying the text for that code.
TEST(FetchDataDialog, WithoutTheModelInitialisationShowsTheStopBox) {
  test_support::OffscreenApp();
  test_support::TempRegistry registry;  // holds no class registration
  sample_test::Recorder recorder;
  CFetchDatatemplateDlg dlg;
  dlg.OnInitDialog();
  auto* list = dlg.findChild<QTableWidget*>("IDC_LIST");
  ASSERT_EQ(list->columnCount(), 1);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Scan");
  EXPECT_EQ(list->columnWidth(0), 40);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].caption, "Quendo error");
  EXPECT_EQ(recorder.boxes[0].icon, QvnBoxIcon::Stop);
  EXPECT_EQ(recorder.boxes[0].text, com::ComError::ErrorMessage(REGDB_E_CLASSNOTREG));
}

TEST(FetchDataDialog, ScreenshotIsSavedInTheBuildTree) {
  test_support::OffscreenApp();
  CFetchDatatemplateDlg dlg;
  dlg.show();
  const QString path = QStringLiteral(QVN_SCREENSHOT_DIR "/fetch_data_dialog.png");
  // A picture left by an earlier run would otherwise satisfy the checks even if nothing was saved
  // now.
  QFile::remove(path);
  ASSERT_TRUE(test_support::SaveScreenshot(dlg, path));
  test_support::ExpectTextFits(dlg, path);
  EXPECT_EQ(QImage(path).size(), QSize(774, 424));
}

// The ComError is built before the error object is reported, so the first text has to come from
// the object pending at the time of the dump. The first dump consumes it, and the second falls
// back to the message for the code.
TEST(QvnHelpers, DumpQuendoErrorShowsAPendingErrorObjectWithTheExclamationIcon) {
  test_support::OffscreenApp();
  sample_test::Recorder recorder;
  const com::ComError error(E_FAIL);
  com::ReportError(E_FAIL, CLSID_NULL, IID_NULL, "Collection index cannot be larger than current size of 8.");
  dump_quendo_error(error);
  dump_quendo_error(com::ComError(E_FAIL));  // the error object was cleared: the stop box
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].text, "Collection index cannot be larger than current size of 8.");
  EXPECT_EQ(recorder.boxes[0].caption, "Quendo error");
  EXPECT_EQ(recorder.boxes[0].icon, QvnBoxIcon::Exclamation);
  EXPECT_EQ(recorder.boxes[1].icon, QvnBoxIcon::Stop);
  EXPECT_EQ(recorder.boxes[1].text, com::ComError::ErrorMessage(E_FAIL));
}

// The macros take the text from the reported error object but keep the Stop icon, unlike
// dump_quendo_error, which shows a pending object with the exclamation icon.
TEST(QvnHelpers, QvnCatchShowsTheErrorTextOfTheFailingObject) {
  test_support::OffscreenApp();
  sample_test::Recorder recorder;
  qvnTRY
  com::ThrowIfFailed(com::ReportError(E_INVALIDARG, CLSID_NULL, IID_NULL, "Scan rate out of range."));
  ADD_FAILURE() << "not reached";
  qvnCATCH
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Scan rate out of range.");
  EXPECT_EQ(recorder.boxes[0].icon, QvnBoxIcon::Stop);
}

// An exception that is not a COM error must not escape the macros either, since they wrap handlers
// called from Qt's event loop. Its what() text goes into the box.
TEST(QvnHelpers, QvnCatchKeepsOtherFailuresInsideTheHandler) {
  test_support::OffscreenApp();
  sample_test::Recorder recorder;
  qvnTRY
  throw std::runtime_error("out of memory for the list");
  qvnCATCH
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "out of memory for the list");
  EXPECT_EQ(recorder.boxes[0].icon, QvnBoxIcon::Stop);
}

// Each DoEvents call takes one message. The first drops WM_KICKIDLE but still returns true, the
// second dispatches WM_USER + 1, and the third meets the quit message and returns false.
TEST(QvnHelpers, DoEventsSkipsKickIdleDispatchesOthersAndEndsOnQuit) {
  test_support::OffscreenApp();
  std::vector<UINT> dispatched;
  // The handler holds a reference to the local vector, so the previous handler has to be put back
  // before the test returns.
  auto previous = com::SetThreadMessageHandler([&](const MSG& msg) -> LRESULT {
    dispatched.push_back(msg.message);
    return 0;
  });
  MSG ask;
  // PostThreadMessage fails for a thread that has no message queue yet, so this has to come before
  // the posts.
  PeekMessage(&ask, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its queue
  const DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessage(self, WM_KICKIDLE, 0, 0));
  ASSERT_TRUE(PostThreadMessage(self, WM_USER + 1, 0, 0));
  EXPECT_TRUE(DoEvents());
  EXPECT_TRUE(DoEvents());
  PostQuitMessage(0);
  EXPECT_FALSE(DoEvents());
  com::SetThreadMessageHandler(previous);
  EXPECT_EQ(dispatched, std::vector<UINT>{WM_USER + 1});
}

}  // namespace
