// The configuration, Signal and Input Style pages on the real model.
#include <QCheckBox>
#include <QLabel>

#include <cstdio>

#include "sheet_fixture.h"
#include "sheets/config_page.h"
#include "sheets/device_choice_page.h"
#include "sheets/device_options_page.h"
#include "sheets/sheet_strings.h"
#include "sheets/signal_page.h"
#include "sheets/timer_page.h"
#include "testing/text_fits.h"

namespace sheets_test {
namespace {

// Tests that open property sheets on real model objects, work the controls from a script while the
// sheet is modal, and then read the model to see what OK wrote. A single page goes through
// RunPage; channel pages are reached inside a whole channel sheet, where the page under test has
// index 5. Values noted by a script are passed out through captured variables, because the sheet
// is gone once the run returns. Results read back from the model start out different from the
// expected value, so an unfilled one fails.
class SettingsPagesTest : public SheetTest {
 protected:
  CComPtr<IConfig> Config() {
    CComPtr<IConfig> config;
    EXPECT_EQ(acq_->get_Config(&config), S_OK);
    return config;
  }
  // Shows a one-page sheet and lets `script` act on it; answers the sheet's result.
  int RunPage(ui::PropertyPage& page, std::function<void(ui::PropertySheet&)> script) {
    // The sheet is local but the page belongs to the caller, so a test can still ask the page for
    // its state after the sheet has closed. The script has to be handed over before DoModal, which
    // does not return until the sheet ends.
    ui::PropertySheet sheet("Sheet");
    sheet.AddPage(page);
    int answer = 0;
    WithSheet(std::move(script), [&] { answer = sheet.DoModal(); });
    return answer;
  }
};

// Finds the first label on page 0 whose text starts with the prefix, or null. Calling rfind with
// position 0 tries the start of the text alone, so a match further in does not count.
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
  // With a manual stop selected, the model refuses a pre-start count, which is the refusal this
  // test needs.
  ASSERT_EQ(manual->UseAsAcqStop(), S_OK);

  sheets::ConfigPage page;
  page.SetPrompt(sheets::kNewValuePrompt);
  page.SetConfig(Config());
  float minimum = 0, maximum = 0;
  ASSERT_EQ(Config()->get_MinScanRate(&minimum), S_OK);
  ASSERT_EQ(Config()->get_MaxScanRate(&maximum), S_OK);
  bool stillOpen = false;
  RunPage(page, [&](ui::PropertySheet& sheet) {
    // The interval label is recognised by its leading blank. The format pads the minimum to eight
    // characters, so a rate such as 0.5 becomes two blanks and 0.5000. This works for minimum
    // rates below 100.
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
    // Qt emits textEdited for typing but not for setText, so the test sends the signal itself for
    // the page to notice the edit. The same goes for activated after setCurrentIndex in the tests
    // below.
    emit edits[1]->textEdited("10");
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/config_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("config_sheet.png"));
    sheet.PressButton(Button::Ok);
    // Noted inside the script, while the sheet still exists.
    stillOpen = sheet.isVisible();
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
  EXPECT_EQ(services_.messageBox->shown[0].text,
            "To collect pre-start scans, the current stop condition must be ScanCount.");
  LONG preStart = -1;
  ASSERT_EQ(Config()->get_PreStartScanCount(&preStart), S_OK);
  // The typed 10 was not stored, and the -1 above shows that this zero came from the model.
  EXPECT_EQ(preStart, 0);
}

// Sets the rising edge in the model, checks that the page shows it, then picks the other entry and
// expects OK to write the falling edge.
TEST_F(SettingsPagesTest, SignalPageReadsAndWritesThePxm7Edge) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm7, dbcVyxChannel6);
  const CComPtr<IPxm7Channel> pxm7 = channel.As<IPxm7Channel>();
  ASSERT_EQ(pxm7->put_RisingEdge(VARIANT_TRUE), S_OK);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet).back(), "Signal");
    // Signal is the last tab of this channel's sheet and has index 5.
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

