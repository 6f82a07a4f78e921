// The channel sheets of the Tremolux unit and its modules on the real model
// of the default machine: the option card's filter page that only a filter
// card brings, the Tqm14's settings sent to the unit, the Tqm16's three
// pages, the Tqm17's page by channel kind and the Tqm18's options with the
// range the high-pass filter forbids.
#include "com/testing/error_text.h"
#include "tremolux_fixture.h"

namespace sheets_test {
namespace {

// FittedPosition looks these numbers up among the part settings of the default machine's Tremolux
// unit. A number with no part there records a test failure and gives position 0, so they have to
// agree with the machine description.
constexpr std::uint32_t kTqm14Identification = 425;
constexpr std::uint32_t kTqm16Identification = 494;
constexpr std::uint32_t kTqm17Identification = 1064;
using explorer_test::kTqm18Identification;

// The order counts as well as the names: these five tabs take page indexes 0 to 4, so the first
// page a unit or module adds is page 5 in the tests below.
const std::vector<std::string> kCommonTabs{"Range", "Scaling", "Stops", "Starts", "Name"};

// Appends to a copy, so kCommonTabs stays as it is. With {"Options"} the result has six tabs and
// "Options" at index 5; the Tqm16's three extra names land at 5, 6 and 7.
std::vector<std::string> CommonTabsAnd(std::initializer_list<const char*> more) {
  std::vector<std::string> tabs = kCommonTabs;
  tabs.insert(tabs.end(), more.begin(), more.end());
  return tabs;
}

using TremoluxChannelSheetTest = TremoluxSheetTest;

// A direct channel's sheet has the filter page only while the unit carries a
// Tqm12 or Tqm13 card; a cutoff below the page's limit is refused there.
TEST_F(TremoluxChannelSheetTest, DirectChannelsGetTheFilterPageWithAFilterCard) {
  // The same channel object serves both sheets below, so a difference in their tabs comes from the
  // card put in the unit between them and not from a new channel.
  const CComPtr<IInputChannel> channel = DirectChannel(dbcTremoluxChannel1);
  std::vector<std::string> tabs;
  RunChannelSheet(channel, [&](ui::PropertySheet& sheet) {
    tabs = Tabs(sheet);
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_EQ(tabs, kCommonTabs);  // the unit's own programmable-gain card

  // The card has to be set before the second sheet is run, for that sheet is expected to have its
  // filter page from the start.
  ASSERT_EQ(unit_.As<ITremolux>()->put_Option(trxoTqm12), S_OK);
  bool refused = false;
  RunChannelSheet(channel, [&](ui::PropertySheet& sheet) {
    tabs = Tabs(sheet);
    ASSERT_TRUE(sheet.SetActivePage(5));
    Named<QCheckBox>(sheet, 5, "Filter Enabled")->click();
    // Named and findText compare whole strings, so the labels here must match the page's own
    // spelling letter for letter. A mismatch makes Named return null, which Choose and Type would
    // then dereference.
    Choose(Named<QComboBox>(sheet, 5, "Fiter Type"), "Linear");
    QLineEdit* cutoff = Named<QLineEdit>(sheet, 5, "Filter Cuttoff Frequency:");
    Type(cutoff, "399");
    sheet.PressButton(Button::Ok);
    // Read straight after Ok: a sheet still visible has refused the cutoff of 399. The same sheet
    // then takes 5000, which also shows that a refusal leaves it usable.
    refused = sheet.isVisible();
    Type(cutoff, "5000");
    Shot(sheet, "option_filter_page.png");
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(tabs, CommonTabsAnd({"Options"}));
  EXPECT_TRUE(refused);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);  // the range message of 399
  const CComPtr<ITremoOptionChannel> filter = channel.As<ITremoOptionChannel>();
  // The variables start at values other than the expected ones (false, elliptic, 0), so a getter
  // that returned S_OK without filling in its result would fail the checks.
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(filter->get_FilterEnabled(&enabled), S_OK);
  EXPECT_NE(enabled, VARIANT_FALSE);
  OptionFilterType type = oftElliptic;
  ASSERT_EQ(filter->get_PortFilterType(&type), S_OK);
  EXPECT_EQ(type, oftLinear);
  FLOAT hertz = 0;
  ASSERT_EQ(filter->get_PortFilterCutoff(&hertz), S_OK);
  EXPECT_FLOAT_EQ(hertz, 5000.0f);
}

// The /512 with a Tqm12 card shows the filter page on its direct channels
// as the /516 does; the /516E (its type value is the one the Pelmora112
// model shares) has no option card, and its direct channel only the
// common pages.
TEST_F(TremoluxChannelSheetTest, TheFilterPageFollowsTheUnitModel) {
  struct Case {
    DeviceType type;
    std::vector<std::string> tabs;
  };
  const Case cases[] = {
      {dtTremolux512, CommonTabsAnd({"Options"})},
      {dtTremolux516E, kCommonTabs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case adds a unit of its own beside the fixture's /516, so the fixture helpers that work
    // on unit_, such as DirectChannel, cannot be used here and the input is added by hand.
    CComPtr<IDevice> unit;
    ASSERT_EQ(devices_->Add(c.type, Missing(), &unit), S_OK) << com::testing::TakeErrorText();
    // A unit that does not answer for ITremolux gives null and skips the card, and its tabs are
    // still checked. One that does answer must accept the Tqm12.
    if (const CComPtr<ITremolux> tremolux = unit.As<ITremolux>()) {
      ASSERT_EQ(tremolux->put_Option(trxoTqm12), S_OK) << com::testing::TakeErrorText();
    }
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, dbcTremoluxChannel1, Missing(), &input), S_OK) << com::testing::TakeErrorText();
    std::vector<std::string> tabs;
    RunChannelSheet(ChannelOf(input, 1), [&](ui::PropertySheet& sheet) {
      tabs = Tabs(sheet);
      sheet.PressButton(Button::Cancel);
    });
    EXPECT_EQ(tabs, c.tabs);
  }
}

// The Tqm14's settings are written, the unit locked and the module updated:
// the unit's driver takes the module's options and arms and disarms the
// unit without a scan list, and the sheet closes.
TEST_F(TremoluxChannelSheetTest, Tqm14SettingsAreWrittenAndSentWithTheUnitLocked) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm14, FittedPosition(kTqm14Identification));
  ASSERT_NE(module, nullptr);
  const CComPtr<IInputChannel> channel = ChannelOf(module, 3);
  // Makes the lock check at the end meaningful: the unit starts unlocked, so a lock found
  // afterwards was set while the sheet ran.
  ASSERT_FALSE(Locked());
  // Starts as true because an ASSERT inside the lambda leaves the lambda and not the test. If the
  // sheet's steps break off early, the expectation after the run still fails.
  bool stillOpen = true;
  RunChannelSheet(channel, [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"Settings"}));
    ASSERT_TRUE(sheet.SetActivePage(5));
    Choose(Named<QComboBox>(sheet, 5, "Excitation Current:"), "4mA");
    Choose(Named<QComboBox>(sheet, 5, "HPF"), "10Hz");
    Type(Named<QLineEdit>(sheet, 5, "LPF Cutoff:"), "1000");
    Shot(sheet, "tqm14_channel_settings.png");
    sheet.PressButton(Button::Ok);
    stillOpen = sheet.isVisible();
    // A sheet that did not accept Ok is cancelled so that the run can end; the failure is then
    // reported by the check on stillOpen.
    if (stillOpen) sheet.PressButton(Button::Cancel);
  });
  EXPECT_FALSE(stillOpen);
  // The streamed text is evaluated only when the expectation fails, that is when there is at least
  // one message, so front() is not called on an empty list.
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  const CComPtr<ITqm14Channel> tqm14 = channel.As<ITqm14Channel>();
  Tqm14SourceLevel level = wsl2mA;
  ASSERT_EQ(tqm14->get_SourceLevel(&level), S_OK);
  EXPECT_EQ(level, wsl4mA);
  Tqm14FilterCutoff highPass = wfc100mHz;
  ASSERT_EQ(tqm14->get_FilterHPCutoff(&highPass), S_OK);
  EXPECT_EQ(highPass, wfc10Hz);
  FLOAT cutoff = 0;
  ASSERT_EQ(tqm14->get_FilterLPCutoff(&cutoff), S_OK);
  EXPECT_FLOAT_EQ(cutoff, 1000.0f);
  EXPECT_TRUE(Locked());
}

