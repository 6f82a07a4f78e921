// The sheets of analog-output channels and digital ports on the real model:
// the slider and "Update Output" reach the simulated board's DAC, the bit
// boxes and Write reach its port pins, and the rows of the kinds.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "com/ccomvariant.h"
#include "quendo/digital_io.h"
#include "sheet_fixture.h"
#include "sheets/output_port_sheets.h"
#include "sheets/tree_sheet_launcher.h"
#include "simulated_board.h"
#include "testing/text_fits.h"

namespace sheets_test {
namespace {

// Works the sheets of analog output channels and digital ports and follows each value along its
// path: from the control to the model object and on to the simulated board's DAC or pins. The
// small finders pick controls by object name, caption or frame, while the fixture class adds the
// channels and ports to the board. Most checks sit inside the script, because the sheet's controls
// can be examined only while it is open; what must outlast OK or Cancel is checked afterwards. A
// port's direction has to be applied before Write can be used, and the scripts keep to that order.
template <class Control>
Control* Named(ui::PropertySheet& sheet, int page, const char* name) {
  return sheet.GetPage(page)->findChild<Control*>(QString::fromUtf8(name));
}

// Compares the whole caption, including case and any mnemonic ampersand, and gives null when no
// button on the page matches.
QPushButton* ButtonOn(ui::PropertySheet& sheet, int page, const char* text) {
  for (QPushButton* button : sheet.GetPage(page)->findChildren<QPushButton*>()) {
    if (button->text() == QString::fromUtf8(text)) return button;
  }
  return nullptr;
}

// The label that shows the value is told from the plain captions by its sunken frame. The first
// such label wins, so another sunken label found earlier on the page would be read in its place.
QLabel* LabelWithFrame(ui::PropertySheet& sheet, int page) {
  for (QLabel* label : sheet.GetPage(page)->findChildren<QLabel*>()) {
    if (label->frameShadow() == QFrame::Sunken) return label;
  }
  return nullptr;
}

class OutputPortSheetTest : public SheetTest {
 protected:
  // Returns item 1 of the new card's channels, because the sheets open on a channel and not on its
  // card. The position travels to Add as a VARIANT: the calls below pass 0 for direct outputs and
  // 1 for the Pxm2.
  CComPtr<IOutputChannel> AddOutputChannel(AnalogOutputType type, DeviceBaseChannel base, LONG position) {
    CComPtr<IAnalogOutputs> outputs;
    EXPECT_EQ(board_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    EXPECT_EQ(outputs->Add(type, base, CComVariant(position), &output), S_OK);
    CComPtr<IOutputChannels> channels;
    EXPECT_EQ(output->get_Channels(&channels), S_OK);
    CComPtr<IOutputChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  // The callers compare the result exactly, which works because -2.5 and 3.25 have exact binary
  // forms.
  static float OutputValueOf(IOutputChannel* channel) {
    FLOAT value = 0;
    EXPECT_EQ(channel->get_OutputValue(&value), S_OK);
    return value;
  }
};

TEST_F(OutputPortSheetTest, SliderWritesTheValueAndUpdateOutputReachesTheBoardsDac) {
  const CComPtr<IOutputChannel> channel = AddOutputChannel(aotDirect, dbcVyxDirectOutput0, 0);
  // Stored before the sheet opens, so that the slider's first position proves the page loads the
  // channel's value: 2.5 x 1000 = 2500.
  ASSERT_EQ(channel->put_OutputValue(2.5f), S_OK);
  std::optional<std::string> renamed;
  WithSheet(
      [&](ui::PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Analog Output Properties");
        EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Dialog", "Name"}));
        auto* slider = ControlOn<QSlider>(sheet, 0);
        // The slider counts thousandths of a volt: its ends stand for -10 and +10 volts, and one
        // tick interval for 1 volt.
        EXPECT_EQ(slider->minimum(), -10000);
        EXPECT_EQ(slider->maximum(), 10000);
        EXPECT_EQ(slider->tickInterval(), 1000);
        EXPECT_EQ(slider->value(), 2500);
        EXPECT_EQ(LabelWithFrame(sheet, 0)->text().toStdString(), "2.5000");
        // The page has the range box for a direct output too, but keeps it hidden; the Pxm2 test
        // below finds it visible.
        EXPECT_FALSE(ControlOn<QCheckBox>(sheet, 0)->isVisible());
        test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/analog_output_sheet.png"));
        test_support::ExpectTextFits(sheet, QStringLiteral("analog_output_sheet.png"));

        slider->setValue(-2500);  // as a drag does, notification by notification
        EXPECT_EQ(LabelWithFrame(sheet, 0)->text().toStdString(), "-2.5000");
        // The model follows the slider at once, before any button is pressed.
        EXPECT_EQ(OutputValueOf(channel), -2.5f);
        // With -2.5 volts the sum is 7.5 x 65535 / 20 = 24575.625, so the DAC gets 24575, where
        // rounding would give 24576.
        ButtonOn(sheet, 0, "Update Output")->click();
        // (v + 10) x 65535 / 20, truncated
        EXPECT_EQ(SimulatedBoard().dac(0), 24575);
        ASSERT_TRUE(sheet.SetActivePage(1));
        auto* name = ControlOn<QLineEdit>(sheet, 1);
        name->setText("Valve drive");
        emit name->textEdited("Valve drive");
        sheet.PressButton(Button::Ok);
      },
      [&] {
        sheets::OnOutputChannelProperties(CComPtr<IVyxBase>(channel.Get()),
                                          [&](const std::string& text) { renamed = text; });
      });
  // The new name arrives in two places, at the callback and in the channel itself, and both are
  // checked.
  EXPECT_EQ(renamed, "Valve drive");
  EXPECT_EQ(NameOf(channel), "Valve drive");
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// The slider's moves stay in the model when the sheet is cancelled.
TEST_F(OutputPortSheetTest, CancelKeepsTheSlidersValueAndPxm2OffersItsRangeJumper) {
  const CComPtr<IOutputChannel> channel = AddOutputChannel(aotPxm2, dbcVyxChannel0, 1);
  // Preset to the range the card is not expected to have, so the check two lines down passes only
  // if the getter filled it in.
  OutputRangeJumper jumper = orjBipolar5;
  ASSERT_EQ(channel.As<IPxm2Channel>()->get_OutputRangeJumper(&jumper), S_OK);
  ASSERT_EQ(jumper, orjBipolar10);
  WithSheet(
      [&](ui::PropertySheet& sheet) {
        auto* slider = ControlOn<QSlider>(sheet, 0);
        auto* tenVolt = ControlOn<QCheckBox>(sheet, 0);
        ASSERT_TRUE(tenVolt->isVisible());
        EXPECT_TRUE(tenVolt->isChecked());
        EXPECT_EQ(slider->maximum(), 10000);
        // Clearing the box narrows the slider at once, without Apply: its ends go from 10000 to
        // 5000 on either side.
        tenVolt->click();
        EXPECT_EQ(slider->minimum(), -5000);
        EXPECT_EQ(slider->maximum(), 5000);
        // Chosen inside the new limits, since QSlider clamps a position beyond them; 3250 becomes
        // 3.25 volts.
        slider->setValue(3250);
        sheet.PressButton(Button::Cancel);
      },
      [&] { sheets::OnOutputChannelProperties(CComPtr<IVyxBase>(channel.Get()), [](const std::string&) {}); });
  ASSERT_EQ(channel.As<IPxm2Channel>()->get_OutputRangeJumper(&jumper), S_OK);
  // The jumper was written on the click as well, so Cancel takes back neither the range nor the
  // value.
  EXPECT_EQ(jumper, orjBipolar5);
  EXPECT_EQ(OutputValueOf(channel), 3.25f);
}

TEST_F(OutputPortSheetTest, BitBoxesAndWriteSetTheBoardsPinsAndAValueOutOfRangeWritesNothing) {
  const CComPtr<IPort> port = AddPort(diotDirectP2, dbaP2Address0, 1);
  PortConfiguration direction = pcOutput;
  ASSERT_EQ(port->get_Configuration(&direction), S_OK);
  ASSERT_EQ(direction, pcInput);
  sheets::PortSheetOutcome outcome;
  WithSheet(
      [&](ui::PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "P2 Properties");
        EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"I/O", "Stops", "Starts", "Name"}));
        // The page has boxes for the high byte even on an eight-bit port and only hides them,
        // which is why D8 can be found here.
        EXPECT_FALSE(Named<QCheckBox>(sheet, 0, "D8")->isVisible());
        auto* output = ControlOn<QCheckBox>(sheet, 0);
        ASSERT_EQ(output->text().toStdString(), "Output");
        QPushButton* write = ButtonOn(sheet, 0, "Write");
        EXPECT_FALSE(output->isChecked());
        EXPECT_FALSE(write->isEnabled());
        output->click();
        // The click alone only notes a new direction. Apply carries it into the port, and from
        // then on Write can be used and Read cannot.
        sheet.PressButton(Button::Apply);
        EXPECT_TRUE(write->isEnabled());
        EXPECT_FALSE(ButtonOn(sheet, 0, "Read")->isEnabled());
        auto* decimal = Named<QLineEdit>(sheet, 0, "Decimal Value");
        // Starts the bits from a known 0, because each click on a box flips one bit of the number.
        // D0 and D7 make 1 + 128 = 129, D0 off leaves 128, and D0 on again gives 129, the 0x81 the
        // board then receives.
        decimal->setText("0");
        emit decimal->textEdited("0");
        Named<QCheckBox>(sheet, 0, "D0")->click();
        Named<QCheckBox>(sheet, 0, "D7")->click();
        EXPECT_EQ(decimal->text().toStdString(), "129");
        Named<QCheckBox>(sheet, 0, "D0")->click();
        EXPECT_EQ(decimal->text().toStdString(), "128");
        Named<QCheckBox>(sheet, 0, "D0")->click();
        write->click();
        EXPECT_EQ(SimulatedBoard().portOutput(false, 0), 0x81);
        test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/port_sheet.png"));
        test_support::ExpectTextFits(sheet, QStringLiteral("port_sheet.png"));

        // 300 is 256 + 32 + 8 + 4, so it needs bit 8 and lies above 255, the most an eight-bit
        // port can hold.
        decimal->setText("300");
        emit decimal->textEdited("300");
        EXPECT_TRUE(Named<QCheckBox>(sheet, 0, "D8")->isChecked());  // the hidden high byte follows
        write->click();
        // Fatal, because the next two lines index the first box. A count of exactly one also shows
        // that the earlier Write raised none.
        ASSERT_EQ(services_.messageBox->shown.size(), 1u);
        EXPECT_EQ(services_.messageBox->shown[0].text, "Value out of range for this Digital IO port.");
        EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
        sheet.PressButton(Button::Ok);
      },
      [&] { outcome = sheets::OnPortProperties(CComPtr<IVyxBase>(port.Get()), [](const std::string&) {}); });
  // OK closed the sheet with 300 still in the field, yet the pins and the port's stored value both
  // keep the 129 of the last accepted Write.
  EXPECT_EQ(SimulatedBoard().portOutput(false, 0), 0x81);
  LONG value = 0;
  ASSERT_EQ(port->get_WriteValue(&value), S_OK);
  EXPECT_EQ(value, 129);
  ASSERT_EQ(port->get_Configuration(&direction), S_OK);
  EXPECT_EQ(direction, pcOutput);
  EXPECT_TRUE(outcome.scanListChanged);
  EXPECT_TRUE(outcome.modified);
}

// The direction waits for Apply: changed and cancelled, the port keeps its own.
TEST_F(OutputPortSheetTest, ACancelledDirectionChangeLeavesThePortAndMarksNothing) {
  const CComPtr<IPort> port = AddPort(diotDirectP2, dbaP2Address0, 2);
  PortConfiguration before = pcInput;
  ASSERT_EQ(port->get_Configuration(&before), S_OK);
  sheets::PortSheetOutcome outcome;
  WithSheet(
      [](ui::PropertySheet& sheet) {
        ControlOn<QCheckBox>(sheet, 0)->click();
        // The click already counts as a pending change for the sheet, although the port has not
        // been touched.
        EXPECT_TRUE(sheet.GetButton(Button::Apply)->isEnabled());
        sheet.PressButton(Button::Cancel);
      },
      [&] { outcome = sheets::OnPortProperties(CComPtr<IVyxBase>(port.Get()), [](const std::string&) {}); });
  PortConfiguration after = pcInput;
  ASSERT_EQ(port->get_Configuration(&after), S_OK);
  EXPECT_EQ(after, before);
  // This flag comes back true even after Cancel, so it does not tell whether the port was changed;
  // modified is the one that differs between OK and Cancel.
  EXPECT_TRUE(outcome.scanListChanged);
  EXPECT_FALSE(outcome.modified);
}

// What the I/O page offers by kind of port: directions the port can take,
// Read for what it can read, Write for what it can write, and its width.
TEST_F(OutputPortSheetTest, TheIoPageOffersWhatEachKindOfPortCanDo) {
  // Here output is whether the box opens checked, and outputChangeable whether it can be clicked:
  // a port of fixed direction shows it in a disabled box. In these rows read is the opposite of
  // output and write equals it, as the page opens with the port's present direction.
  const struct {
    const char* name;
    DigitalIOType type;
    DeviceBaseAddress address;
    LONG item;
    bool output, outputChangeable, read, write, wide;
  } cases[] = {
      {"P2 port A, an input", diotDirectP2, dbaP2Address0, 1, false, true, true, false, false},
      {"Pxm23 port A, input only", diotPxm23, dbaP2Address1, 1, false, false, true, false, false},
      {"Pxm24 port C, output only", diotPxm24, dbaP2Address1, 3, true, false, false, true, false},
      {"P3, sixteen bits", diotDirectP3, dbaP3Address0, 1, false, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CComPtr<IPort> port = AddPort(c.type, c.address, c.item);
    WithSheet(
        [&](ui::PropertySheet& sheet) {
          auto* output = ControlOn<QCheckBox>(sheet, 0);
          EXPECT_EQ(output->isChecked(), c.output);
          EXPECT_EQ(output->isEnabled(), c.outputChangeable);
          EXPECT_EQ(ButtonOn(sheet, 0, "Read")->isEnabled(), c.read);
          EXPECT_EQ(ButtonOn(sheet, 0, "Write")->isEnabled(), c.write);
          // D15 is the top bit of the high byte and speaks for the whole upper row of boxes.
          EXPECT_EQ(Named<QCheckBox>(sheet, 0, "D15")->isVisible(), c.wide);
          sheet.PressButton(Button::Cancel);
        },
        [&] { sheets::OnPortProperties(CComPtr<IVyxBase>(port.Get()), [](const std::string&) {}); });
    EXPECT_TRUE(services_.messageBox->shown.empty());
    // The Pxm23 and Pxm24 rows use the same address, so each round clears its card away before the
    // next one adds its own.
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(board_->get_DigitalIOs(&cards), S_OK);
    ASSERT_EQ(cards->RemoveAll(), S_OK);
  }
}

// The tree's Properties commands on an output channel and on ports of every
// kind: OK marks the project changed (the channel, the port or its name may
// have changed), Cancel leaves it as it was.
TEST_F(OutputPortSheetTest, OkOnAnOutputChannelOrPortSheetMarksTheProjectAndCancelDoesNot) {
  // Takes the place of the document: it drops view updates and keeps only the modified flag, the
  // one thing this test asks about.
  struct Link final : explorer::tree::DocumentLink {
    void UpdateAllViews(explorer::ViewHint) override {}
    void SetModifiedFlag(bool value) override { modified = value; }
    bool modified = false;
  } link;
  sheets::TreeSheetLauncher launcher(link);
  // The launcher chooses the sheet by command number, so these two have to agree with the numbers
  // it handles.
  constexpr UINT kOutputChannelProperties = 32845;
  constexpr UINT kPortProperties = 32850;
  // All three objects are added while the table is being built and stay on the board together, so
  // each needs an address of its own.
  const struct {
    const char* name;
    UINT command;
    CComPtr<IVyxBase> object;
  } cases[] = {
      {"output channel", kOutputChannelProperties,
       CComPtr<IVyxBase>(AddOutputChannel(aotDirect, dbcVyxDirectOutput0, 0).Get())},
      {"direct P2 port", kPortProperties, CComPtr<IVyxBase>(AddPort(diotDirectP2, dbaP2Address0, 1).Get())},
      {"direct P3 port", kPortProperties, CComPtr<IVyxBase>(AddPort(diotDirectP3, dbaP3Address0, 1).Get())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.object);
    for (const Button button : {Button::Cancel, Button::Ok}) {
      // Cleared for each sheet, otherwise the true left by one row's OK would still be there for
      // the next row's Cancel.
      link.modified = false;
      // The launcher opens the sheet itself, so the script goes straight to the dialog runner. The
      // cast to a reference throws std::bad_cast if some other kind of dialog comes up.
      services_.dialogRunner->script = [button](QDialog& dialog) {
        dynamic_cast<ui::PropertySheet&>(dialog).PressButton(button);
      };
      launcher.DispatchObjectSheet(c.command, c.object.Get(), nullptr);
      EXPECT_EQ(link.modified, button == Button::Ok);
    }
  }
}

// The P3 port of a unit outside the Series 2000 is read by the unit's scans
// alone: its sheet opens without a box, with nothing offered that the port
// would refuse.
TEST_F(OutputPortSheetTest, AP3PortReadOnlyByScansOpensWithoutABox) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->Add(dtPelmora100, Missing(), &unit), S_OK);
  const CComPtr<IPort> port = AddPort(diotDirectP3, dbaP3Address0, 1, unit.Get());
  ASSERT_TRUE(port);
  ASSERT_TRUE(FAILED(port->Update())) << "the case this test is about";
  // Clears the thread's COM error object, so that nothing left by the refused Update can be taken
  // for an error of the sheet.
  SetErrorInfo(0, nullptr);
  WithSheet(
      [](ui::PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "P3 Properties");
        EXPECT_FALSE(ButtonOn(sheet, 0, "Read")->isEnabled());
        EXPECT_FALSE(ButtonOn(sheet, 0, "Write")->isEnabled());
        EXPECT_FALSE(ControlOn<QCheckBox>(sheet, 0)->isEnabled());
        test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/p3_port_scans_only.png"));
        sheet.PressButton(Button::Cancel);
      },
      [&] { sheets::OnPortProperties(CComPtr<IVyxBase>(port.Get()), [](const std::string&) {}); });
  // The call to front() is reached only when the check fails, because gtest evaluates the streamed
  // text in that case alone; on an empty list it would be undefined.
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
}