TEST_F(SettingsPagesTest, DeviceChoicePagesHoldTheChoiceForTheirSheet) {
  // This page is not put into a sheet at all, so the choice must be kept without any controls to
  // hold it.
  const auto unseen = sheets::DeviceChoicePage::InputPolarity();
  unseen->SetSelection(TRUE);
  EXPECT_NE(unseen->GetSelection(), 0);

  const auto style = sheets::DeviceChoicePage::InputStyle();
  sheets::DeviceChoicePage& page = *style;
  page.SetType(0x8);  // a device type without a topic of its own
  page.SetSelection(TRUE);
  RunPage(page, [](ui::PropertySheet& sheet) {
    for (QRadioButton* button : sheet.GetPage(0)->findChildren<QRadioButton*>()) {
      // The page starts with the other choice, so the zero read at the end comes from this click.
      if (button->text() == "Single Ended Inputs") button->click();
    }
    // Help has to come before OK, which closes the sheet.
    sheet.PressButton(Button::Help);
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(page.GetSelection(), 0);
  ASSERT_EQ(services_.helpLauncher->topics.size(), 1u);
  EXPECT_EQ(services_.helpLauncher->topics[0], "/Reference/Objects/Specific_Devices/Pelmora100.htm");
}

// The timer page shows the frequency the channel has, refuses one below 15 Hz
// and writes the one typed; the model keeps the nearest its divisor makes,
// which the page shows the next time.
TEST_F(SettingsPagesTest, TimerPageSetsTheOutputFrequency) {
  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(board_->get_TimerOutputs(&timers), S_OK);
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK);
  CComPtr<ITimerChannels> channels;
  ASSERT_EQ(timer->get_Channels(&channels), S_OK);
  CComPtr<ITimerChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  ASSERT_EQ(channel->put_Frequency(1000.0f), S_OK);

  // Makes a new page for each run, so the text it shows comes from the model and not from an
  // earlier edit. Answers that text, taken before typing, and whether the sheet stayed open after
  // OK.
  const auto run = [&](const char* typed) {
    sheets::TimerPage page;
    page.SetTimerOutput(timer);
    std::string shown;
    bool stillOpen = false;
    RunPage(page, [&](ui::PropertySheet& sheet) {
      auto* edit = ControlOn<QLineEdit>(sheet, 0);
      shown = edit->text().toStdString();
      edit->setText(typed);
      emit edit->textEdited(typed);
      sheet.PressButton(Button::Ok);
      stillOpen = sheet.isVisible();
    });
    return std::make_pair(shown, stillOpen);
  };
  EXPECT_EQ(run("14"), std::make_pair(std::string("1000"), true));
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);  // the range message
  // 1000 is shown again, so the refused 14 did not reach the channel. 70000 is accepted and the
  // sheet closes.
  EXPECT_EQ(run("70000"), std::make_pair(std::string("1000"), false));
  // 1000000 / 70000 is about 14.29, so the divisor becomes 14, and 1000000 / 14 gives 71428.57,
  // shown with six digits.
  EXPECT_EQ(run("1000").first, "71428.6");  // the 1 MHz clock over the nearest divisor, 14
  // Still the one box from the refused 14.
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
}

