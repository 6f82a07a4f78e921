// The input-channel property sheets on the real model of the default
// simulated machine: what the common pages show and write, the rows of the
// kinds, and the rules that keep a sheet from writing what it never read.
#include "sheet_fixture.h"
#include "sheets/channel_sheets.h"
#include "sheets/condition_page.h"
#include "testing/text_fits.h"

namespace sheets_test {
namespace {

class ChannelSheetTest : public SheetTest {};

TEST_F(ChannelSheetTest, DirectChannelSheetWritesTheChosenRangeAndTheNewName) {
  const CComPtr<IInputChannel> channel = AddInput(aitDirect, dbcVyxChannel0);
  const std::optional<std::string> renamed = RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Direct Channel Properties");
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Range", "Scaling", "Stops", "Starts", "Name"}));
    QGroupBox* mode = nullptr;
    for (QGroupBox* group : sheet.GetPage(0)->findChildren<QGroupBox*>()) {
      if (group->title() == "MODE") mode = group;
    }
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->isVisible());
    auto* ranges = ControlOn<QComboBox>(sheet, 0);
    ASSERT_GT(ranges->count(), 3);
    ranges->setCurrentIndex(2);
    emit ranges->activated(2);
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/channel_sheet_range.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("channel_sheet_range.png"));
    ASSERT_TRUE(sheet.SetActivePage(4));
    auto* name = ControlOn<QLineEdit>(sheet, 4);
    name->setText("Pump 1");
    emit name->textEdited("Pump 1");
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/channel_sheet_name.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("channel_sheet_name.png"));
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(renamed, "Pump 1");
  EXPECT_EQ(NameOf(channel), "Pump 1");
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> third, selected;
  ASSERT_EQ(ranges->get_Item(3, &third), S_OK);
  ASSERT_EQ(channel->get_SelectedRange(&selected), S_OK);
  EXPECT_TRUE(selected.IsEqualObject(third.Get()));
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// Apply writes at once; Cancel afterwards keeps it, and the tree shows it.
// A sheet cancelled with nothing written leaves the tree's text alone.
TEST_F(ChannelSheetTest, ApplyThenCancelKeepsTheNameAndTheTreeShowsIt) {
  const CComPtr<IInputChannel> channel = AddInput(aitDirect, dbcVyxChannel1);
  const std::optional<std::string> renamed = RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(4));
    auto* name = ControlOn<QLineEdit>(sheet, 4);
    name->setText("Rig B inlet");
    emit name->textEdited("Rig B inlet");
    sheet.PressButton(Button::Apply);
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_EQ(renamed, "Rig B inlet");
  EXPECT_EQ(NameOf(channel), "Rig B inlet");
  const std::optional<std::string> untouched = RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(4));
    ControlOn<QLineEdit>(sheet, 4)->setText("typed, never applied");
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_EQ(untouched, std::nullopt);
  EXPECT_EQ(NameOf(channel), "Rig B inlet");
}

// A range picked on the Range page survives a visit to another page.
TEST_F(ChannelSheetTest, APendingRangeChoiceSurvivesATabSwitch) {
  const CComPtr<IInputChannel> channel = AddInput(aitDirect, dbcVyxChannel2);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    auto* ranges = ControlOn<QComboBox>(sheet, 0);
    ranges->setCurrentIndex(1);
    emit ranges->activated(1);
    ASSERT_TRUE(sheet.SetActivePage(1));
    ASSERT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(ranges->currentIndex(), 1);
    sheet.PressButton(Button::Ok);
  });
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> second, selected;
  ASSERT_EQ(ranges->get_Item(2, &second), S_OK);
  ASSERT_EQ(channel->get_SelectedRange(&selected), S_OK);
  EXPECT_TRUE(selected.IsEqualObject(second.Get()));
}

// The Pxm8's page shows the attenuation jumper instead of a range list and writes only it.
TEST_F(ChannelSheetTest, Pxm8SheetWritesTheAttenuationJumper) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm8, dbcVyxChannel3, 2);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Pxm8 Properties");
    EXPECT_FALSE(ControlOn<QComboBox>(sheet, 0)->isVisible());
    const auto radios = sheet.GetPage(0)->findChildren<QRadioButton*>();
    QRadioButton* fifty = nullptr;
    for (QRadioButton* radio : radios) {
      if (radio->text() == "50 Volt Range") fifty = radio;
    }
    ASSERT_NE(fifty, nullptr);
    EXPECT_TRUE(fifty->isVisible());
    fifty->click();
    sheet.PressButton(Button::Ok);
  });
  CComPtr<IPxm8Channel> pxm8 = channel.As<IPxm8Channel>();
  Pxm8AttenuationSetting setting = das10V;
  ASSERT_EQ(pxm8->get_AttenuationJumper(&setting), S_OK);
  EXPECT_EQ(setting, das50V);
}

