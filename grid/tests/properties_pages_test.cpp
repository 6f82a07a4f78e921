// The pages of the properties dialog on the default simulated machine: what
// they show of the model and what Apply Changes writes, down to the board.
#include <QCheckBox>
#include <QTabBar>

#include <cmath>

#include "testing/text_fits.h"
#include "properties_fixture.h"
#include "quendo/conditions.h"
#include "quendo/timer_run_state.h"

namespace properties_test {
namespace {

// Drives the properties dialog as a user would, one kind of model object per test, and checks the
// outcome through the rows shown, the object's COM getters and the simulated board. An object is
// set up before its page is loaded, because the page shows what it read at that moment. Type and
// Choose count rows from 1 and list items from 0, while the vector that Rows returns counts from
// 0. The list events_ grows from one button press to the next, so a test either clears it or
// compares the whole sequence.
class PagesTest : public PropertiesTest {
 protected:
  // EXPECT is used, not ASSERT, because a fatal assertion returns void and cannot stand in a
  // helper that returns a value.
  CComPtr<IConfig> Config() {
    CComPtr<IConfig> config;
    EXPECT_EQ(acq_->get_Config(&config), S_OK);
    return config;
  }
  CComPtr<ITimerChannel> TimerChannel(ITimerOutput* timer) {
    CComPtr<ITimerChannels> channels;
    EXPECT_EQ(timer->get_Channels(&channels), S_OK);
    CComPtr<ITimerChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
};

TEST_F(PagesTest, TheConfigurationPageWritesRateAndCountsInOrder) {
  const CComPtr<IConfig> config = Config();
  PropertiesDialog& dialog = OpenDialog(config);
  EXPECT_EQ(dialog.windowTitle().toStdString(), NameOf(config));
  EXPECT_FALSE(dialog.Tabs().isTabEnabled(kExpansionTab));
  EXPECT_FALSE(dialog.Tabs().isTabEnabled(kMainUnitTab));
  const std::vector<ShownRow> rows = Rows(kChannelTab, 5);
  EXPECT_EQ(rows[0].label, "Minimum Rate");
  Spreadsheet& grid = dialog.Grid(kChannelTab);
  grid.SetDesignatedColumn(1);
  grid.SetDesignatedRow(7);
  EXPECT_EQ(grid.CheckValue(), 1);  // the stop in force is in the list
  EXPECT_EQ(Items(kChannelTab, 7).find("Scan Count") != std::string::npos, true);
  EXPECT_EQ(rows[0].value.substr(0, 1), " ");
  EXPECT_EQ(rows[2].label, "Scan Rate");
  EXPECT_EQ(rows[4].label, "PreStart Scan Count");
  test_support::SaveScreenshot(dialog, Artifact("properties_configuration.png"));
  test_support::ExpectTextFits(dialog, QStringLiteral("properties_configuration"));
  // The results expected below match the rules of LeadingNumber and WholeNumber: "2000abc" gives
  // 2000, and 2.5 goes to its even neighbour 2 because a scan count is whole.
  Type(kChannelTab, 3, "2000abc");
  Type(kChannelTab, 4, "2.5");
  Type(kChannelTab, 5, "0");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(events_, std::vector<std::string>{"apply"});
  FLOAT rate = 0;
  ASSERT_EQ(config->get_ScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 2000.0f);
  LONG scans = 0;
  ASSERT_EQ(config->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 2);
  ASSERT_EQ(config->get_PreStartScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 0);
  // The cells keep what was typed: the page is not loaded again.
  EXPECT_EQ(Rows(kChannelTab, 4)[3].value, "2.5");
}

TEST_F(PagesTest, APreStartCountNeedsTheScanCountStop) {
  CComPtr<IStops> stops;
  ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
  LONG count = 0;
  ASSERT_EQ(stops->get_Count(&count), S_OK);
  // Items count from 1. The first stop not named "Scan Count" is made current and the search ends;
  // without that switch the refusal expected below would not come.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IStop> stop;
    ASSERT_EQ(stops->get_Item(i, &stop), S_OK);
    if (NameOf(stop) != "Scan Count") {
      ASSERT_EQ(stop->UseAsAcqStop(), S_OK);
      break;
    }
  }
  PropertiesDialog& dialog = OpenDialog(Config());
  Type(kChannelTab, 5, "5");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // The refusal is raised first and "apply" still follows it. The extra parentheses keep the macro
  // from taking the comma between the entries as an argument separator.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "error: To collect pre-start scans, the current stop condition must be ScanCount.", "apply"}));
  LONG scans = -1;
  ASSERT_EQ(Config()->get_PreStartScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 0);
}

TEST_F(PagesTest, TheTimerPageShowsWhetherTheOutputRunsAndStartsItOnlyWhenAsked) {
  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(board_->get_TimerOutputs(&timers), S_OK);
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK);
  PropertiesDialog& dialog = OpenDialog(timer);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Timer Properties");
  EXPECT_FALSE(dialog.Tabs().isTabEnabled(kExpansionTab));
  EXPECT_EQ(Rows(kChannelTab, 2)[1], (ShownRow{"Enable", "NO"}));
  // Applying what the page shows changes nothing of the timer.
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_FALSE(Board().timerEnabled(0));
  // 300000 Hz is not met exactly: 1,000,000 / 300,000 is 3.33, and the 333333.3 Hz expected below
  // is 1,000,000 / 3. The getter returns the frequency reached, not the one typed.
  Type(kChannelTab, 1, "300000");
  // Item 0 of the Enable list is YES. The Apply before this one, with NO in the row, left the
  // output stopped.
  Choose(kChannelTab, 2, 0);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  FLOAT hertz = 0;
  ASSERT_EQ(TimerChannel(timer)->get_Frequency(&hertz), S_OK);
  EXPECT_NEAR(hertz, 333333.3f, 0.1f);
  EXPECT_TRUE(Board().timerEnabled(0));
  EXPECT_NEAR(Board().timerFrequency(0), 333333.3, 0.1);
  Type(kChannelTab, 1, "10");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // events_ was not cleared, so all three presses are listed. The third asked for 10 Hz, below the
  // lower limit; its error comes before its own "apply", and the output keeps running.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "apply", "apply",
                         "error: TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz.", "apply"}));
  EXPECT_TRUE(Board().timerEnabled(0));
  // A new dialog shows the running output.
  OpenDialog(timer);
  EXPECT_EQ(Rows(kChannelTab, 2)[1], (ShownRow{"Enable", "YES"}));
}

