// The generated peek-data program, as far as it runs without an
// acquisition: its dialog, its columns and its help command.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "PeekDataDlg.h"
#include "resource.h"
#include "sample_dialog_support.h"
#include "testing/temp_registry.h"

namespace {

using sample_test::Pixels;

TEST(PeekDataDialog, TemplateCaptionSizeAndControls) {
  // Qt needs its application object before the first widget is constructed.
  test_support::OffscreenApp();
  CQuendoPeekDataProjectDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Quendo Example");
  EXPECT_EQ(dlg.size(), QSize(774, 424));  // 442 x 261 dialog units
  sample_test::ExpectButtons(dlg, {
      {"IDCANCEL", "Exit", Pixels(385, 233, 41, 14), true},
      {"IDC_SELECT", "Select This Device", Pixels(357, 42, 68, 14), true},
      {"IDC_SETUP", "Setup Acquisition", Pixels(335, 172, 90, 14), false},
      {"IDC_START", "Enable Readings", Pixels(335, 191, 90, 14), false},
      {"IDC_STOP", "Disable Readings", Pixels(335, 209, 90, 14), false},
  });
  // Looked up as plain QWidget, so a control of any class with these names would be found. Unlike
  // the fetch-data dialog, this one has no scan count and no Arm step.
  EXPECT_EQ(dlg.findChild<QWidget*>("IDC_SCANS"), nullptr);
  EXPECT_EQ(dlg.findChild<QWidget*>("IDC_ARM"), nullptr);
  EXPECT_EQ(dlg.findChild<QLineEdit*>("IDC_RATE")->geometry(), Pixels(335, 111, 90, 12));
}

TEST(PeekDataDialog, InitialisationGivesTheTwoColumnsEvenWhenTheModelFails) {
  test_support::OffscreenApp();
  // With no class registered the system object cannot be created, which is the failure this test
  // needs. The registry has to be in place before OnInitDialog runs.
  test_support::TempRegistry registry;  // holds no class registration
  sample_test::Recorder recorder;
  CQuendoPeekDataProjectDlg dlg;
  dlg.OnInitDialog();
  auto* list = dlg.findChild<QTableWidget*>("IDC_LIST");
  // Fatal, because the header items read below would be null without their columns.
  ASSERT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Channel");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Reading");
  EXPECT_EQ(list->columnWidth(1), 100);
  // The mask drops the vertical flags, so only the horizontal alignment is compared.
  EXPECT_EQ(list->horizontalHeaderItem(1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  // Exactly one box: the failure is reported once and initialisation does not go on to raise
  // further errors.
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].caption, "Quendo error");
}

TEST(PeekDataDialog, HelpOpensTheModelsHelpFile) {
  test_support::OffscreenApp();
  sample_test::Recorder recorder;
  // Must be set before OnHelp, which builds the help file's path from it, and is unset straight
  // afterwards so that later tests in this process do not inherit it.
  qputenv("QUENDO_HELP_ROOT", "/opt/quendo");
  CQuendoPeekDataProjectDlg dlg;
  dlg.OnHelp();
  qunsetenv("QUENDO_HELP_ROOT");
  EXPECT_EQ(recorder.shellCalls, std::vector<std::string>{"hh.exe /opt/quendo/Help/Quendo.chm"});
}

}  // namespace
