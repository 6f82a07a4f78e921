// The configuration, Signal and Input Style pages on the real model.
#include <QLabel>

#include <cstdio>

#include "sheet_fixture.h"
#include "sheets/config_page.h"
#include "sheets/input_style_page.h"
#include "sheets/sheet_strings.h"
#include "sheets/signal_page.h"

namespace sheets_test {
namespace {

class SettingsPagesTest : public SheetTest {
 protected:
  CComPtr<IConfig> Config() {
    CComPtr<IConfig> config;
    EXPECT_EQ(acq_->get_Config(&config), S_OK);
    return config;
  }
  // Shows a one-page sheet and lets `script` act on it; answers the sheet's result.
  int RunPage(ui::PropertyPage& page, std::function<void(ui::PropertySheet&)> script) {
    ui::PropertySheet sheet("Sheet");
    sheet.AddPage(page);
    int answer = 0;
    WithSheet(std::move(script), [&] { answer = sheet.DoModal(); });
    return answer;
  }
};

QLabel* LabelWithText(ui::PropertySheet& sheet, const std::string& prefix) {
  for (QLabel* label : sheet.GetPage(0)->findChildren<QLabel*>()) {
    if (label->text().toStdString().rfind(prefix, 0) == 0) return label;
  }
  return nullptr;
}

TEST_F(SettingsPagesTest, ConfigPageShowsTheRateIntervalAndReportsARefusedPreStartCount) {
  ASSERT_EQ(Config()->put_ScanRate(1000.0f), S_OK);
  CComPtr<IStops> stops;
  ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
  CComPtr<IStop> manual;
  ASSERT_EQ(stops->get_Item(1, &manual), S_OK);
  ASSERT_EQ(manual->UseAsAcqStop(), S_OK);

  sheets::ConfigPage page;
  page.SetPrompt(sheets::kNewValuePrompt);
  page.SetConfig(Config());
  float minimum = 0, maximum = 0;
  ASSERT_EQ(Config()->get_MinScanRate(&minimum), S_OK);
  ASSERT_EQ(Config()->get_MaxScanRate(&maximum), S_OK);
  bool stillOpen = false;
  RunPage(page, [&](ui::PropertySheet& sheet) {
    QLabel* interval = LabelWithText(sheet, " ");
    ASSERT_NE(interval, nullptr);
    char expected[96];
    std::snprintf(expected, sizeof expected, "%8.4f and  %8.4fHz", static_cast<double>(minimum),
                  static_cast<double>(maximum));
    EXPECT_EQ(interval->text().toStdString(), expected);
    const auto edits = sheet.GetPage(0)->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0]->text().toStdString(), "1000");
    edits[1]->setText("10");
    emit edits[1]->textEdited("10");
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/config_sheet.png"));
    sheet.PressButton(Button::Ok);
    stillOpen = sheet.isVisible();
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
  EXPECT_EQ(services_.messageBox->shown[0].text,
            "To collect pre-start scans, the current stop condition must be ScanCount.");
  LONG preStart = -1;
  ASSERT_EQ(Config()->get_PreStartScanCount(&preStart), S_OK);
  EXPECT_EQ(preStart, 0);
}

TEST_F(SettingsPagesTest, SignalPageReadsAndWritesThePxm7Edge) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm7, dbcVyxChannel6);
  const CComPtr<IPxm7Channel> pxm7 = channel.As<IPxm7Channel>();
  ASSERT_EQ(pxm7->put_RisingEdge(VARIANT_TRUE), S_OK);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet).back(), "Signal");
    ASSERT_TRUE(sheet.SetActivePage(5));
    const auto lists = sheet.GetPage(5)->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0]->currentText().toStdString(), "Rising");
    lists[0]->setCurrentIndex(0);
    emit lists[0]->activated(0);
    sheet.PressButton(Button::Ok);
  });
  VARIANT_BOOL rising = VARIANT_TRUE;
  ASSERT_EQ(pxm7->get_RisingEdge(&rising), S_OK);
  EXPECT_EQ(rising, VARIANT_FALSE);
}

TEST_F(SettingsPagesTest, InputStylePageHoldsTheChoiceForItsSheet) {
  sheets::InputStylePage unseen;
  unseen.SetSelection(TRUE);
  EXPECT_NE(unseen.GetSelection(), 0);

  sheets::InputStylePage page;
  page.SetType(0x8);  // a device type without a topic of its own
  page.SetSelection(TRUE);
  RunPage(page, [](ui::PropertySheet& sheet) {
    for (QRadioButton* button : sheet.GetPage(0)->findChildren<QRadioButton*>()) {
      if (button->text() == "Single Ended Inputs") button->click();
    }
    sheet.PressButton(Button::Help);
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(page.GetSelection(), 0);
  ASSERT_EQ(services_.helpLauncher->topics.size(), 1u);
  EXPECT_EQ(services_.helpLauncher->topics[0], "/Reference/Objects/Specific_Devices/Pelmora100.htm");
}

}  // namespace
}  // namespace sheets_test
