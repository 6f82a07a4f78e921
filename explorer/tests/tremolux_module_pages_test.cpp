// The sheets of the Tremolux unit's modules and of the unit itself on the
// real model of the default machine: the option card fitted in a Tqm10
// (which gives its channels the filter page), the Tqm14's excitation with
// the amplitude checked before anything is written, the Tqm18's excitation
// source with a followed sweep, and the unit's own options.
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

#include "sheets/device_options_page.h"
#include "sheets/tqm18_module_page.h"
#include "tremolux_fixture.h"

namespace sheets_test {
namespace {

constexpr std::uint32_t kTqm14Identification = 425;
using explorer_test::kTqm18Identification;

using TremoluxModuleSheetTest = TremoluxSheetTest;

TEST_F(TremoluxModuleSheetTest, Tqm10OptionCardPageFitsAFilterCardThatItsChannelsThenOffer) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm10A, 4);
  ASSERT_NE(module, nullptr);
  RunObjectSheet(CComPtr<IVyxBase>(module.Get()), [](ui::PropertySheet& sheet) {
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Tqm10 Properties");
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Name", "Options"}));
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_TRUE(Named<QRadioButton>(sheet, 1, "Programmable Gate Array (PGA) card")->isChecked());
    Named<QRadioButton>(sheet, 1, "Tqm12 LPF card")->click();
    Shot(sheet, "tqm10_option_card.png");
    sheet.PressButton(Button::Ok);
  });
  TremoluxOption option = trxoNone;
  ASSERT_EQ(module.As<ITqm10A>()->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoTqm12);

  std::vector<std::string> tabs;
  RunChannelSheet(ChannelOf(module, 1), [&](ui::PropertySheet& sheet) {
    tabs = Tabs(sheet);
    sheet.PressButton(Button::Cancel);
  });
  EXPECT_EQ(tabs, (std::vector<std::string>{"Range", "Scaling", "Stops", "Starts", "Name", "Options"}));
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// An amplitude the waveform cannot take is refused before anything is
// written; one it can take is written with the waveform, the unit locked and
// the module updated on the simulated unit, and the sheet closes.
TEST_F(TremoluxModuleSheetTest, Tqm14ExcitationChecksTheAmplitudeBeforeWriting) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm14, FittedPosition(kTqm14Identification));
  ASSERT_NE(module, nullptr);
  const CComPtr<ITqm14> tqm14 = module.As<ITqm14>();
  ASSERT_EQ(tqm14->put_ExcitationWaveform(wewSine), S_OK);
  ASSERT_EQ(tqm14->put_ExcitationAmplitude(5.0f), S_OK);
  bool refusedOpen = false, acceptedOpen = true;
  RunObjectSheet(CComPtr<IVyxBase>(module.Get()), [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Name", "Excitation"}));
    ASSERT_TRUE(sheet.SetActivePage(1));
    QComboBox* waveform = Named<QComboBox>(sheet, 1, "Waveform");
    EXPECT_EQ(waveform->currentText().toStdString(), "Sine");
    Choose(waveform, "Random");
    sheet.PressButton(Button::Ok);
    refusedOpen = sheet.isVisible();
    Type(Named<QLineEdit>(sheet, 1, "Amplitude"), "1.7");
    Type(Named<QLineEdit>(sheet, 1, "Frequency"), "500");
    Shot(sheet, "tqm14_excitation.png");
    sheet.PressButton(Button::Ok);
    acceptedOpen = sheet.isVisible();
    if (acceptedOpen) sheet.PressButton(Button::Cancel);
  });
  EXPECT_TRUE(refusedOpen);
  EXPECT_FALSE(acceptedOpen);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << services_.messageBox->shown.back().text;
  EXPECT_EQ(services_.messageBox->shown[0].text, "Excitation Amplitude can not exceed 1.7 volts!");
  Tqm14ExcitationWaveform waveform = wewSine;
  ASSERT_EQ(tqm14->get_ExcitationWaveform(&waveform), S_OK);
  EXPECT_EQ(waveform, wewRandom);
  FLOAT value = 0;
  ASSERT_EQ(tqm14->get_ExcitationAmplitude(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 1.7f);
  ASSERT_EQ(tqm14->get_ExcitationFreq(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 500.0f);
  EXPECT_TRUE(Locked());
}

// The refusal leaves the module as it was: neither waveform nor amplitude changes.
TEST_F(TremoluxModuleSheetTest, ARefusedTqm14AmplitudeWritesNothing) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm14, FittedPosition(kTqm14Identification));
  ASSERT_NE(module, nullptr);
  const CComPtr<ITqm14> tqm14 = module.As<ITqm14>();
  ASSERT_EQ(tqm14->put_ExcitationWaveform(wewSine), S_OK);
  ASSERT_EQ(tqm14->put_ExcitationAmplitude(5.0f), S_OK);
  RunObjectSheet(CComPtr<IVyxBase>(module.Get()), [&](ui::PropertySheet& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    Choose(Named<QComboBox>(sheet, 1, "Waveform"), "Random");
    sheet.PressButton(Button::Ok);
    sheet.PressButton(Button::Cancel);
  });
  Tqm14ExcitationWaveform waveform = wewRandom;
  ASSERT_EQ(tqm14->get_ExcitationWaveform(&waveform), S_OK);
  EXPECT_EQ(waveform, wewSine);
  FLOAT amplitude = 0;
  ASSERT_EQ(tqm14->get_ExcitationAmplitude(&amplitude), S_OK);
  EXPECT_FLOAT_EQ(amplitude, 5.0f);
  EXPECT_FALSE(Locked());
}

