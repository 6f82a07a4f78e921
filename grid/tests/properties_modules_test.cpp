// The Tremolux module pages on the model's Tremolux/516 over the recording
// hardware fake (the default simulated machine has no Tremolux unit): what
// the Tqm10A, Tqm14, Tqm15, Tqm16, Tqm17 and Tqm18 pages show and what Apply
// Changes writes.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <memory>
#include <string>
#include <vector>

#include "devices_test_support.h"
#include "grid/properties/properties_dialog.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "page_run.h"
#include "page_surface.h"
#include "properties_memory_settings.h"
#include "quendo/modules_tqm.h"
#include "testing/qt_offscreen.h"
#include "ui/testing/recording_services.h"

namespace properties_test {
namespace {

using lumetra::PropertiesDialog;
using lumetra::properties::kChannelTab;
using lumetra::properties::kExpansionTab;

// Opens module pages on one Tremolux/516 and checks them in both directions: values put into the
// model must show in the grids, and choices made in the grids must reach the model on Apply
// Changes. ChannelOf adds a module and returns one of its channels, Open shows it, Choose, Type
// and Check fill cells, and Value, Label and Items read them. A filled cell counts for the model
// after PressButton, which also loads the page again, so the grid then shows what the model kept.
// Values that the model adjusts or refuses mostly pass without an error event; the byte overflow
// at the end is reported.
constexpr LONG kTremolux516Code = 12;

// Gives a test one unit and a dialog whose settings live in memory, so no saved place or tab
// carries over from one dialog to the next.
class ModulePagesTest : public devices_test::AcqFixture {
 protected:
  // The application comes first because Qt needs it before a widget can be made.
  void SetUp() override {
    test_support::OffscreenApp();
    AcqFixture::SetUp();
    // The fake hardware lists its one unit before Build and AddDevice run, so the model is set up
    // with the unit already in the list.
    hardware_.devices = {{"Unit", kTremolux516Code}};
    Build();
    unit_ = AddDevice(dtTremolux516);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use unit_
    // without checking it again.
    ASSERT_NE(unit_, nullptr);
  }
  // The dialog goes first, while the unit and the model behind it still exist. The thread's error
  // object is cleared so that one left by a refused call does not reach the next test.
  void TearDown() override {
    dialog_.reset();
    unit_.Release();
    SetErrorInfo(0, nullptr);
    AcqFixture::TearDown();
  }
  // Adds a module at the position on the expansion port and returns its channel with the given
  // index, counted from one. Another call adds another module, so the tests that call it twice
  // pass different positions. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  CComPtr<IInputChannel> ChannelOf(AnalogInputType type, LONG position, LONG index) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> module;
    EXPECT_EQ(inputs->Add(type, dbcTremoluxExpansionPort, CComVariant(position), &module), S_OK)
        << devices_test::TakeErrorText();
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(module->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }
  // Replaces the dialog of an earlier call, whose reference is dead from then on. The handler is
  // connected before LoadObject, so an error raised while loading is noted too; errors_ keeps
  // growing over several calls.
  PropertiesDialog& Open(IUnknown* object) {
    dialog_ = std::make_unique<PropertiesDialog>(std::make_unique<MemorySection>());
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogError,
                     [this](HRESULT, const QString& text) { errors_.push_back(text.toStdString()); });
    dialog_->LoadObject(object);
    dialog_->show();
    dialog_->Activate();
    return *dialog_;
  }
  // For a list this is the text of the chosen item, for example Encoder where Selected gives 1.
  std::string Value(int tab, int row) { return lumetra::properties::ValueText(dialog_->Grid(tab), row).toStdString(); }
  // The labels are in column 1. The grid is read at its designated cell, so the helpers set both
  // column and row and rely on no earlier position.
  std::string Label(int tab, int row) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(1);
    grid.SetDesignatedRow(row);
    return grid.Text().toStdString();
  }
  // The whole list comes back as one text with tabs between the items.
  std::string Items(int tab, int row) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    return grid.ComboItems().toStdString();
  }
  int Selected(int tab, int row) { return lumetra::properties::Selected(dialog_->Grid(tab), row); }
  bool Editable(int tab, int row) { return lumetra::properties::Editable(dialog_->Grid(tab), row); }
  bool Checked(int column, int row) { return lumetra::properties::Checked(dialog_->Grid(kChannelTab), column, row); }
  // Check boxes are addressed by column as well as row, since one row can hold two of them; they
  // are looked for on the channel tab.
  void Check(int column, int row, bool checked) {
    lumetra::Spreadsheet& grid = dialog_->Grid(kChannelTab);
    grid.SetDesignatedColumn(column);
    grid.SetDesignatedRow(row);
    grid.SetCheckValue(checked ? 1 : 0);
  }
  // The help text the tab's status bar shows for a click on the row.
  std::string Help(int tab, int row) {
    dialog_->Tabs().setCurrentIndex(tab);
    emit dialog_->Grid(tab).CellClicked(2, row);
    return dialog_->StatusBar(tab).text().toStdString();
  }
  // A channel's parent is its module, which holds what is not set per channel, such as the
  // excitation of a Tqm14 or Tqm18.
  CComPtr<IAnalogInput> ModuleOf(IInputChannel* channel) {
    CComPtr<IVyxBase> parent;
    EXPECT_EQ(channel->get_Parent(&parent), S_OK);
    return parent.As<IAnalogInput>();
  }
  // The item counts from zero, the row from one. The choice stays in the grid until Apply Changes
  // is pressed.
  void Choose(int tab, int row, int item) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetComboSelected(item);
  }
  // Writes the text as it stands; whether it is a usable number shows when it is applied.
  void Type(int tab, int row, const char* text) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetText(QString::fromUtf8(text));
  }

  // Records message boxes, so a test can check that none was shown.
  ui::testing::RecordingServices services_;
  CComPtr<IDevice> unit_;
  // Reset in TearDown and not left to the destructor: errors_ is declared after it and would be
  // destroyed first, while the dialog's handler still refers to it.
  std::unique_ptr<PropertiesDialog> dialog_;
  std::vector<std::string> errors_;
};