// The Pxm4's lists in their fixed orders; a corner the list lacks is kept.
TEST_F(SettingsPagesTest, Pxm4PageListsItsChoicesAndKeepsACornerItLacks) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm4, dbcVyxChannel7);
  const CComPtr<IPxm4Channel> pxm4 = channel.As<IPxm4Channel>();
  // 141 Hz is a value the model takes but the page's second list does not offer.
  ASSERT_EQ(pxm4->put_CutoffFrequency(dcf141Hz), S_OK);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    ASSERT_EQ(Tabs(sheet).back(), "Settings");
    ASSERT_TRUE(sheet.SetActivePage(5));
    const auto lists = sheet.GetPage(5)->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 2);
    const auto texts = [](QComboBox* list) {
      std::vector<std::string> items;
      for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
      return items;
    };
    EXPECT_EQ(texts(lists[0]), (std::vector<std::string>{"100mHz", "10Hz", "DC Coupling"}));
    // The corners stand in text order, not by size, so 18000 Hz comes before 2250 Hz. Code that
    // maps an index to a value has to follow this order.
    EXPECT_EQ(texts(lists[1]), (std::vector<std::string>{"1125 Hz", "18000 Hz", "2250 Hz", "281 Hz", "4500 Hz",
                                                         "563 Hz", "9000 Hz"}));
    // -1 means no entry is chosen, which is how the page shows a corner that is not in its list.
    EXPECT_EQ(lists[1]->currentIndex(), -1);
    // Just the coupling is changed. OK then has to write it and leave the corner alone, although
    // its list has no choice.
    lists[0]->setCurrentIndex(2);
    emit lists[0]->activated(2);
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/pxm4_channel_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("pxm4_channel_sheet.png"));
    sheet.PressButton(Button::Ok);
  });
  Pxm4CutoffFrequency cutoff = dcf1125Hz;
  ASSERT_EQ(pxm4->get_CutoffFrequency(&cutoff), S_OK);
  EXPECT_EQ(cutoff, dcf141Hz);
  Pxm4CouplingJumper coupling = dcj10HzHPF;
  ASSERT_EQ(pxm4->get_CouplingJumper(&coupling), S_OK);
  EXPECT_EQ(coupling, dcjDCCoupling);
}

// A clock the board cannot take is refused by the page, which sets the board
// back to its internal clock and still writes the other settings.
TEST_F(SettingsPagesTest, DeviceOptionsRefuseAnExternalClockTheBoardLacks) {
  const auto page = sheets::DeviceOptionsPage::Options();
  page->SetObject(CComPtr<IUnknown>(board_.Get()));
  RunPage(*page, [](ui::PropertySheet& sheet) {
    auto* clock = ControlOn<QComboBox>(sheet, 0);
    EXPECT_EQ(clock->currentText().toStdString(), "Internal");
    // The first entry is a clock source this board refuses, while the page opened on Internal.
    clock->setCurrentIndex(0);
    emit clock->activated(0);
    const auto edits = sheet.GetPage(0)->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 3);  // divisor, buffer size, idle interval
    edits[2]->setText("250");
    emit edits[2]->textEdited("250");
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/device_options_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("device_options_sheet.png"));
    sheet.PressButton(Button::Ok);
  });
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Invalid Clock Source for this device");
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Brisel Error");
  // Starts as external, so dcsInternal must have been read from the board.
  DeviceClockSource source = dcsExternal;
  ASSERT_EQ(board_->get_ClockSource(&source), S_OK);
  EXPECT_EQ(source, dcsInternal);
  LONG idle = 0;
  ASSERT_EQ(board_->get_IdleInterval(&idle), S_OK);
  // The idle interval was typed on the same page as the refused clock and is written all the same.
  EXPECT_EQ(idle, 250);
}

// Finds the button with the given text, counting from zero among those that share it. The counter
// is lowered only on a matching text, so with nth 1 the first match is passed over and the second
// returned. Answers null when there are too few matches.
QRadioButton* RadioOn(ui::PropertySheet& sheet, int page, const char* text, int nth = 0) {
  for (QRadioButton* button : sheet.GetPage(page)->findChildren<QRadioButton*>()) {
    if (button->text() == text && nth-- == 0) return button;
  }
  return nullptr;
}