// Sine hides the sweep's fields and the mode reaches the module at once; a
// buffer over the page's limit is refused before Start; Start sends the
// sweep through the unit's driver to the simulated module, one entry a step
// (the sweep is sent whole, so there is nothing left to follow). Apply
// writes the fields.
TEST_F(TremoluxModuleSheetTest, Tqm18OptionsSwitchModesStartAndApply) {
  const LONG position = FittedPosition(kTqm18Identification);
  const CComPtr<IAnalogInput> module = AddModule(aitTqm18, position);
  ASSERT_NE(module, nullptr);
  const CComPtr<ITqm18> tqm18 = module.As<ITqm18>();
  const auto sweepEntries = [bank = static_cast<unsigned>(position) + 1] {
    const std::vector<sim::TremoluxBusCommand> commands = TremoluxUnit().expansionCommands();
    return std::count_if(commands.begin(), commands.end(), [&](const sim::TremoluxBusCommand& c) {
      return c.bank == bank && c.command == 0xDF && !c.data.empty() && c.data[0] == 0x3F;
    });
  };
  const auto entriesBefore = sweepEntries();
  RunObjectSheet(CComPtr<IVyxBase>(module.Get()), [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Name", "Options"}));
    ASSERT_TRUE(sheet.SetActivePage(1));
    auto& page = dynamic_cast<sheets::Tqm18ModulePage&>(*sheet.GetPage(1));
    QComboBox* mode = Named<QComboBox>(sheet, 1, "Excitation Mode");
    EXPECT_EQ(mode->currentText().toStdString(), "Swept");
    QLineEdit* end = Named<QLineEdit>(sheet, 1, "End Frequency");
    EXPECT_TRUE(end->isVisible());
    Shot(sheet, "tqm18_module_swept.png");
    Choose(mode, "Sine");
    EXPECT_FALSE(end->isVisible());
    EXPECT_EQ(Named<QLabel>(sheet, 1, "Frequency")->text().toStdString(), "Frequency");
    Tqm18ExcitationMode written = tqm18esSwept;
    EXPECT_EQ(tqm18->get_ExcitationMode(&written), S_OK);
    EXPECT_EQ(written, tqm18esSine);
    Shot(sheet, "tqm18_module_sine.png");
    Choose(mode, "Swept");
    EXPECT_TRUE(end->isVisible());
    Type(Named<QLineEdit>(sheet, 1, "Buffer Size"), "1281");
    Named<QPushButton>(sheet, 1, "Start")->click();
    ASSERT_EQ(services_.messageBox->shown.size(), 1u);  // the range message
    Type(Named<QLineEdit>(sheet, 1, "Buffer Size"), "200");
    Type(Named<QLineEdit>(sheet, 1, "End Frequency"), "400");
    Named<QPushButton>(sheet, 1, "Start")->click();
    EXPECT_FALSE(page.Sweeping());
    EXPECT_EQ(sheet.GetPage(1)->findChild<QProgressBar*>()->value(), 200);
    Shot(sheet, "tqm18_module_swept_sent.png");
    Type(Named<QLineEdit>(sheet, 1, "Over-Range Level (%)"), "50");
    sheet.PressButton(Button::Ok);
  });
  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << services_.messageBox->shown.back().text;
  EXPECT_EQ(sweepEntries() - entriesBefore, 200);
  FLOAT value = 0;
  ASSERT_EQ(tqm18->get_OverRangeLevel(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 50.0f);
  ASSERT_EQ(tqm18->get_ExcitationEndFreq(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 400.0f);
  LONG steps = 0;
  ASSERT_EQ(tqm18->get_ExcitationBufferSize(&steps), S_OK);
  EXPECT_EQ(steps, 200);
}

// The mode reaches the module when it is chosen, and Start sets the
// excitation up in it at once, so a sheet cancelled after either has still
// written: the sheet ends applied and its caller counts the change.
TEST_F(TremoluxModuleSheetTest, Tqm18ModeChosenOrStartedThenCancelledEndsTheSheetApplied) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm18, FittedPosition(kTqm18Identification));
  ASSERT_NE(module, nullptr);
  const struct {
    const char* what;
    void (*act)(ui::PropertySheet&);
  } writes[] = {
      {"mode chosen", [](ui::PropertySheet& shown) { Choose(Named<QComboBox>(shown, 0, "Excitation Mode"), "Sine"); }},
      {"started", [](ui::PropertySheet& shown) { Named<QPushButton>(shown, 0, "Start")->click(); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.what);
    sheets::Tqm18ModulePage page;
    page.SetObject(CComPtr<IUnknown>(module.Get()));
    ui::PropertySheet sheet("Tqm18 Properties");
    sheet.AddPage(page);
    WithSheet(
        [&](ui::PropertySheet& shown) {
          write.act(shown);
          shown.PressButton(Button::Cancel);
        },
        [&] { EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL); });
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.back().text;
    EXPECT_TRUE(sheet.Applied());
  }
  Tqm18ExcitationMode mode = tqm18esSwept;
  ASSERT_EQ(module.As<ITqm18>()->get_ExcitationMode(&mode), S_OK);
  EXPECT_EQ(mode, tqm18esSine);
}