// Port C of the P2 connector of the parallel-port unit and of the ISA board:
// the page reads the port's pins as it opens, without a box, and Write sets
// them (the connector's 8255 lies in registers 16 to 19 of both devices).
TEST_F(OutputPortSheetTest, PortCOfTheUnitsAndIsaBoardsP2ReadsAndWritesItsPins) {
  // An 8255 has its ports A, B and C in consecutive registers followed by the control register, so
  // port C is at 16 + 2 = 18.
  constexpr unsigned kPortCRegister = 18;
  const struct {
    const char* name;
    // Sets the level on port C's pins, or none when given nullopt. Both functions look the device
    // up when they are called, so the table can be built before the loop adds the devices.
    std::function<void(std::optional<std::uint8_t>)> drive;
    std::function<std::uint8_t()> written;
  } cases[] = {
      {"Pelmora1", [](std::optional<std::uint8_t> pins) { PelmoraUnit().setDigitalInput(kPortCRegister, pins); },
       [] { return PelmoraUnit().registerValue(kPortCRegister); }},
      {"IsaBoard", [](std::optional<std::uint8_t> pins) { IsaBoard().setDigitalInput(kPortCRegister, pins); },
       [] { return IsaBoard().registerValue(kPortCRegister); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDevice> device;
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(c.name), Missing(), &device), S_OK);
    const CComPtr<IPort> port = AddPort(diotDirectP2, dbaP2Address0, 3, device.Get());
    ASSERT_TRUE(port);
    // Has to come before the sheet opens, as the page reads the pins while opening; 0x5A is the 90
    // expected in the field.
    c.drive(0x5A);
    WithSheet(
        [&](ui::PropertySheet& sheet) {
          EXPECT_EQ(sheet.windowTitle().toStdString(), "P2 Properties");
          auto* decimal = Named<QLineEdit>(sheet, 0, "Decimal Value");
          EXPECT_EQ(decimal->text().toStdString(), "90");
          ControlOn<QCheckBox>(sheet, 0)->click();
          sheet.PressButton(Button::Apply);
          // 165 is 0xA5, the complement of 0x5A, so every bit has to change and a bit left
          // unwritten would show.
          decimal->setText("165");
          emit decimal->textEdited("165");
          // The outside level is withdrawn before the port, now an output, writes to the same
          // pins.
          c.drive(std::nullopt);
          ButtonOn(sheet, 0, "Write")->click();
          sheet.PressButton(Button::Cancel);
        },
        [&] { sheets::OnPortProperties(CComPtr<IVyxBase>(port.Get()), [](const std::string&) {}); });
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
    // Write went to the register at once, so the Cancel that followed does not undo it.
    EXPECT_EQ(c.written(), 165);
  }
}