// The Tqm16's sheet ends with its three pages; each writes what was chosen.
TEST_F(TremoluxChannelSheetTest, Tqm16PagesWriteBridgeFilteringAndExcitation) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm16, FittedPosition(kTqm16Identification));
  ASSERT_NE(module, nullptr);
  const CComPtr<IInputChannel> channel = ChannelOf(module, 2);
  RunChannelSheet(channel, [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"Bridge Type", "Filtering", "Excitation"}));
    ASSERT_TRUE(sheet.SetActivePage(5));
    EXPECT_TRUE(Named<QRadioButton>(sheet, 5, "Full Bridge Configuration")->isChecked());
    Named<QRadioButton>(sheet, 5, "Half Bridge Configuration")->click();
    Shot(sheet, "tqm16_bridge_type.png");
    // Pages 5, 6 and 7 are all edited before the single Ok, so the values read back below also
    // show that Ok writes pages that are no longer the active one.
    ASSERT_TRUE(sheet.SetActivePage(6));
    Named<QRadioButton>(sheet, 6, "AC Coupling")->click();
    Named<QRadioButton>(sheet, 6, "1 KHz Mode")->click();
    Shot(sheet, "tqm16_filtering.png");
    ASSERT_TRUE(sheet.SetActivePage(7));
    QComboBox* source = Named<QComboBox>(sheet, 7, "Source");
    // The list is compared in the page's own order, which is not ascending: "0.5 volts" comes
    // before "0.0 volts". Choose searches by text, so the choice below does not depend on that
    // order.
    EXPECT_EQ(Items(source), (std::vector<std::string>{"0.5 volts", "0.0 volts", "1.0 volts", "2.0 volts",
                                                       "5.0 volts", "10.0 volts"}));
    Choose(source, "0.5 volts");
    Type(Named<QLineEdit>(sheet, 7, "Offset (Volts)"), "1.5");
    Shot(sheet, "tqm16_excitation.png");
    // The edits of the other pages are kept across the visits.
    ASSERT_TRUE(sheet.SetActivePage(5));
    EXPECT_TRUE(Named<QRadioButton>(sheet, 5, "Half Bridge Configuration")->isChecked());
    sheet.PressButton(Button::Ok);
  });
  EXPECT_TRUE(services_.messageBox->shown.empty());
  const CComPtr<ITqm16Channel> tqm16 = channel.As<ITqm16Channel>();
  Tqm16BridgeType bridge = wbtFullBridge;
  ASSERT_EQ(tqm16->get_BridgeTypeSetting(&bridge), S_OK);
  EXPECT_EQ(bridge, wbtHalfBridge);
  Tqm16Coupling coupling = wcDC;
  ASSERT_EQ(tqm16->get_CouplingSetting(&coupling), S_OK);
  EXPECT_EQ(coupling, wcAC);
  Tqm16LPFMode mode = wlmBypassed;
  ASSERT_EQ(tqm16->get_LPFModeSetting(&mode), S_OK);
  EXPECT_EQ(mode, static_cast<Tqm16LPFMode>(2));  // "1 KHz Mode"
  Tqm16ExcitationVoltage volts = wev10V;
  ASSERT_EQ(tqm16->get_ExcitationVoltageSetting(&volts), S_OK);
  // The list position is not the stored value: "0.5 volts" sits at position 0 and reads back as 1.
  EXPECT_EQ(volts, static_cast<Tqm16ExcitationVoltage>(1));  // "0.5 volts", the first entry
  FLOAT offset = 0;
  ASSERT_EQ(tqm16->get_OffsetVoltageSetting(&offset), S_OK);
  EXPECT_FLOAT_EQ(offset, 1.5f);
}