TEST_F(ModulePagesTest, ATqm10AChannelSetsItsFilterOnlyWithAFilterCard) {
  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm10A, 1, 3);
  PropertiesDialog& dialog = Open(channel);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" Channel 3")));
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm10A DIRECT");
  EXPECT_EQ(Value(kExpansionTab, 2), "Expansion Port");
  EXPECT_EQ(Value(kExpansionTab, 3), "1");
  EXPECT_EQ(dialog.ApplyAll().text().toStdString(), "Apply to all 8 channels");
  // The filter card first; the filter rows can be set from the next load on.
  Choose(kExpansionTab, 4, 3);
  // This first Apply stores the card and loads the page again. The filter rows are filled in after
  // it and need the second Apply below.
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_TRUE(dialog.Tabs().isTabEnabled(kChannelTab));
  Choose(kChannelTab, 1, 1);
  Type(kChannelTab, 2, "1500");
  Choose(kChannelTab, 3, 1);
  Choose(kChannelTab, 4, 1);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  const CComPtr<ITremoOptionChannel> filter = channel.As<ITremoOptionChannel>();
  // This flag and the two values below start out different from what is expected, so a getter that
  // left them untouched would be noticed.
  VARIANT_BOOL on = VARIANT_TRUE;
  ASSERT_EQ(filter->get_FilterEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  FLOAT cutoff = 0;
  ASSERT_EQ(filter->get_PortFilterCutoff(&cutoff), S_OK);
  EXPECT_EQ(cutoff, 1500.0f);
  OptionFilterType type = oftElliptic;
  ASSERT_EQ(filter->get_PortFilterType(&type), S_OK);
  EXPECT_EQ(type, oftLinear);
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

TEST_F(ModulePagesTest, TheTqm15PageIdentifiesItsModuleAndTheTqm16PageWritesItsChannel) {
  // A Tqm15 channel has nothing to set here, so its channel tab is disabled and the expansion tab
  // just names the module and its position, 2.
  PropertiesDialog& tqm15 = Open(ChannelOf(aitTqm15, 2, 1));
  EXPECT_FALSE(tqm15.Tabs().isTabEnabled(kChannelTab));
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm15 5B");
  EXPECT_EQ(Value(kExpansionTab, 3), "2");

  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm16, 3, 2);
  // This destroys the dialog that tqm15 refers to, so that reference is not used from here on.
  PropertiesDialog& dialog = Open(channel);
  EXPECT_EQ(Value(kChannelTab, 1), "Full");
  // Items count from zero, so 2 is the third choice. The page showed Full before, so the quarter
  // bridge read back below can come from this choice alone.
  Choose(kChannelTab, 1, 2);       // Quarter
  Choose(kChannelTab, 3, 5);       // 10.0 volts
  Type(kChannelTab, 4, "5");       // the model holds it to 3 V
  Choose(kChannelTab, 6, 2);       // Bypassed
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  const CComPtr<ITqm16Channel> tqm16 = channel.As<ITqm16Channel>();
  Tqm16BridgeType bridge = wbtFullBridge;
  ASSERT_EQ(tqm16->get_BridgeTypeSetting(&bridge), S_OK);
  EXPECT_EQ(bridge, wbtQuarterBridge);
  Tqm16ExcitationVoltage excitation = wev0V;
  ASSERT_EQ(tqm16->get_ExcitationVoltageSetting(&excitation), S_OK);
  EXPECT_EQ(excitation, wev10V);
  FLOAT offset = 0;
  ASSERT_EQ(tqm16->get_OffsetVoltageSetting(&offset), S_OK);
  EXPECT_EQ(offset, 3.0f);
  Tqm16LPFMode lowPass = wlm10Hz;
  ASSERT_EQ(tqm16->get_LPFModeSetting(&lowPass), S_OK);
  EXPECT_EQ(lowPass, wlmBypassed);
  // The 5 typed above was brought down to 3 without an error, and the reloaded page shows the
  // stored number, not the typed one.
  EXPECT_EQ(Value(kChannelTab, 4), "3");
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// Calls one getter and returns what it wrote. T is named by the caller because it cannot be
// deduced from the getter argument. A failing getter is reported, and the zero value is returned
// so the test can go on.
template <class I, class T, class Getter>
T Read(const CComPtr<I>& object, Getter get) {
  T value{};
  EXPECT_EQ((object.Get()->*get)(&value), S_OK);
  return value;
}

TEST_F(ModulePagesTest, ATqm14ChannelAndItsModuleExcitationAreShownAndWritten) {
  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm14, 1, 2);
  const CComPtr<ITqm14Channel> tqm14 = channel.As<ITqm14Channel>();
  const CComPtr<ITqm14> module = ModuleOf(channel).As<ITqm14>();
  // These four values are put into the model before Open, because the page takes them over when it
  // loads; the expectations below trace each of them to its row.
  ASSERT_EQ(tqm14->put_FilterHPCutoff(wfc10Hz), S_OK);
  ASSERT_EQ(tqm14->put_SourceLevel(wslOff), S_OK);
  ASSERT_EQ(module->put_ExcitationWaveform(wewSine), S_OK);
  ASSERT_EQ(module->put_ExcitationAmplitude(5.0f), S_OK);
  PropertiesDialog& dialog = Open(channel);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" Channel 2")));
  EXPECT_EQ(dialog.ApplyAll().text().toStdString(), "Apply to all 8 channels");
  EXPECT_EQ(Items(kChannelTab, 1), "Bypass\tExternal\tOn");
  EXPECT_EQ(Label(kChannelTab, 3), "High Pass Filter");
  EXPECT_EQ(Selected(kChannelTab, 3), 1);  // "10Hz", the second item
  EXPECT_EQ(Value(kChannelTab, 4), "OFF");  // the third item
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm14 ICP");
  EXPECT_EQ(Value(kExpansionTab, 2), "Expansion Port");
  EXPECT_EQ(Value(kExpansionTab, 4), "Sine");
  EXPECT_EQ(Value(kExpansionTab, 5), "5");
  EXPECT_EQ(Label(kExpansionTab, 7), "Exc Freq(100KHz max)");
  EXPECT_EQ(Help(kExpansionTab, 1), "8-Channel Dynamic Signal Conditioning Module");
  // The range in this text is the page's hint; the model has its own lower limit, as the 25 typed
  // below shows.
  EXPECT_EQ(Help(kChannelTab, 2), "Enter value between 20Hz and 100KHz");

  // "On", 25 Hz (the model keeps 30), "0.1Hz", "4mA"; a random waveform
  // written before the amplitude that it limits to 1.7 V.
  dialog.Tabs().setCurrentIndex(kChannelTab);
  // Item 2 is the third of Bypass, External and On.
  Choose(kChannelTab, 1, 2);
  Type(kChannelTab, 2, "25");
  Choose(kChannelTab, 3, 0);
  Choose(kChannelTab, 4, 1);
  // Row 5 is left at the 5 V it was loaded with. Apply writes it after the random waveform, so the
  // model holds it to 1.7 V.
  Choose(kExpansionTab, 4, 0);
  Type(kExpansionTab, 6, "2.5");
  // The unit may stand behind the number: the text is taken as 1000.
  Type(kExpansionTab, 7, "1000 Hz");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // own arguments.
  EXPECT_EQ((Read<ITqm14Channel, Tqm14FilterMode>(tqm14, &ITqm14Channel::get_FilterLP)), wfmOn);
  // 25 lies within the 20Hz to 100KHz of the help text, yet the model keeps 30, and no error is
  // raised for it.
  EXPECT_EQ((Read<ITqm14Channel, FLOAT>(tqm14, &ITqm14Channel::get_FilterLPCutoff)), 30.0f);
  EXPECT_EQ((Read<ITqm14Channel, Tqm14FilterCutoff>(tqm14, &ITqm14Channel::get_FilterHPCutoff)), wfc100mHz);
  EXPECT_EQ((Read<ITqm14Channel, Tqm14SourceLevel>(tqm14, &ITqm14Channel::get_SourceLevel)), wsl4mA);
  EXPECT_EQ((Read<ITqm14, Tqm14ExcitationWaveform>(module, &ITqm14::get_ExcitationWaveform)), wewRandom);
  EXPECT_EQ((Read<ITqm14, FLOAT>(module, &ITqm14::get_ExcitationAmplitude)), 1.7f);
  EXPECT_EQ((Read<ITqm14, FLOAT>(module, &ITqm14::get_ExcitationOffset)), 2.5f);
  EXPECT_EQ((Read<ITqm14, FLOAT>(module, &ITqm14::get_ExcitationFreq)), 1000.0f);
  // The reloaded page shows what the model kept; Update, refused while the
  // unit is not locked, is passed over without a message.
  EXPECT_EQ(Value(kChannelTab, 2), "30");
  EXPECT_EQ(Value(kExpansionTab, 5), "1.7");
  EXPECT_EQ(errors_, std::vector<std::string>{});
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