// The acquisition's stops: its conditions in order, the current one chosen
// with its level; another one chosen and used becomes the acquisition's.
TEST_F(ChannelSheetTest, AcquisitionStopsPageMakesTheChosenStopTheAcquisitions) {
  sheets::StopsPage stops;
  stops.SetType(sheets::kAcquisition);
  stops.SetPromptText("Select Stop:");
  stops.SetAcquisition(acq_);
  ui::PropertySheet sheet("Acquisition Stops");
  sheet.AddPage(stops);
  services_.dialogRunner->script = [](QDialog& dialog) {
    auto& shown = dynamic_cast<ui::PropertySheet&>(dialog);
    auto* list = ControlOn<QComboBox>(shown, 0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0).toStdString(), "Manual");
    EXPECT_EQ(list->itemText(1).toStdString(), "Scan Count");
    EXPECT_EQ(list->currentIndex(), 1);
    const auto edits = shown.GetPage(0)->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits[0]->text().toStdString(), "100");
    EXPECT_FALSE(shown.GetButton(Button::Apply)->isEnabled()) << "nothing changed yet";
    list->setCurrentIndex(0);
    emit list->activated(0);
    EXPECT_TRUE(shown.GetButton(Button::Apply)->isEnabled());
    shown.PressButton(Button::Ok);
  };
  ASSERT_EQ(sheet.DoModal(), ui::IDOK);
  CComPtr<IConfig> config;
  ASSERT_EQ(acq_->get_Config(&config), S_OK);
  CComPtr<IStop> selected;
  ASSERT_EQ(config->get_SelectedStop(&selected), S_OK);
  StopType type = sptScanCount;
  ASSERT_EQ(selected->get_StopType(&type), S_OK);
  EXPECT_EQ(type, sptManual);
}

// A write the model refuses is shown, and the sheet stays open on its page
// instead of closing as if it had applied.
TEST_F(ChannelSheetTest, ARefusedWriteKeepsTheSheetOpen) {
  sheets::StopsPage stops;
  stops.SetType(sheets::kAcquisition);
  stops.SetAcquisition(acq_);
  ui::PropertySheet sheet("Acquisition Stops");
  sheet.AddPage(stops);
  bool stillOpen = false;
  services_.dialogRunner->script = [&stillOpen](QDialog& dialog) {
    auto& shown = dynamic_cast<ui::PropertySheet&>(dialog);
    QLineEdit* level = shown.GetPage(0)->findChildren<QLineEdit*>()[0];
    level->setText("-5");
    emit level->textEdited("-5");
    shown.PressButton(Button::Ok);
    stillOpen = shown.isVisible();
  };
  EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
}

// The direct inputs of the Tqm units measure on the ten-volt converter of
// the /2000 family: their page opens on a chosen range without a box.
TEST_F(ChannelSheetTest, ATqmUnitsDirectChannelOpensOnItsRange) {
  for (const DeviceType type : {dtTqm41, dtTqm40}) {
    SCOPED_TRACE(type);
    CComPtr<IDevice> unit;
    ASSERT_EQ(devices_->Add(type, Missing(), &unit), S_OK);
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> direct;
    ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel1, Missing(), &direct), S_OK);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(direct->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
      auto* ranges = ControlOn<QComboBox>(sheet, 0);
      EXPECT_EQ(ranges->count(), 13);
      EXPECT_EQ(ranges->currentText().toStdString(), "-10.0 to 10.0V");
      sheet.PressButton(Button::Cancel);
    });
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  }
}

// Each row as the tables give it.
TEST(ChannelSheetRows, KindsKeepTheirCaptionAndRangeCode) {
  struct Case {
    AnalogInputType type;
    const char* caption;
    int rangeCode;
  };
  const Case cases[] = {
      {aitTqm10A, "Tqm10 Properties", 113}, {aitTqm10H, "Tqm10 Properties", 114},
      {aitPxm207, "Pxm207 Properties", 108}, {aitPxm90, "Pxm90 Properties", 216},
      {aitKthAnalogSE, "Kelthorn Channel", 19}, {aitKthAnalogDE, "Kelthorn Channel", 19},
      {aitPxm52, "Pxm52 Properties", 52},
  };
  for (const Case& c : cases) {
    const sheets::ChannelSheetRow* row = sheets::ChannelSheetOf(c.type);
    ASSERT_NE(row, nullptr) << c.caption;
    EXPECT_STREQ(row->caption, c.caption);
    EXPECT_EQ(row->rangeCode, c.rangeCode) << c.caption;
  }
  EXPECT_EQ(sheets::ChannelSheetOf(aitUnknown), nullptr);
}

}  // namespace
}  // namespace sheets_test