// Each kind of Tqm17 channel gets its own page: the voltage channel's filter,
// the counter channel's mode (a level over the page's limit refused), the
// digital output's byte written at once; the detection byte none.
TEST_F(TremoluxChannelSheetTest, Tqm17ChannelsGetThePageOfTheirKind) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm17, FittedPosition(kTqm17Identification));
  ASSERT_NE(module, nullptr);
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(module->get_Channels(&channels), S_OK);
  LONG count = 0;
  ASSERT_EQ(channels->get_Count(&count), S_OK);
  std::map<Tqm17ChannelType, CComPtr<IInputChannel>> byKind;
  // Collection items count from 1, so the loop includes count itself. emplace keeps the first
  // channel found of a kind and ignores later ones with the same key.
  for (LONG i = 1; i <= count; ++i) {
    const CComPtr<IInputChannel> channel = ChannelOf(module, i);
    Tqm17ChannelType type = wctVoltage;
    ASSERT_EQ(channel.As<ITqm17Channel>()->get_ChannelType(&type), S_OK);
    byKind.emplace(type, channel);
  }
  // Must hold before the map is used: operator[] on a kind that was not found would insert a null
  // channel and hand it to the sheet.
  ASSERT_EQ(byKind.size(), 4u);

  RunChannelSheet(byKind[wctVoltage], [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"Options"}));
    ASSERT_TRUE(sheet.SetActivePage(5));
    Choose(Named<QComboBox>(sheet, 5, "Filter"), "30Hz");
    Shot(sheet, "tqm17_voltage_options.png");
    sheet.PressButton(Button::Ok);
  });
  Tqm17FilterType filter = static_cast<Tqm17FilterType>(0);
  ASSERT_EQ(byKind[wctVoltage].As<ITqm17ChannelVoltage>()->get_FilterType(&filter), S_OK);
  EXPECT_EQ(filter, static_cast<Tqm17FilterType>(3));

  bool refused = false;
  RunChannelSheet(byKind[wctCounter], [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"Options"}));
    ASSERT_TRUE(sheet.SetActivePage(5));
    QComboBox* mode = Named<QComboBox>(sheet, 5, "Mode Control");
    EXPECT_EQ(Items(mode), (std::vector<std::string>{"Counter", "Encoder", "Period", "PulseWidth", "Timing"}));
    Choose(mode, "Encoder");
    Choose(Named<QComboBox>(sheet, 5, "Debounce Time"), "None");
    QLineEdit* level = Named<QLineEdit>(sheet, 5, "Trigger Level:");
    Type(level, "1000.5");
    sheet.PressButton(Button::Ok);
    // The level of 1000.5 keeps the sheet open. Just the level is retyped afterwards, so reading
    // back the encoder mode and the debounce time later shows that the refusal did not lose the
    // other edits.
    refused = sheet.isVisible();
    Type(level, "2.5");
    QCheckBox* clearOnRead = Named<QCheckBox>(sheet, 5, "Clear On Read");
    // The box has to start checked, since click() toggles it; the test expects the click to clear
    // it and VARIANT_FALSE to be stored.
    EXPECT_TRUE(clearOnRead->isChecked());
    clearOnRead->click();
    Shot(sheet, "tqm17_counter_options.png");
    sheet.PressButton(Button::Ok);
  });
  EXPECT_TRUE(refused);
  const CComPtr<ITqm17ChannelCounter> counter = byKind[wctCounter].As<ITqm17ChannelCounter>();
  Tqm17ChannelMode mode = static_cast<Tqm17ChannelMode>(0);
  ASSERT_EQ(counter->get_ChannelMode(&mode), S_OK);
  // "Encoder" is the second entry of the list, at position 1, yet it is stored as 4, so the page
  // has to map entries to values and not store the position.
  EXPECT_EQ(mode, static_cast<Tqm17ChannelMode>(4));
  Tqm17DebounceTime debounce = static_cast<Tqm17DebounceTime>(0);
  ASSERT_EQ(counter->get_DebounceTime(&debounce), S_OK);
  EXPECT_EQ(debounce, static_cast<Tqm17DebounceTime>(16));
  FLOAT volts = 0;
  ASSERT_EQ(counter->get_Level(&volts), S_OK);
  EXPECT_FLOAT_EQ(volts, 2.5f);
  VARIANT_BOOL clear = VARIANT_TRUE;
  ASSERT_EQ(counter->get_ClearOnRead(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_FALSE);

  RunChannelSheet(byKind[wctDigitalOut], [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"I/O"}));
    ASSERT_TRUE(sheet.SetActivePage(5));
    Named<QCheckBox>(sheet, 5, "D0")->click();
    Named<QCheckBox>(sheet, 5, "D7")->click();
    QLineEdit* value = Named<QLineEdit>(sheet, 5, "Decimal Value");
    // The check boxes feed the decimal field: D0 is bit 0 and D7 is bit 7, so 1 + 128 = 129.
    EXPECT_EQ(value->text().toStdString(), "129");
    // 300 needs nine bits: it is 0x12C, and its low byte is 0x2C, or 44.
    Type(value, "300");
    Named<QPushButton>(sheet, 5, "Write")->click();
    Shot(sheet, "tqm17_digital_output.png");
    // Cancel and not Ok, so the values found below can have come from the Write button alone.
    sheet.PressButton(Button::Cancel);
  });
  // Only the low byte is sent, and it reaches the module's output.
  BYTE written = 0;
  ASSERT_EQ(byKind[wctDigitalOut].As<ITqm17ChannelDigitalOut>()->get_WriteValue(&written), S_OK);
  EXPECT_EQ(written, 300 & 0xFF);
  // FittedPosition gives bank - 1 while the simulated unit is asked by bank, hence the + 1.
  // Comparing with a filled optional also fails if no output has reached that bank.
  EXPECT_EQ(TremoluxUnit().counterOutput(static_cast<unsigned>(FittedPosition(kTqm17Identification)) + 1),
            std::optional<std::uint8_t>(300 & 0xFF));
  // Still the one message raised by the level of 1000.5: neither the sheets of the other kinds nor
  // the value of 300 added another.
  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << services_.messageBox->shown.back().text;

  std::vector<std::string> tabs;
  RunChannelSheet(byKind[wctDetectionByte], [&](ui::PropertySheet& sheet) {
    tabs = Tabs(sheet);
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_EQ(tabs, kCommonTabs);
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
}

// The +-25 V range needs the high-pass filter at DC; the Options page sets it.
TEST_F(TremoluxChannelSheetTest, Tqm18RangeWaitsForTheHighPassFilterAtDc) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm18, FittedPosition(kTqm18Identification));
  ASSERT_NE(module, nullptr);
  const CComPtr<IInputChannel> channel = ChannelOf(module, 1);
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  LONG count = 0;
  ASSERT_EQ(ranges->get_Count(&count), S_OK);
  // -1 stands for not found and is ruled out by the assertion after the loop. Ranges count from 1
  // and combo box entries from 0, so range i is entry i - 1; this relies on the page listing the
  // ranges in the collection's order.
  int wide = -1;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_Item(i, &range), S_OK);
    RangeType type = rtUnknown;
    ASSERT_EQ(range->get_RangeType(&type), S_OK);
    if (type == rtBipolar25) wide = static_cast<int>(i - 1);
  }
  ASSERT_GE(wide, 0);

  const auto chooseWideRange = [wide](ui::PropertySheet& sheet) {
    auto* list = ControlOn<QComboBox>(sheet, 0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand to let the page react as it would to a real choice.
    list->setCurrentIndex(wide);
    emit list->activated(wide);
  };
  bool stillOpen = false;
  RunChannelSheet(channel, [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), CommonTabsAnd({"Options"}));
    chooseWideRange(sheet);
    sheet.PressButton(Button::Ok);
    stillOpen = sheet.isVisible();
    // The refused range is dropped here, and the next sheet opens on a channel whose high-pass
    // filter is still at 10 Hz.
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Error");
  EXPECT_EQ(services_.messageBox->shown[0].text, "High Pass Filter must be set to DC for the current range!");

  RunChannelSheet(channel, [&](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(5));
    QComboBox* highPass = Named<QComboBox>(sheet, 5, "HPF");
    EXPECT_EQ(highPass->currentText().toStdString(), "10 Hz");
    Choose(highPass, "DC Coupling");
    Choose(Named<QComboBox>(sheet, 5, "Excitation Current:"), "ON");
    Named<QPushButton>(sheet, 5, "Check Status")->click();
    EXPECT_EQ(Named<QLabel>(sheet, 5, "Open Sensor Status")->text().toStdString(), "Good");
    Shot(sheet, "tqm18_channel_options.png");
    // The order matters: Apply writes the DC coupling while the sheet stays open, so the filter is
    // already at DC when the wide range is chosen on page 0 and confirmed with Ok.
    sheet.PressButton(Button::Apply);
    ASSERT_TRUE(sheet.SetActivePage(0));
    chooseWideRange(sheet);
    sheet.PressButton(Button::Ok);
  });
  // The count has not moved since the first sheet, so the same range was accepted this time
  // without a message.
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
  const CComPtr<ITqm18Channel> tqm18 = channel.As<ITqm18Channel>();
  Tqm18HPFfilterCutoff highPass = tqm18fc10Hz;
  ASSERT_EQ(tqm18->get_FilterHPCutoff(&highPass), S_OK);
  EXPECT_EQ(highPass, static_cast<Tqm18HPFfilterCutoff>(2));
  LONG source = 0;
  ASSERT_EQ(tqm18->get_ICPcurrentSource(&source), S_OK);
  EXPECT_EQ(source, 1);
  CComPtr<IRange> selected;
  ASSERT_EQ(channel->get_SelectedRange(&selected), S_OK);
  RangeType type = rtUnknown;
  ASSERT_EQ(selected->get_RangeType(&type), S_OK);
  // Read from the channel and not from the sheet, which shows that the range was stored in the
  // model.
  EXPECT_EQ(type, rtBipolar25);
}

}  // namespace
}  // namespace sheets_test