TEST_F(PagesTest, ApplyToAllOnAFourChannelPxm2ReachesEveryDac) {
  const CComPtr<IAnalogOutput> card = AddOutput(aotPxm2, dbcVyxChannel0);
  CComPtr<IOutputChannels> channels;
  ASSERT_EQ(card->get_Channels(&channels), S_OK);
  CComPtr<IOutputChannel> second;
  ASSERT_EQ(channels->get_Item(2, &second), S_OK);
  // The dialog opens on channel 2, so the write to channel 1 and the title of channel 4 at the end
  // can only come from "Apply to all".
  PropertiesDialog& dialog = OpenDialog(second);
  EXPECT_EQ(dialog.ApplyAll().text().toStdString(), "Apply to all 4 channels");
  EXPECT_TRUE(dialog.ApplyAll().isVisible());
  EXPECT_EQ(Items(kChannelTab, 4), "5 volt\t10 volt");
  Choose(kChannelTab, 4, 0);
  Type(kChannelTab, 3, "3");
  dialog.ApplyAll().setChecked(true);
  test_support::SaveScreenshot(dialog, Artifact("properties_pxm2_apply_to_all.png"));
  test_support::ExpectTextFits(dialog, QStringLiteral("properties_pxm2_apply_to_all"));
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(events_, std::vector<std::string>{"apply"});
  EXPECT_EQ(dialog.windowTitle().toStdString(), NameOf(card) + " Channel 4");
  for (LONG i = 1; i <= 4; ++i) {
    CComPtr<IOutputChannel> channel;
    ASSERT_EQ(channels->get_Item(i, &channel), S_OK);
    OutputRangeJumper jumper = orjBipolar10;
    ASSERT_EQ(channel.As<IPxm2Channel>()->get_OutputRangeJumper(&jumper), S_OK);
    EXPECT_EQ(jumper, orjBipolar5) << i;
    FLOAT value = 0;
    ASSERT_EQ(channel->get_OutputValue(&value), S_OK);
    EXPECT_EQ(value, 3.0f) << i;
    // 3 V on the 5 V range: (3 + 5) x 65535 / 10, truncated; card channels 16 to 19.
    EXPECT_EQ(Board().expansionOutput(16 + static_cast<unsigned>(i) - 1), 52428) << i;
  }
  // The reloaded page shows the model's value of channel 4.
  EXPECT_EQ(Rows(kChannelTab, 3)[2], (ShownRow{"Output Value", "3"}));
}