TEST_F(ModulePagesTest, ATqm18PageLaysOutItsExcitationByTheModulesMode) {
  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm18, 2, 1);
  const CComPtr<ITqm18Channel> tqm18 = channel.As<ITqm18Channel>();
  const CComPtr<ITqm18> module = ModuleOf(channel).As<ITqm18>();
  ASSERT_EQ(tqm18->put_FilterHPCutoff(tqm18fc10Hz), S_OK);
  // A sine needs one frequency, so row 6 is labelled Frequency while row 7 is blank and takes no
  // input. The layout is chosen at load, so the mode is put before Open.
  ASSERT_EQ(module->put_ExcitationMode(tqm18esSine), S_OK);
  PropertiesDialog& dialog = Open(channel);
  EXPECT_EQ(Value(kChannelTab, 2), "10Hz");
  EXPECT_EQ(Selected(kChannelTab, 2), 2);
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm18 ICP Interface");
  EXPECT_EQ(Value(kExpansionTab, 3), "2");
  EXPECT_EQ(Label(kExpansionTab, 6), "Frequency");
  EXPECT_EQ(Label(kExpansionTab, 7), "");
  EXPECT_FALSE(Editable(kExpansionTab, 7));
  EXPECT_EQ(Help(kExpansionTab, 5), "Analog Output amplitude");
  EXPECT_EQ(Help(kChannelTab, 2), "Select High Pass cutoff frequency");

  // "DC", "ON", a sweep: the next load shows its three rows.
  Choose(kChannelTab, 2, 0);
  Choose(kChannelTab, 4, 1);
  Choose(kExpansionTab, 4, 1);
  // Apply writes the new mode and the load after it lays out the rows anew. The sweep's own rows
  // can therefore be filled in for the next Apply, not for this one.
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ((Read<ITqm18Channel, Tqm18HPFfilterCutoff>(tqm18, &ITqm18Channel::get_FilterHPCutoff)), tqm18fcDC);
  // The one choice ON is checked in two properties: the level is 4 mA and the current source 1.
  EXPECT_EQ((Read<ITqm18Channel, Tqm18ICPCurrent>(tqm18, &ITqm18Channel::get_SourceLevel)), tqm18ICP4mA);
  EXPECT_EQ((Read<ITqm18Channel, LONG>(tqm18, &ITqm18Channel::get_ICPcurrentSource)), 1);
  EXPECT_EQ(Label(kExpansionTab, 6), "Start Frequency");
  EXPECT_EQ(Label(kExpansionTab, 8), "Sweep time");
  // Read once the sweep is set and before anything is typed, as the value that must survive the
  // refused 6000.
  const FLOAT formerEnd = Read<ITqm18, FLOAT>(module, &ITqm18::get_ExcitationEndFreq);

  // An end frequency beyond 5000 Hz is refused; the start frequency is taken.
  Type(kExpansionTab, 6, "1");
  Type(kExpansionTab, 7, "6000");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  // The refusal in row 7 does not undo the row before it: the 1 is stored while the end frequency
  // stays as it was.
  EXPECT_EQ((Read<ITqm18, FLOAT>(module, &ITqm18::get_ExcitationFreq)), 1.0f);
  EXPECT_EQ((Read<ITqm18, FLOAT>(module, &ITqm18::get_ExcitationEndFreq)), formerEnd);
  EXPECT_EQ(Value(kExpansionTab, 7), lumetra::properties::NumberText(formerEnd).toStdString());
  // The refused frequency raises no error event; what shows it is the former number back in the
  // row.
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