TEST(OutputPortSheetRows, KindsKeepTheirCaptionsAndPages) {
  // A page type of 0 does not mean a sheet with the name alone: the analog output row has 0 with
  // nameOnly false, while diotTrxDirect has 115 with nameOnly true.
  struct Case {
    ObjectType holder;
    LONG type;
    const char* caption;
    int ioPageType;
    bool nameOnly;
  };
  const Case cases[] = {
      {otAO, aotPxm5, "Analog Output Properties", 0, false},
      {otDIO, diotDirectP3, "P3 Properties", 105, false},
      {otDIO, diotTrxDirect, "Tremolux Digital I/O Properties", 115, true},
      {otDIO, diotPxm20, "Pxm20 Properties", 20, false},
      {otDIO, diotPxm208, "Pxm208 Properties", 107, false},
  };
  for (const Case& c : cases) {
    const sheets::OutputPortSheetRow* row = sheets::OutputPortSheetOf(c.holder, c.type);
    ASSERT_NE(row, nullptr) << c.caption;
    EXPECT_STREQ(row->caption, c.caption);
    EXPECT_EQ(row->ioPageType, c.ioPageType) << c.caption;
    EXPECT_EQ(row->nameOnly, c.nameOnly) << c.caption;
  }
  // These two kinds have no sheet, and the lookup says so with null.
  EXPECT_EQ(sheets::OutputPortSheetOf(otDIO, diotKthDigitalInput), nullptr);
  EXPECT_EQ(sheets::OutputPortSheetOf(otDIO, diotKthDigitalOutput), nullptr);
}

}  // namespace
}  // namespace sheets_test