TEST_F(PagesTest, APortPageReadsTheBoardsPinsAndRefusesAValueThePortCannotHold) {
  const CComPtr<IPort> port = AddPort(diotDirectP2, dbaP2Address0, 1);
  LONG address = 0;
  ASSERT_EQ(port->get_PortAddress(&address), S_OK);
  // The pins are set before the dialog opens because the page reads them while loading; 0xA5 is
  // the 165 shown below.
  Board().setPortInput(false, 0, 0xA5);
  PropertiesDialog& dialog = OpenDialog(port);
  EXPECT_EQ(Rows(kChannelTab, 2), (std::vector<ShownRow>{{"Mode", "Input"}, {"Read Value", "165"}}));
  EXPECT_FALSE(Editable(kChannelTab, 2));
  EXPECT_EQ(Rows(kExpansionTab, 3)[0], (ShownRow{"Type", "Local P2 Port"}));
  // Switched to output, the page drives the stored write value, not the reading.
  Choose(kChannelTab, 1, 1);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  LONG written = -1;
  ASSERT_EQ(port->get_WriteValue(&written), S_OK);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(Board().portOutput(false, 0), 0);
  EXPECT_EQ(Rows(kChannelTab, 2), (std::vector<ShownRow>{{"Mode", "Output"}, {"Write Value", "0"}}));
  // 256 is the first value that needs nine bits. After the refusal the port output must still be
  // 0.
  Type(kChannelTab, 2, "256");
  events_.clear();
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(events_, (std::vector<std::string>{"error: Value out of range for this Digital IO port.", "apply"}));
  EXPECT_EQ(Board().portOutput(false, 0), 0);
  // The &H prefix marks hexadecimal: 3 x 16 + 12 = 60, the value port 1 shows again at the end of
  // the test.
  Type(kChannelTab, 2, "&H3C");
  events_.clear();
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(events_, std::vector<std::string>{"apply"});
  EXPECT_EQ(Board().portOutput(false, 0), 0x3C);
  // "Apply to all" that fails on the first port stops there, and the page
  // shown is that port's: title, page and object agree.
  CComPtr<IVyxBase> card;
  ASSERT_EQ(port->get_Parent(&card), S_OK);
  CComPtr<IPorts> ports;
  ASSERT_EQ(card.As<IDigitalIO>()->get_Ports(&ports), S_OK);
  CComPtr<IPort> second;
  ASSERT_EQ(ports->get_Item(2, &second), S_OK);
  // Port 2 becomes an output before Next loads its page. As an input its row 2 would be the Read
  // Value, which cannot be edited.
  ASSERT_EQ(second->put_Configuration(pcOutput), S_OK);
  dialog.PressButton(PropertiesDialog::kNext);
  EXPECT_EQ(dialog.windowTitle().toStdString().substr(dialog.windowTitle().size() - 7), " Port 2");
  Type(kChannelTab, 2, "300");
  dialog.ApplyAll().setChecked(true);
  events_.clear();
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // There is one error although the write was meant for all ports: port 1 refuses 300 and the run
  // ends there.
  EXPECT_EQ(events_, (std::vector<std::string>{"error: Value out of range for this Digital IO port.", "apply"}));
  CComPtr<IVyxBase> shown(dialog.CurrentObject());
  LONG index = 0;
  ASSERT_EQ(shown.As<IPort>()->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(dialog.windowTitle().toStdString().substr(dialog.windowTitle().size() - 7), " Port 1");
  EXPECT_EQ(Rows(kChannelTab, 2)[1], (ShownRow{"Write Value", "60"}));
}

TEST_F(PagesTest, AValueAListCannotShowStaysUnlessTheUserChoosesAnother) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm4, dbcVyxChannel0, 2);
  // The Low Pass Filter list does not offer 141 Hz, which is why its row comes up blank below.
  ASSERT_EQ(channel.As<IPxm4Channel>()->put_CutoffFrequency(dcf141Hz), S_OK);
  ASSERT_EQ(channel.As<IPxm4Channel>()->put_CouplingJumper(dcj10HzHPF), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  EXPECT_EQ(dialog.ApplyAll().text().toStdString(), "Apply to all 2 channels");
  // The second and fourth values are read from the grid itself, so only the labels of those rows
  // are fixed here. Two rows share the label Low Pass Filter; the cutoff frequency is the first of
  // them, row 3.
  EXPECT_EQ(Rows(kChannelTab, 4), (std::vector<ShownRow>{{"Coupling", "10Hz"},
                                                        {"Current Source", Rows(kChannelTab, 2)[1].value},
                                                        {"Low Pass Filter", ""},
                                                        {"Low Pass Filter", Rows(kChannelTab, 4)[3].value}}));
  dialog.ApplyAll().setChecked(true);
  test_support::SaveScreenshot(dialog, Artifact("properties_pxm4_apply_to_all.png"));
  test_support::ExpectTextFits(dialog, QStringLiteral("properties_pxm4_apply_to_all"));
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // The page was applied with the blank row, and the cutoff must still be 141 Hz. The variable
  // starts at another value, so a getter that wrote nothing would be noticed.
  Pxm4CutoffFrequency cutoff = dcf18000Hz;
  ASSERT_EQ(channel.As<IPxm4Channel>()->get_CutoffFrequency(&cutoff), S_OK);
  EXPECT_EQ(cutoff, dcf141Hz);
  // Back on channel 2, choosing 2250Hz writes it.
  dialog.LoadObject(channel);
  dialog.Activate();
  dialog.ApplyAll().setChecked(false);
  Choose(kChannelTab, 3, 3);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  CComPtr<IVyxBase> shown(dialog.CurrentObject());
  ASSERT_EQ(shown.As<IPxm4Channel>()->get_CutoffFrequency(&cutoff), S_OK);
  EXPECT_EQ(cutoff, dcf2250Hz);
  // Each press raises one afterAI before its "apply", even the first one, made with "Apply to all"
  // checked.
  EXPECT_EQ(events_, (std::vector<std::string>{"afterAI 2", "apply", "afterAI 2", "apply"}));
}