TEST_F(ModulePagesTest, ATqm17CounterShowsEverySettingAndWritesTheUsersChoices) {
  const CComPtr<ITqm17ChannelCounter> counter = ChannelOf(aitTqm17, 1, 2).As<ITqm17ChannelCounter>();
  ASSERT_NE(counter, nullptr);
  // The settings are put first so that the page has known values to show. Some are changed by the
  // user's steps below, and the rest must come through Apply as they are.
  ASSERT_EQ(counter->put_ChannelMode(wcmEncoder), S_OK);
  ASSERT_EQ(counter->put_DebounceTime(wdt100us), S_OK);
  ASSERT_EQ(counter->put_MappedChannel(wmcDetect8), S_OK);
  ASSERT_EQ(counter->put_Level(1.5f), S_OK);
  ASSERT_EQ(counter->put_ClearOnRead(VARIANT_FALSE), S_OK);
  ASSERT_EQ(counter->put_ClearOnZ(VARIANT_TRUE), S_OK);
  PropertiesDialog& dialog = Open(counter);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" Channel 2"))) << dialog.windowTitle().toStdString();
  const char* labels[] = {"Channel Mode", "Counter Input",  "Debounce",     "Debounce Time",
                          "Edge Detection", "Trigger Level", "Encoder Mode", "Latch Signal",
                          "Tick Size",    "Timing Interval", "Mapped Channel"};
  // Rows count from one and the array from zero: row 11, Mapped Channel, is labels[10].
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(Label(kChannelTab, row), labels[row - 1]);
  EXPECT_EQ(Value(kChannelTab, 1), "Encoder");
  EXPECT_EQ(Selected(kChannelTab, 1), 1);
  EXPECT_EQ(Value(kChannelTab, 4), "100uS");
  // Selected counts from zero, so 100uS is the ninth item of its list; in the same way Detect 8 is
  // the sixteenth of the mapped channels.
  EXPECT_EQ(Selected(kChannelTab, 4), 8);
  EXPECT_EQ(Value(kChannelTab, 6), "1.5");
  EXPECT_EQ(Value(kChannelTab, 11), "Detect 8");
  EXPECT_EQ(Selected(kChannelTab, 11), 15);
  // Row 12 holds two boxes: column 1 stands for ClearOnRead, put as FALSE above, and column 2 for
  // ClearOnZ, put as TRUE.
  EXPECT_FALSE(Checked(1, 12));
  EXPECT_TRUE(Checked(2, 12));
  EXPECT_EQ(Value(kChannelTab, 13), "0");
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm17 Encoder");
  // A counter has neither the button for all channels nor the one for the next channel, unlike the
  // Tqm10A and Tqm14 pages, which offer Apply to all 8 channels.
  EXPECT_FALSE(dialog.ApplyAll().isVisible());
  EXPECT_FALSE(dialog.ButtonAt(PropertiesDialog::kNext).isVisible());
  dialog.grab().save(QStringLiteral(QUENDO_ARTIFACTS_DIR "/properties_tqm17_counter.png"));
  // The lower rows with the check boxes.
  dialog.Grid(kChannelTab).SetTopRow(6);
  dialog.grab().save(QStringLiteral(QUENDO_ARTIFACTS_DIR "/properties_tqm17_counter_lower_rows.png"));
  dialog.Grid(kChannelTab).SetTopRow(1);

  // "Period", "None", a level the model refuses, "Decrement On" checked.
  Choose(kChannelTab, 1, 2);
  // Item 0 is None, so the debounce time goes from the ninth item to the first.
  Choose(kChannelTab, 4, 0);
  Type(kChannelTab, 6, "20");
  Check(1, 13, true);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ((Read<ITqm17ChannelCounter, Tqm17ChannelMode>(counter, &ITqm17ChannelCounter::get_ChannelMode)),
            wcmPeriod);
  EXPECT_EQ((Read<ITqm17ChannelCounter, Tqm17DebounceTime>(counter, &ITqm17ChannelCounter::get_DebounceTime)),
            wdtNone);
  // The typed 20 was refused without an error event, so the 1.5 put at the start still stands,
  // while the other choices of the same Apply were stored.
  EXPECT_EQ((Read<ITqm17ChannelCounter, FLOAT>(counter, &ITqm17ChannelCounter::get_Level)), 1.5f);
  // Compared with VARIANT_FALSE and not with VARIANT_TRUE, so that any value other than zero
  // counts as set.
  EXPECT_NE((Read<ITqm17ChannelCounter, VARIANT_BOOL>(counter,
                                                      &ITqm17ChannelCounter::get_MappedChannelDecrementOn)),
            VARIANT_FALSE);
  // This flag, the next one and the mapped channel were not touched in the grid, so Apply must
  // leave them as they were put.
  EXPECT_NE((Read<ITqm17ChannelCounter, VARIANT_BOOL>(counter, &ITqm17ChannelCounter::get_ClearOnZ)), VARIANT_FALSE);
  EXPECT_EQ((Read<ITqm17ChannelCounter, VARIANT_BOOL>(counter, &ITqm17ChannelCounter::get_ClearOnRead)),
            VARIANT_FALSE);
  EXPECT_EQ((Read<ITqm17ChannelCounter, Tqm17MappedChannel>(counter, &ITqm17ChannelCounter::get_MappedChannel)),
            wmcDetect8);
  EXPECT_EQ(Value(kChannelTab, 6), "1.5");
  EXPECT_EQ(Value(kChannelTab, 1), "Period");
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// The index given to ChannelOf decides the page: on a Tqm17, 1 is a voltage channel, 2 a counter,
// 17 the detection channel and 18 the digital output.
TEST_F(ModulePagesTest, TheOtherTqm17ChannelsHaveTheirOwnPages) {
  const CComPtr<ITqm17ChannelVoltage> voltage = ChannelOf(aitTqm17, 3, 1).As<ITqm17ChannelVoltage>();
  ASSERT_EQ(voltage->put_FilterType(wftBypass), S_OK);
  ASSERT_EQ(voltage->put_CouplingMode(wcmOff), S_OK);
  PropertiesDialog& dialog = Open(voltage);
  EXPECT_EQ(Value(kChannelTab, 1), "Bypassed");
  EXPECT_EQ(Items(kChannelTab, 1), "30Hz\t20KHz\t100KHz\tBypassed");
  EXPECT_EQ(Value(kChannelTab, 2), "OFF");
  // Item 2 of the list above is 100KHz, and item 0 of the coupling list is AC. Both differ from
  // the values put before, so the results below come from Apply.
  Choose(kChannelTab, 1, 2);
  Choose(kChannelTab, 2, 0);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ((Read<ITqm17ChannelVoltage, Tqm17FilterType>(voltage, &ITqm17ChannelVoltage::get_FilterType)), wft100kHz);
  EXPECT_EQ((Read<ITqm17ChannelVoltage, Tqm17CouplingMode>(voltage, &ITqm17ChannelVoltage::get_CouplingMode)), wcmAC);

  const CComPtr<IInputChannel> detection = ChannelOf(aitTqm17, 4, 17);
  PropertiesDialog& detectionPage = Open(detection);
  // The detection channel offers nothing to set: its tab is disabled and the first row takes no
  // input. The expansion tab still shows the module's position, 4.
  EXPECT_FALSE(detectionPage.Tabs().isTabEnabled(kChannelTab));
  EXPECT_FALSE(Editable(kChannelTab, 1));
  EXPECT_EQ(Value(kExpansionTab, 3), "4");
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// The digital output drives the value typed into its cell, and refuses one
// beyond a byte before anything is stored or driven.
TEST_F(ModulePagesTest, ATqm17DigitalOutputDrivesTheTypedValue) {
  const CComPtr<ITqm17ChannelDigitalOut> output = ChannelOf(aitTqm17, 5, 18).As<ITqm17ChannelDigitalOut>();
  // 255 is the largest value a byte holds, so the page is first checked at the upper edge of the
  // range.
  ASSERT_EQ(output->put_WriteValue(255), S_OK);
  PropertiesDialog& dialog = Open(output);
  EXPECT_EQ(Label(kChannelTab, 1), "Port Value");
  EXPECT_EQ(Value(kChannelTab, 1), "255");
  EXPECT_TRUE(Editable(kChannelTab, 1));
  Type(kChannelTab, 1, "17");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ((Read<ITqm17ChannelDigitalOut, BYTE>(output, &ITqm17ChannelDigitalOut::get_WriteValue)), 17);
  const int driven = hardware_.Find("writeio 13 33");
  // The result is used as an index into the log, so a negative one has to stop the test here.
  ASSERT_GE(driven, 0);
  // The logged call ends with the value driven. The blank in front of it matters: without it a 117
  // would pass for 17.
  EXPECT_TRUE(hardware_.calls[driven].ends_with(" 17")) << hardware_.calls[driven];
  EXPECT_EQ(Value(kChannelTab, 1), "17");

  // The log already holds the write of 17, so the loop below starts with the calls made after this
  // point.
  const std::size_t before = hardware_.calls.size();
  // 256 is the first value that does not fit into a byte.
  Type(kChannelTab, 1, "256");
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_EQ(errors_, std::vector<std::string>{"Overflow"});
  // Cut down to a byte, 256 would have been stored as 0; the 17 shows that nothing was written.
  EXPECT_EQ((Read<ITqm17ChannelDigitalOut, BYTE>(output, &ITqm17ChannelDigitalOut::get_WriteValue)), 17);
  for (std::size_t i = before; i < hardware_.calls.size(); ++i)
    EXPECT_FALSE(hardware_.calls[i].starts_with("writeio 13 33")) << hardware_.calls[i];
}

}  // namespace
}  // namespace properties_test