// Escape pressed while Start talks to the unit off the window's thread is
// not dropped: the sheet is cancelled once Start has ended (as applied, for
// Start wrote). Without Escape the sheet stays open.
TEST_F(TremoluxModuleSheetTest, Tqm18EscapeDuringStartCancelsTheSheetOnceStartHasEnded) {
  const CComPtr<IAnalogInput> module = AddModule(aitTqm18, FittedPosition(kTqm18Identification));
  ASSERT_NE(module, nullptr);
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "no key");
    sheets::Tqm18ModulePage page;
    page.SetObject(CComPtr<IUnknown>(module.Get()));
    ui::PropertySheet sheet("Tqm18 Properties");
    sheet.AddPage(page);
    bool givenDuringStart = false;
    bool openAfterStart = false;
    WithSheet(
        [&](ui::PropertySheet& shown) {
          if (escape) {
            QTimer::singleShot(0, &shown, [&] {
              QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
              QApplication::sendEvent(shown.focusWidget() ? shown.focusWidget() : &shown, &press);
              givenDuringStart = shown.isVisible();
            });
          }
          Named<QPushButton>(shown, 0, "Start")->click();
          openAfterStart = shown.isVisible();
          test_support::WaitUntilServed([&] { return !shown.isVisible(); }, escape ? 10000 : 200);
          if (!escape) {
            EXPECT_TRUE(shown.isVisible());
          }
        },
        [&] { EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL); });
    EXPECT_EQ(givenDuringStart, escape);
    EXPECT_TRUE(openAfterStart) << "acted on only once Start had ended";
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.back().text;
    EXPECT_TRUE(sheet.Applied());
  }
}

// The unit's own Options page writes the option card, the pre-start rate and the lock.
TEST_F(TremoluxModuleSheetTest, UnitOptionsPageWritesTheOptionCardAndPreStartRate) {
  const auto page = sheets::DeviceOptionsPage::TremoluxOptions();
  page->SetObject(CComPtr<IUnknown>(unit_.Get()));
  ui::PropertySheet sheet("Tremolux/516 High-Speed Data Acquisition System");
  sheet.AddPage(*page);
  WithSheet(
      [](ui::PropertySheet& shown) {
        EXPECT_TRUE(Named<QRadioButton>(shown, 0, "PGA")->isChecked());
        Named<QRadioButton>(shown, 0, "Tqm13 LPF with SSH")->click();
        Named<QCheckBox>(shown, 0, "Enable Pre-Start Rate")->click();
        const auto edits = shown.GetPage(0)->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 4);  // divisor, buffer size, idle interval, pre-start rate
        Type(edits[3], "500");
        Named<QCheckBox>(shown, 0, "Lock Device")->click();
        Shot(shown, "tremolux_unit_options.png");
        shown.PressButton(Button::Ok);
      },
      [&] { EXPECT_EQ(sheet.DoModal(), ui::IDOK); });
  EXPECT_TRUE(services_.messageBox->shown.empty());
  const CComPtr<ITremolux> tremolux = unit_.As<ITremolux>();
  TremoluxOption option = trxoNone;
  ASSERT_EQ(tremolux->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoTqm13);
  FLOAT rate = 0;
  ASSERT_EQ(tremolux->get_PreStartScanRate(&rate), S_OK);
  EXPECT_FLOAT_EQ(rate, 500.0f);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(tremolux->get_EnablePreStartScanRate(&enabled), S_OK);
  EXPECT_NE(enabled, VARIANT_FALSE);
  EXPECT_TRUE(Locked());
}

}  // namespace
}  // namespace sheets_test