TEST_F(PagesTest, AFittedPxm15ResistorOfNoOhmsIsRefused) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm15, dbcVyxChannel1, 1);
  const CComPtr<IPxm15Channel> pxm15 = channel.As<IPxm15Channel>();
  LONG before = 0;
  ASSERT_EQ(pxm15->get_ResistorAOhms(&before), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  EXPECT_EQ(Rows(kChannelTab, 5)[2], (ShownRow{"", ""}));
  Choose(kChannelTab, 1, 1);  // RA type: Value
  Type(kChannelTab, 2, "0");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // The refusal does not cut the press short: afterAI and "apply" still follow the error.
  EXPECT_EQ(events_, (std::vector<std::string>{"error: Resistor value must be above 0 ohms.", "afterAI 1", "apply"}));
  LONG ohms = 0;
  ASSERT_EQ(pxm15->get_ResistorAOhms(&ohms), S_OK);
  EXPECT_EQ(ohms, before);
  // A short takes any value, and 1200 ohms fit.
  events_.clear();
  // Item 0 is the short, so the 0 ohms refused for a fitted resistor now pass. Rows 4 and 5 hold
  // the same pair, type and value, for resistor B.
  Choose(kChannelTab, 1, 0);
  Type(kChannelTab, 2, "0");
  Choose(kChannelTab, 4, 1);
  Type(kChannelTab, 5, "1200");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(events_, (std::vector<std::string>{"afterAI 1", "apply"}));
  ASSERT_EQ(pxm15->get_ResistorBOhms(&ohms), S_OK);
  EXPECT_EQ(ohms, 1200);
}

TEST_F(PagesTest, TheTerminationRowNamesAllThreeTerminationsAndKeepsThem) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm17, dbcVyxChannel1, 2);
  const CComPtr<IPxm17Channel> pxm17 = channel.As<IPxm17Channel>();
  // Unbalanced is the third item of the list, so the test fails if the row knows only the first
  // two.
  ASSERT_EQ(pxm17->put_InputTerminationSwitch(itmUnbalanced), S_OK);
  ASSERT_EQ(pxm17->put_GainSetting(dgsPxm17x500), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  EXPECT_EQ(Rows(kChannelTab, 5), (std::vector<ShownRow>{{"Gain", "500x"},
                                                        {"", ""},
                                                        {"Input Termination", "Unbalanced"},
                                                        {"", ""},
                                                        {"SSH", Rows(kChannelTab, 5)[4].value}}));
  EXPECT_EQ(Items(kChannelTab, 3), "Balanced\tExternal\tUnbalanced");
  // Only the gain is changed, to 10x; the termination must come through the same Apply as it was.
  Choose(kChannelTab, 1, 1);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  InputTerminationMode termination = itmBalanced;
  ASSERT_EQ(pxm17->get_InputTerminationSwitch(&termination), S_OK);
  EXPECT_EQ(termination, itmUnbalanced);
  Pxm17GainSetting gain = dgsPxm17x1;
  ASSERT_EQ(pxm17->get_GainSetting(&gain), S_OK);
  EXPECT_EQ(gain, dgsPxm17x10);
  EXPECT_EQ(events_, (std::vector<std::string>{"afterAI 2", "apply"}));
}

}  // namespace
}  // namespace properties_test