// The Pxm15's resistor loads come preset from the channel; a short disables
// its ohms until a resistor load is chosen, which apply then writes.
TEST_F(SettingsPagesTest, Pxm15PageWritesTheResistorLoads) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm15, dbcVyxChannel8);
  const CComPtr<IPxm15Channel> pxm15 = channel.As<IPxm15Channel>();
  // A short as the starting load makes the first ohms field come up disabled.
  ASSERT_EQ(pxm15->put_ResistorALoadType(raltShort), S_OK);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(5));
    const auto edits = sheet.GetPage(5)->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_FALSE(edits[0]->isEnabled());
    // Takes the first button with this text, which belongs to load A: clicking it enables the
    // first ohms field.
    QRadioButton* resistorA = RadioOn(sheet, 5, "Resistor Load");
    ASSERT_NE(resistorA, nullptr);
    resistorA->click();
    EXPECT_TRUE(edits[0]->isEnabled());
    edits[0]->setText("1000");
    emit edits[0]->textEdited("1000");
    // This one belongs to load B, as the second ohms field goes disabled.
    RadioOn(sheet, 5, "Open")->click();
    EXPECT_FALSE(edits[1]->isEnabled());
    sheet.PressButton(Button::Ok);
  });
  ResistorALoadType aType = raltShort;
  ASSERT_EQ(pxm15->get_ResistorALoadType(&aType), S_OK);
  EXPECT_EQ(aType, raltResistor);
  LONG ohms = 0;
  ASSERT_EQ(pxm15->get_ResistorAOhms(&ohms), S_OK);
  EXPECT_EQ(ohms, 1000);
  // Starts as a resistor load, so rbltOpen shows that the click on Open was written.
  ResistorBLoadType bType = rbltResistor;
  ASSERT_EQ(pxm15->get_ResistorBLoadType(&bType), S_OK);
  EXPECT_EQ(bType, rbltOpen);
}

// The termination buttons stand for the model's values of the same names;
// the Pxm18 has no sample and hold to offer.
TEST_F(SettingsPagesTest, GainSwitchPagesShowAndWriteTheTermination) {
  const CComPtr<IInputChannel> pxm17 = AddInput(aitPxm17, dbcVyxChannel9);
  // Set before the sheet opens, so that the checked External button shows the page read it from
  // the model.
  ASSERT_EQ(pxm17.As<IPxm17Channel>()->put_InputTerminationSwitch(itmExternal), S_OK);
  RunChannelSheet(pxm17, [](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(5));
    EXPECT_TRUE(RadioOn(sheet, 5, "External")->isChecked());
    EXPECT_TRUE(sheet.GetPage(5)->findChild<QCheckBox*>()->isEnabled());
    RadioOn(sheet, 5, "Unbalanced")->click();
    auto* gain = ControlOn<QComboBox>(sheet, 5);
    // Index 2 is the gain of 100, as the value read back below confirms.
    gain->setCurrentIndex(2);
    emit gain->activated(2);
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/pxm17_channel_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("pxm17_channel_sheet.png"));
    sheet.PressButton(Button::Ok);
  });
  InputTerminationMode mode = itmBalanced;
  ASSERT_EQ(pxm17.As<IPxm17Channel>()->get_InputTerminationSwitch(&mode), S_OK);
  EXPECT_EQ(mode, itmUnbalanced);
  Pxm17GainSetting gain = dgsPxm17x1;
  ASSERT_EQ(pxm17.As<IPxm17Channel>()->get_GainSetting(&gain), S_OK);
  EXPECT_EQ(gain, dgsPxm17x100);

  const CComPtr<IInputChannel> pxm18 = AddInput(aitPxm18, dbcVyxChannel10);
  RunChannelSheet(pxm18, [](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(5));
    // The same check box that was enabled for the Pxm17 is greyed here.
    EXPECT_FALSE(sheet.GetPage(5)->findChild<QCheckBox*>()->isEnabled());
    sheet.PressButton(Button::Ok);
  });
  // Covers both sheets: neither apply led to an error box.
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

}  // namespace
}  // namespace sheets_test
