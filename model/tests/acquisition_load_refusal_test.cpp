// LoadAcq on saved files edited by hand: one rich saved acquisition (a
// board with cards, outputs, a timer, a counter and ports, and a Tremolux
// unit with its modules) and one table of one-value edits. A value this system never writes (a type, a
// position, a mode, a flag, a count, a rate, a number that is none or out of
// its type, a reference to nothing) refuses the whole file with a text that
// names the element, the attribute and the value, and leaves the system as
// it was; an object placed where an earlier one of the file stands says that
// its position is taken. A timer saved at 15 Hz to 15.259 Hz (kept as asked
// by an earlier writer) loads at the lowest frequency its divisor gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/automation.h"
#include "com/ccomvariant.h"
#include "devices_fake_hardware.h"
#include "system_on_fake_hardware.h"
#include "module/server.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/conditions.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/errors.h"
#include "quendo/modules_tqm.h"
#include "testing/temp_folder.h"

namespace {

using acquisition_test::AcquisitionLoadChecker;
using acquisition_test::LoadCheck;

std::string Refusal(const std::string& element, const std::string& attributes, const std::string& why) {
  return "The file cannot be loaded: element \"" + element + "\" has " + attributes + ", " + why + ".";
}
std::string Invalid(const std::string& element, const std::string& attribute, const std::string& value) {
  return Refusal(element, attribute + "=\"" + value + "\"", "which is not a valid value");
}

class AcqLoadRefusalTest : public devices_test::SystemOnFakeHardware {
 protected:
  void SetUp() override {
    SystemOnFakeHardware::SetUp();
    if (HasFatalFailure()) return;
    CComPtr<IAcq> acq;
    ASSERT_EQ(system_->Add(&acq), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->Add(dtOstrane2000, com::MissingArgument(), &device_), S_OK) << Error();
    AddItems();
    CComPtr<IDevice> unit;
    ASSERT_EQ(devices->Add(dtTremolux516, com::MissingArgument(), &unit), S_OK) << Error();
    AddModules(unit);
    ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8((folder_ / "rig.xml").string())), S_OK) << Error();
    std::ifstream in(folder_ / "rig.xml", std::ios::binary);
    rig_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void TearDown() override {
    device_.Release();
    SystemOnFakeHardware::TearDown();
  }
  static std::string Error() { return acquisition_test::TakeErrorText(); }

  // One item of every kind whose saved values the cases edit, their channels
  // in the scan list.
  void AddItems() {
    CComPtr<IAnalogOutputs> outputs;
    ASSERT_EQ(device_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    ASSERT_EQ(outputs->Add(aotPxm2, dbcVyxChannel0, CComVariant(0), &output), S_OK) << Error();
    output.Release();
    ASSERT_EQ(outputs->Add(aotPxm5, dbcVyxChannel9, CComVariant(0), &output), S_OK) << Error();
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(inputs->Add(aitPxm8, dbcVyxChannel2, CComVariant(0), &card), S_OK) << Error();
    ASSERT_EQ(card->AddToScanList(), S_OK) << Error();
    card.Release();
    // A second card of the place, at its other module position.
    ASSERT_EQ(inputs->Add(aitPxm8, dbcVyxChannel2, CComVariant(1), &card), S_OK) << Error();
    card.Release();
    ASSERT_EQ(inputs->Add(aitPxm7, dbcVyxChannel5, CComVariant(0), &card), S_OK) << Error();
    card.Release();
    ASSERT_EQ(inputs->Add(aitPxm19, dbcVyxChannel15, CComVariant(0), &card), S_OK) << Error();
    ASSERT_EQ(card->AddToScanList(), S_OK) << Error();
    CComPtr<ITimerOutputs> timers;
    ASSERT_EQ(device_->get_TimerOutputs(&timers), S_OK);
    CComPtr<ITimerOutput> timer;
    ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK) << Error();
    CComPtr<ICounters> counters;
    ASSERT_EQ(device_->get_Counters(&counters), S_OK);
    CComPtr<ICounter> counter;
    ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << Error();
    ASSERT_EQ(counter->AddToScanList(), S_OK) << Error();
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> digital;
    ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0), &digital), S_OK) << Error();
    ASSERT_EQ(digital->AddToScanList(), S_OK) << Error();
  }

  // The first channel of the board's first analog-input card.
  void FirstChannel(CComPtr<IInputChannel>& channel) {
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(inputs->get_Item(1, &card), S_OK);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(card->get_Channels(&channels), S_OK);
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  }

  // A Tremolux unit with the modules whose saved values the cases edit: a
  // Tqm14 and a Tqm17 whose first counter channel watches one setpoint.
  void AddModules(IDevice* unit) {
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> module;
    ASSERT_EQ(inputs->Add(aitTqm14, dbcTremoluxExpansionPort, CComVariant(0), &module), S_OK) << Error();
    module.Release();
    ASSERT_EQ(inputs->Add(aitTqm17, dbcTremoluxExpansionPort, CComVariant(1), &module), S_OK) << Error();
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(module->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(2, &channel), S_OK);
    CComPtr<ITqm17ChannelCounter> counter = channel.As<ITqm17ChannelCounter>();
    ASSERT_TRUE(counter);
    CComPtr<IDetectionSetpoints> setpoints;
    ASSERT_EQ(counter->get_DetectionSetpoints(&setpoints), S_OK);
    CComPtr<IDetectionSetpoint> setpoint;
    ASSERT_EQ(setpoints->Add(dtBelowLowLimit, dwLowWord, &setpoint), S_OK) << Error();
  }

  // The rig's text with the first `attribute` after the anchors (found one
  // after the other) given `value`.
  std::string RigWith(const std::vector<std::string>& anchors, const std::string& attribute,
                      const std::string& value) const {
    std::string text = rig_;
    std::size_t from = 0;
    for (const std::string& anchor : anchors) {
      from = text.find(anchor, from);
      EXPECT_NE(from, std::string::npos) << anchor;
      if (from == std::string::npos) return text;
    }
    return WithValueFrom(std::move(text), from, attribute, value);
  }
  // `text` with the first `attribute` after `from` given `value`.
  static std::string WithValueFrom(std::string text, std::size_t from, const std::string& attribute,
                                   const std::string& value) {
    const std::string key = " " + attribute + "=\"";
    const std::size_t at = text.find(key, from);
    EXPECT_NE(at, std::string::npos) << attribute;
    if (at == std::string::npos) return text;
    const std::size_t start = at + key.size();
    text.replace(start, text.find('"', start) - start, value);
    return text;
  }
  // The rig's text with the first element `name` (and what it holds) twice.
  std::string RigWithTwice(const std::string& name) const {
    std::string text = rig_;
    const std::size_t from = text.find("<" + name + " ");
    const std::string end = "</" + name + ">";
    const std::size_t to = text.find(end, from);
    EXPECT_NE(to, std::string::npos) << name;
    if (from == std::string::npos || to == std::string::npos) return text;
    const std::string element = text.substr(from, to + end.size() - from);
    return text.insert(to + end.size(), element);
  }
  // Where the element `name` begins and ends (its end tag included), the
  // first after the anchors; npos when there is none.
  std::pair<std::size_t, std::size_t> ElementAt(const std::string& text, const std::vector<std::string>& anchors,
                                                const std::string& name) const {
    std::size_t from = 0;
    for (const std::string& anchor : anchors) {
      from = text.find(anchor, from);
      if (from == std::string::npos) return {from, from};
    }
    std::size_t begin = text.find("<" + name, from);
    while (begin != std::string::npos && std::string(" />").find(text[begin + name.size() + 1]) == std::string::npos)
      begin = text.find("<" + name, begin + 1);
    if (begin == std::string::npos) return {begin, begin};
    const std::size_t close = text.find('>', begin);
    if (text[close - 1] == '/') return {begin, close + 1};
    const std::string end = "</" + name + ">";
    return {begin, text.find(end, begin) + end.size()};
  }
  // The rig's text without the first element `name` after the anchors, or
  // with it written twice.
  std::string RigWithout(const std::vector<std::string>& anchors, const std::string& name) const {
    std::string text = rig_;
    const auto [begin, end] = ElementAt(text, anchors, name);
    EXPECT_NE(begin, std::string::npos) << name;
    return begin == std::string::npos ? text : text.erase(begin, end - begin);
  }
  std::string RigWithRepeated(const std::vector<std::string>& anchors, const std::string& name) const {
    std::string text = rig_;
    const auto [begin, end] = ElementAt(text, anchors, name);
    EXPECT_NE(begin, std::string::npos) << name;
    return begin == std::string::npos ? text : text.insert(end, text.substr(begin, end - begin));
  }
  // The rig's text with the first element `name` after the anchors (its end
  // tag too) named `renamed`.
  std::string RigWithRenamed(const std::vector<std::string>& anchors, const std::string& name,
                             const std::string& renamed) const {
    std::string text = rig_;
    const auto [begin, end] = ElementAt(text, anchors, name);
    EXPECT_NE(begin, std::string::npos) << name;
    if (begin == std::string::npos) return text;
    const std::string endTag = "</" + name + ">";
    if (text.compare(end - endTag.size(), endTag.size(), endTag) == 0)
      text.replace(end - endTag.size(), endTag.size(), "</" + renamed + ">");
    return text.replace(begin + 1, name.size(), renamed);
  }
  // The value of the first `attribute` after the anchors.
  std::string FirstValue(const std::vector<std::string>& anchors, const std::string& attribute) const {
    std::size_t from = 0;
    for (const std::string& anchor : anchors) from = rig_.find(anchor, from);
    const std::size_t at = rig_.find(" " + attribute + "=\"", from) + attribute.size() + 3;
    return rig_.substr(at, rig_.find('"', at) - at);
  }
  // The rig's text without the first `attribute` after the anchors.
  std::string RigWithoutAttribute(const std::vector<std::string>& anchors, const std::string& attribute) const {
    std::string text = rig_;
    std::size_t from = 0;
    for (const std::string& anchor : anchors) from = text.find(anchor, from);
    const std::size_t at = text.find(" " + attribute + "=\"", from);
    EXPECT_NE(at, std::string::npos) << attribute;
    if (at == std::string::npos) return text;
    return text.erase(at, text.find('"', at + attribute.size() + 3) + 1 - at);
  }
  // `text` with `added` (an attribute) after the first `attribute` that
  // follows the anchors.
  static std::string WithAttributeAdded(std::string text, const std::vector<std::string>& anchors,
                                        const std::string& attribute, const std::string& added) {
    std::size_t from = 0;
    for (const std::string& anchor : anchors) from = text.find(anchor, from);
    const std::size_t at = text.find(" " + attribute + "=\"", from);
    EXPECT_NE(at, std::string::npos) << attribute;
    if (at == std::string::npos) return text;
    return text.insert(text.find('"', at + attribute.size() + 3) + 1, " " + added);
  }
  // `text` with `content` first inside the first element `name` (a
  // self-closing one opened for it).
  static std::string WithContent(std::string text, const std::string& name, const std::string& content) {
    const std::size_t open = text.find("<" + name + " ");
    const std::size_t close = open == std::string::npos ? open : text.find('>', open);
    EXPECT_NE(close, std::string::npos) << name;
    if (close == std::string::npos) return text;
    if (text[close - 1] == '/') return text.replace(close - 1, 2, ">" + content + "</" + name + ">");
    return text.insert(close + 1, content);
  }
  std::filesystem::path Write(const std::string& text) const {
    std::ofstream(folder_ / "edited.xml", std::ios::binary | std::ios::trunc) << text;
    return folder_ / "edited.xml";
  }
  // Loads `text` as a saved file, which must be refused with `refusal`, and
  // hands back what the load checker then finds of the file.
  LoadCheck LoadRefused(AcquisitionLoadChecker& checker, const std::string& text, const std::string& refusal) {
    const std::filesystem::path file = Write(text);
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), VYX_E_INVALID_VALUE);
    EXPECT_EQ(Error(), refusal);
    const LoadCheck check = checker.Check(file);
    Error();
    return check;
  }


  test_support::TempFolder folder_{"acq-load-refusal"};
  CComPtr<IDevice> device_;
  std::string rig_;
};

TEST_F(AcqLoadRefusalTest, AValueThisSystemNeverWritesRefusesTheFileAndChangesNothing) {
  const std::string pxm19 = "AnalogInputType=\"" + std::to_string(aitPxm19) + "\"";
  const std::string pxm5 = "AnalogOutputType=\"" + std::to_string(aotPxm5) + "\"";
  const std::string pxm7 = "AnalogInputType=\"" + std::to_string(aitPxm7) + "\"";
  const std::string tqm14 = "AnalogInputType=\"" + std::to_string(aitTqm14) + "\"";
  const std::string tqm17 = "AnalogInputType=\"" + std::to_string(aitTqm17) + "\"";
  const std::string pxm81 = std::to_string(aitPxm81);
  const auto set = [&](std::vector<std::string> anchors, std::string attribute, std::string value) {
    return [=, this] { return RigWith(anchors, attribute, value); };
  };
  const struct {
    const char* what;
    std::function<std::string()> edit;
    std::string refusal;
  } cases[] = {
      // The devices and their settings.
      {"a device type no device has", set({"<Device "}, "DeviceType", "12345"), Invalid("Device", "DeviceType", "12345")},
      {"a device type that is no number", set({"<Device "}, "DeviceType", "abc"), Invalid("Device", "DeviceType", "abc")},
      {"a negative buffer size", set({"<Device "}, "InternalBufferSize", "-1"),
       Invalid("Device", "InternalBufferSize", "-1")},
      {"a buffer size with a fraction", set({"<Device "}, "InternalBufferSize", "5011.5"),
       Invalid("Device", "InternalBufferSize", "5011.5")},
      {"a buffer size written again as another", set({"<Device "}, "IdleInterval", "5011"),
       Invalid("Device", "IdleInterval", "5011")},
      {"no data file name", set({"<DataStore "}, "DataFileName", ""), Invalid("DataStore", "DataFileName", "")},
      {"a clock divisor of 0", set({"<Device "}, "ExternalClockDivisor", "0"),
       Invalid("Device", "ExternalClockDivisor", "0")},
      // The configuration.
      {"a scan rate that is no number", set({"<Config "}, "ScanRate", "abc"), Invalid("Config", "ScanRate", "abc")},
      {"a negative scan rate", set({"<Config "}, "ScanRate", "-5"), Invalid("Config", "ScanRate", "-5")},
      {"a scan rate of 0", set({"<Config "}, "ScanRate", "0"), Invalid("Config", "ScanRate", "0")},
      {"a scan rate past every device", set({"<Config "}, "ScanRate", "1e30"), Invalid("Config", "ScanRate", "1e30")},
      {"a selected start that is not there", set({"<SelectedStart "}, "StartID", "99"),
       Refusal("SelectedStart", "StartType=\"19\" StartID=\"99\"", "which names nothing the file holds")},
      {"a scanned channel that is not there", set({"<ScannedObject "}, "ScannableID", "999"),
       Refusal("ScannedObject", "ScannableType=\"5\" DeviceID=\"1\" ExpansionID=\"1\" ScannableID=\"999\"",
               "which names nothing the file holds")},
      // The conditions.
      {"a negative scan count", set({"Name=\"ScanCount\""}, "Value", "-1"), Invalid("Parameter", "Value", "-1")},
      {"a scan count past 32 bits", set({"Name=\"ScanCount\""}, "Value", "1000000000000"),
       Invalid("Parameter", "Value", "1000000000000")},
      {"a start level that is no number (which its setter refuses)", set({"Name=\"Level\""}, "Value", "nan"),
       Invalid("Parameter", "Value", "nan")},
      {"a start level that underflows a 32-bit real", set({"Name=\"Level\""}, "Value", "1e-46"),
       Invalid("Parameter", "Value", "1e-46")},
      {"a pattern with a fraction", set({"Name=\"Pattern\""}, "Value", "1.5"), Invalid("Parameter", "Value", "1.5")},
      // The channel base.
      {"units no channel has", set({"<Scannable "}, "Units", "999"), Invalid("Scannable", "Units", "999")},
      {"units with a fraction", set({"<Scannable "}, "Units", "3.6"), Invalid("Scannable", "Units", "3.6")},
      {"an input that cannot be scanned", set({"<Scannable "}, "Scannable", "0"), Invalid("Scannable", "Scannable", "0")},
      // (the refusal shows the byte as the replacement character)
      {"a name that is no UTF-8", set({"<Scannable "}, "Name", "In\xff"), Invalid("Scannable", "Name", "In\\xff")},
      {"a sampling interval there is none of", set({"<Scannable "}, "SamplingInterval", "99"),
       Invalid("Scannable", "SamplingInterval", "99")},
      {"a scaling factor that is no number", set({"<Scannable "}, "UserM", "nan"), Invalid("Scannable", "UserM", "nan")},
      {"an offset past a 32-bit real", set({"<Scannable "}, "UserB", "1e999"), Invalid("Scannable", "UserB", "1e999")},
      {"a flag written as 5", set({"<Scannable "}, "EnableUserScaling", "5"),
       Invalid("Scannable", "EnableUserScaling", "5")},
      // Cards, outputs, ports, counters and timers.
      {"a compensation type there is none of", set({pxm19}, "CompensationType", "9"),
       Invalid("AnalogInput", "CompensationType", "9")},
      {"a range the channel does not have", set({pxm19, "<Scannable "}, "SelectedRange", "999"),
       Refusal("Scannable", "SelectedRange=\"999\"",
               "but channel \"ChannelCJC\" of device \"Ostrane2000\" offers 1 range")},
      {"a range with a fraction", set({pxm19, "<Scannable "}, "SelectedRange", "2.5"),
       Invalid("Scannable", "SelectedRange", "2.5")},
      {"a module position the card does not have", set({pxm19}, "ModulePosition", "1"),
       Invalid("AnalogInput", "ModulePosition", "1")},
      {"a module limit the card does not have", set({pxm19}, "ModuleLimit", "9"),
       Refusal("AnalogInput", pxm19 + " ModuleLimit=\"9\"", "which this system never writes together")},
      {"an output channel type of another card", set({pxm5, "<Scannable "}, "OutputChannelType", "0"),
       Invalid("Scannable", "OutputChannelType", "0")},
      {"a Pxm5 value far outside its range", set({pxm5, "<Scannable "}, "Value", "1e30"),
       Invalid("Scannable", "Value", "1e30")},
      {"a port value wider than the port", set({"<Ports"}, "WriteValue", "99999"),
       Invalid("Scannable", "WriteValue", "99999")},
      {"a counter type there is none of", set({"<Counter "}, "CounterType", "99"),
       Invalid("Counter", "CounterType", "99")},
      {"a counter position there is none of", set({"<Counter "}, "CounterPosition", "9"),
       Invalid("Counter", "CounterPosition", "9")},
      {"a counter saved twice", [&] { return RigWithTwice("Counter"); },
       Refusal("Counter", "CounterPosition=\"0\"", "but position 0 is already taken")},
      {"an edge flag written as 7", set({"<CounterChannels"}, "RisingEdge", "7"),
       Invalid("Scannable", "RisingEdge", "7")},
      // Types, places, values and jumpers of cards, outputs, timers and counters.
      {"an output type there is none of", set({"<AnalogOutput "}, "AnalogOutputType", "5"),
       Invalid("AnalogOutput", "AnalogOutputType", "5")},
      {"a base channel that is no number", set({"<AnalogOutput "}, "BaseChannel", "x"),
       Invalid("AnalogOutput", "BaseChannel", "x")},
      {"an output value that is no number", set({"<OutputChannels"}, "Value", "abc"), Invalid("Scannable", "Value", "abc")},
      {"an output range jumper there is none of", set({"<OutputChannels"}, "OutputRangeJumper", "9"),
       Invalid("Scannable", "OutputRangeJumper", "9")},
      {"an attenuation jumper there is none of", set({"<AnalogInput "}, "AttentuationJumper", "7"),
       Invalid("Scannable", "AttentuationJumper", "7")},
      {"a timer position there is none of", set({"<TimerOutput "}, "TimerPosition", "7"),
       Invalid("TimerOutput", "TimerPosition", "7")},
      {"a timer frequency past the clock", set({"<TimerChannels"}, "Frequency", "1e9"),
       Invalid("TimerChannel", "Frequency", "1e9")},
      {"a counter mode there is none of", set({"<CounterChannels"}, "CounterMode", "5"),
       Invalid("Scannable", "CounterMode", "5")},
      {"a counter value that is no number", set({"<CounterChannels"}, "Value", "many"),
       Invalid("Scannable", "Value", "many")},
      {"a port direction there is none of", set({"<Ports"}, "PortConfiguration", "7"),
       Invalid("Scannable", "PortConfiguration", "7")},
      // Values the puts of cards and modules would clamp or refuse.
      {"a Pxm7 lowest frequency below 0", set({pxm7, "<Scannable "}, "MinFreq", "-10"),
       Invalid("Scannable", "MinFreq", "-10")},
      {"a Tqm14 excitation below its lowest frequency", set({tqm14}, "ExcitationFreq", "5"),
       Invalid("AnalogInput", "ExcitationFreq", "5")},
      {"a Tqm17 counter level past 12.5 V", set({tqm17, "<Scannable Name=\"Counter"}, "Level", "20"),
       Invalid("Scannable", "Level", "20")},
      {"a detection type there is none of", set({"<DetectionSetpoint "}, "DetectionType", "5"),
       Invalid("DetectionSetpoint", "DetectionType", "5")},
      // A card type changed: its module limit, written for the reader, no
      // longer goes with it. Changed with the limit, a card that needs the
      // whole place finds it taken by the card before it.
      {"a card type whose module limit is another", set({"<AnalogInput "}, "AnalogInputType", pxm81),
       Refusal("AnalogInput", "AnalogInputType=\"" + pxm81 + "\" ModuleLimit=\"2\"",
               "which this system never writes together")},
      {"a card type and limit whose place an earlier card took",
       [&] {
         const std::string text = RigWith({"<AnalogInput ", "</AnalogInput>"}, "AnalogInputType", pxm81);
         return WithValueFrom(text, text.find("</AnalogInput>"), "ModuleLimit", "1");
       },
       Refusal("AnalogInput", "BaseChannel=\"2\" ModulePosition=\"1\"",
               "but position 2 is already taken by an earlier element with AnalogInputType=\"" +
                   std::to_string(aitPxm8) + "\"")},
  };
  {  // the rig as saved loads
    CComPtr<IAcq> loaded;
    ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(Write(rig_).string()), &loaded), S_OK) << Error();
    loaded.Release();
    ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  }
  AcquisitionLoadChecker checker(system_, folder_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadCheck check = LoadRefused(checker, c.edit(), c.refusal);
    EXPECT_EQ(check.result, VYX_E_INVALID_VALUE);
    EXPECT_EQ(check.broken, "");
  }
}

// An element lost or written twice would shift settings onto the wrong
// channels or drop them: the file is refused, naming what is wrong.
TEST_F(AcqLoadRefusalTest, AnElementLostOrWrittenTwiceRefusesTheFile) {
  const std::string pxm8 = "AnalogInputType=\"" + std::to_string(aitPxm8) + "\"";
  const auto has = [](const std::string& element, const std::string& what) {
    return "The file cannot be loaded: element \"" + element + "\" has " + what + ".";
  };
  const struct {
    const char* what;
    std::string text;
    std::string refusal;
  } cases[] = {
      {"a card's first channel lost", RigWithout({pxm8, "<InputChannels"}, "Scannable"),
       has("InputChannels", "7 elements for the 8 items it saves")},
      {"a card's channel written twice", RigWithRepeated({pxm8, "<InputChannels"}, "Scannable"),
       has("InputChannels", "9 elements for the 8 items it saves")},
      {"a digital card's second port lost", RigWithout({"<Ports", "<Scannable ", "/>"}, "Scannable"),
       has("Ports", "2 elements for the 3 items it saves")},
      {"the configuration lost", RigWithout({}, "Config"),
       has("Acquisition", "no element \"Config\", which this system always writes")},
      {"the scan list lost", RigWithout({}, "ScanList"),
       has("Config", "no element \"ScanList\", which this system always writes")},
      {"the data store lost", RigWithout({}, "DataStore"),
       has("Acquisition", "no element \"DataStore\", which this system always writes")},
      {"the acquisition's starts lost", RigWithout({"</Devices>"}, "Starts"),
       has("Acquisition", "no element \"Starts\", which this system always writes")},
      {"a timer's channels lost", RigWithout({"<TimerOutput "}, "TimerChannels"),
       has("TimerOutput", "no element \"TimerChannels\", which this system always writes")},
      {"the scan rate lost", RigWithoutAttribute({"<Config "}, "ScanRate"),
       has("Config", "no ScanRate, which this system always writes")},
      {"a channel's start written twice", RigWithRepeated({pxm8, "<Starts"}, "Start"),
       has("Start", "StartType=\"" + FirstValue({pxm8, "<Starts", "<Start "}, "StartType") +
                        "\", which an earlier element has too")},
  };
  AcquisitionLoadChecker checker(system_, folder_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadRefused(checker, c.text, c.refusal).broken, "");
  }
}

// The readers' own questions name every attribute and element this system
// writes in each place: whatever else a file holds there would be dropped
// without a word, so the file is refused, naming the element and what it
// holds. XML's own xml: attributes, comments and the hand edits any XML tool
// makes load as before.
TEST_F(AcqLoadRefusalTest, WhatNoReaderAsksForRefusesTheFile) {
  const std::string never = "which this system never writes there";
  const auto moved = [&] {
    // A ScannedObject taken out of the scan list into the data store.
    std::string text = rig_;
    const auto [begin, end] = ElementAt(text, {"<ScanList"}, "ScannedObject");
    const std::string item = text.substr(begin, end - begin);
    return WithContent(text.erase(begin, end - begin), "DataStore", item);
  };
  const struct {
    const char* what;
    std::string text;
    std::string refusal;
  } cases[] = {
      {"an attribute typed beside one it resembles",
       WithAttributeAdded(rig_, {"<Scannable "}, "UserM", "UserMM=\"99\""),
       Refusal("Scannable", "UserMM=\"99\"", never)},
      {"an attribute of no kind", WithAttributeAdded(rig_, {"<Config "}, "Name", "Foo=\"1\""),
       Refusal("Config", "Foo=\"1\"", never)},
      {"an attribute in the wrong case", WithAttributeAdded(rig_, {"<Config "}, "ScanRate", "scanrate=\"500\""),
       Refusal("Config", "scanrate=\"500\"", never)},
      {"an attribute in a namespace", WithAttributeAdded(rig_, {"<Config "}, "ScanRate", "q:ScanRate=\"500\""),
       Refusal("Config", "q:ScanRate=\"500\"", never)},
      {"an element inside a channel", WithContent(rig_, "Scannable", "<Note Text=\"x\"/>"),
       Refusal("Scannable", "element \"Note\"", never)},
      {"an element inside the acquisition", WithContent(rig_, "Acquisition", "<Notes/>"),
       Refusal("Acquisition", "element \"Notes\"", never)},
      {"a scanned channel moved into the data store", moved(),
       Refusal("DataStore", "element \"ScannedObject\"", never)},
      {"text inside the configuration", WithContent(rig_, "Config", "fast"),
       Refusal("Config", "the text \"fast\"", "which this system never writes")},
      // An item of a collection under another name: its reader would take
      // its attributes all the same.
      {"a scan-list entry renamed", RigWithRenamed({"<ScanList"}, "ScannedObject", "Foo"),
       Refusal("ScanList", "element \"Foo\"", never)},
      {"a start renamed", RigWithRenamed({"<Starts"}, "Start", "Foo"), Refusal("Starts", "element \"Foo\"", never)},
      {"a stop renamed", RigWithRenamed({"<Stops"}, "Stop", "Foo"), Refusal("Stops", "element \"Foo\"", never)},
      {"a parameter renamed", RigWithRenamed({"<Parameters"}, "Parameter", "Foo"),
       Refusal("Parameters", "element \"Foo\"", never)},
      {"a card's channel renamed", RigWithRenamed({"<InputChannels"}, "Scannable", "Foo"),
       Refusal("InputChannels", "element \"Foo\"", never)},
      {"a port renamed", RigWithRenamed({"<Ports"}, "Scannable", "Foo"), Refusal("Ports", "element \"Foo\"", never)},
      {"a timer channel renamed", RigWithRenamed({"<TimerChannels"}, "TimerChannel", "Foo"),
       Refusal("TimerChannels", "element \"Foo\"", never)},
      {"a timer channel named as the channels of cards", RigWithRenamed({"<TimerChannels"}, "TimerChannel", "Scannable"),
       Refusal("TimerChannels", "element \"Scannable\"", never)},
      {"a device renamed", RigWithRenamed({"<Devices"}, "Device", "Foo"), Refusal("Devices", "element \"Foo\"", never)},
      {"an input card renamed", RigWithRenamed({"<AnalogInputs"}, "AnalogInput", "Foo"),
       Refusal("AnalogInputs", "element \"Foo\"", never)},
      {"an output card renamed", RigWithRenamed({"<AnalogOutputs"}, "AnalogOutput", "Foo"),
       Refusal("AnalogOutputs", "element \"Foo\"", never)},
      {"a digital card renamed", RigWithRenamed({"<DigitalIOs"}, "DigitalIO", "Foo"),
       Refusal("DigitalIOs", "element \"Foo\"", never)},
      {"a counter renamed", RigWithRenamed({"<Counters"}, "Counter", "Foo"),
       Refusal("Counters", "element \"Foo\"", never)},
      {"a timer renamed", RigWithRenamed({"<TimerOutputs"}, "TimerOutput", "Foo"),
       Refusal("TimerOutputs", "element \"Foo\"", never)},
      {"a Tqm17 setpoint renamed", RigWithRenamed({"<DetectionSetpoints"}, "DetectionSetpoint", "Foo"),
       Refusal("DetectionSetpoints", "element \"Foo\"", never)},
  };
  AcquisitionLoadChecker checker(system_, folder_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadRefused(checker, c.text, c.refusal).broken, "");
  }
}

// Outside the root element XML allows no text, and a document type
// declaration would name entities that are not expanded here (a name read
// as "&nm;"): such a file is no acquisition this system reads.
TEST_F(AcqLoadRefusalTest, TextAfterTheRootAndADocumentTypeRefuseTheFile) {
  const std::size_t root = rig_.find("<Acquisition ");
  ASSERT_NE(root, std::string::npos);
  const std::string entity =
      std::string(rig_).insert(root, "<!DOCTYPE Acquisition [<!ENTITY nm \"Renamed\">]>\n");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"text after the root's end tag", rig_ + "garbage"},
      {"a document type declaring an entity", WithValueFrom(entity, entity.find("<Acquisition "), "Name", "&nm;")},
      {"a document type alone", std::string(rig_).insert(root, "<!DOCTYPE Acquisition>\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = Write(c.text);
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), VYX_E_NO_ACQUISITION_IN_FILE);
    EXPECT_EQ(Error(), "A valid acquisition was not found at [" + file.string() + "].");
    LONG count = 0;
    ASSERT_EQ(system_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
  }
}

// Edits any XML tool may make load and save the same file again.
TEST_F(AcqLoadRefusalTest, HandEditsOfAnyXmlToolStillLoad) {
  const auto replaced = [](std::string text, const std::regex& what, const std::string& with) {
    return std::regex_replace(text, what, with);
  };
  const auto utf16 = [](const std::string& text) {
    // The rig is ASCII: each byte becomes one little-endian unit, after a BOM.
    std::string wide = "\xFF\xFE";
    for (const char c : std::regex_replace(text, std::regex("encoding='UTF-8'"), "encoding='UTF-16'")) {
      wide += c;
      wide += '\0';
    }
    return wide;
  };
  // The attributes of the Config start tag in the opposite order.
  const auto reordered = [&] {
    std::string text = rig_;
    const std::size_t open = text.find("<Config ") + 8;
    const std::size_t close = text.find('>', open);
    const std::string tag = text.substr(open, close - open);
    const bool selfClosing = tag.ends_with("/");
    std::vector<std::string> attributes;
    const std::regex attribute(R"re(([\w:]+="[^"]*"))re");
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
      attributes.push_back(it->str());
    std::string reversed;
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) reversed += (reversed.empty() ? "" : " ") + *it;
    return text.replace(open, close - open, reversed + (selfClosing ? "/" : ""));
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"other indentation", replaced(rig_, std::regex("\n"), "\n\t ")},
      {"CRLF line ends", replaced(rig_, std::regex("\n"), "\r\n")},
      {"reordered attributes", reordered()},
      {"single quotes", replaced(rig_, std::regex(R"re(="([^"]*)")re"), "='$1'")},
      {"comments", WithContent(WithContent(rig_, "Config", "<!-- fast -->"), "Acquisition", "<!-- mine -->")},
      {"a byte order mark", "\xEF\xBB\xBF" + rig_},
      {"UTF-16", utf16(rig_)},
      {"Latin-1", replaced(rig_, std::regex("encoding='UTF-8'"), "encoding='ISO-8859-1'")},
      {"an xml: attribute", WithAttributeAdded(rig_, {"<Config "}, "Name", "xml:lang=\"en\"")},
  };
  const std::string saved = acquisition_test::SavedAcquisitionText(Write(rig_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IAcq> loaded;
    ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(Write(c.text).string()), &loaded), S_OK) << Error();
    ASSERT_EQ(system_->SaveAcq(2, CComBSTR::FromUtf8((folder_ / "again.xml").string())), S_OK) << Error();
    EXPECT_EQ(acquisition_test::SavedAcquisitionText(folder_ / "again.xml"), saved);
    loaded.Release();
    ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  }
}

// A pre-start count is refused only with a stop other than ScanCount: the
// refusal names the conflict, not the count.
TEST_F(AcqLoadRefusalTest, APreStartCountWithAnotherStopNamesTheStop) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->get_Item(1, &acq), S_OK);
  CComPtr<IStops> stops;
  ASSERT_EQ(acq->get_Stops(&stops), S_OK);
  CComPtr<IStop> manual;
  ASSERT_EQ(stops->get_ItemByType(sptManual, &manual), S_OK);
  CComPtr<IInputChannel> channel;
  ASSERT_NO_FATAL_FAILURE(FirstChannel(channel));
  CComPtr<IStops> channelStops;
  ASSERT_EQ(channel->get_Stops(&channelStops), S_OK);
  CComPtr<IStop> level;
  ASSERT_EQ(channelStops->get_ItemByType(sptLevelAbove, &level), S_OK);
  const struct {
    const char* what;
    IStop* stop;
    const char* count;
  } cases[] = {
      {"the acquisition's manual stop, the highest count", manual, "2147483647"},
      {"a channel's stop", level, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.stop->UseAsAcqStop(), S_OK) << Error();
    const std::filesystem::path saved = folder_ / "stop.xml";
    ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(saved.string())), S_OK) << Error();
    std::ifstream in(saved, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::filesystem::path file = Write(WithValueFrom(text, text.find("<Config "), "PreStartScanCount", c.count));
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), VYX_E_INVALID_VALUE);
    EXPECT_EQ(Error(), Refusal("Config", "PreStartScanCount=\"" + std::string(c.count) + "\"",
                               "but pre-start scans need the ScanCount stop, and element \"SelectedStop\" selects "
                               "another"));
  }
}

// A text this system saves (a name, a units label, a data file name) holds
// nothing XML cannot write: the setters refuse it and keep the old text, so
// every save still succeeds; a file holding one is refused.
TEST_F(AcqLoadRefusalTest, TextsAFileCannotCarryAreRefused) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->get_Item(1, &acq), S_OK);
  CComPtr<IDataStore> store;
  ASSERT_EQ(acq->get_DataStore(&store), S_OK);
  CComPtr<IInputChannel> channel;
  ASSERT_NO_FATAL_FAILURE(FirstChannel(channel));
  const std::string dataFile = (folder_ / "data.bin").string();
  const struct {
    const char* what;
    std::function<HRESULT(BSTR)> put;
    std::function<std::u16string()> get;
  } setters[] = {
      {"acquisition name", [&](BSTR t) { return acq->put_Name(t); },
       [&] { CComBSTR v; acq->get_Name(&v); return std::u16string(v.View()); }},
      {"device name", [&](BSTR t) { return device_->put_Name(t); },
       [&] { CComBSTR v; device_->get_Name(&v); return std::u16string(v.View()); }},
      {"channel name", [&](BSTR t) { return channel->put_Name(t); },
       [&] { CComBSTR v; channel->get_Name(&v); return std::u16string(v.View()); }},
      {"units label", [&](BSTR t) { return channel->put_UnitsLabel(t); },
       [&] { CComBSTR v; channel->get_UnitsLabel(&v); return std::u16string(v.View()); }},
      {"data file name",
       [&](BSTR t) { return store->put_DataFileName(t); },
       [&] { CComBSTR v; store->get_DataFileName(&v); return std::u16string(v.View()); }},
  };
  // Control characters, the two non-characters, half a surrogate pair
  // (followed by another character, alone, at the end) and a NUL.
  const std::u16string refused[] = {u"a\u0001", u"a\u000F",     u"a\uFFFE",   u"a\uFFFF",
                                    u"a\xD800" u"b", u"a\xDC00" u"b", u"a\xD800", std::u16string(u"a\0b", 3)};
  const std::u16string taken = u"Tab\tLF\nCR\r \u00e9 \xD83D\xDE00";
  const std::u16string takenFile = com::Utf8ToUtf16(dataFile) + taken;
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.what);
    const std::u16string before = setter.get();
    for (const std::u16string& text : refused) {
      // A data file name keeps its folder: only the text is wrong.
      const bool fileName = std::string_view(setter.what) == "data file name";
      const std::u16string wanted = fileName ? com::Utf8ToUtf16(dataFile) + text : text;
      EXPECT_EQ(setter.put(CComBSTR(std::u16string_view(wanted))), VYX_E_INVALID_VALUE);
      EXPECT_NE(Error(), "");
      EXPECT_EQ(setter.get(), before);
    }
    const std::u16string good = std::string_view(setter.what) == "data file name" ? takenFile : taken;
    ASSERT_EQ(setter.put(CComBSTR(std::u16string_view(good))), S_OK) << Error();
  }
  // What the setters took saves and loads back.
  const std::filesystem::path file = folder_ / "texts.xml";
  ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(file.string())), S_OK) << Error();
  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << Error();
  CComBSTR name;
  ASSERT_EQ(loaded->get_Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name.View()), taken);
  loaded.Release();
  ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  std::filesystem::remove(com::Utf16ToUtf8(takenFile));
  // A file holding what no setter takes: the refusal names the character.
  const struct {
    const char* what;
    const char* element;
    const char* attribute;
    const char* value;
    std::string shown;
  } files[] = {
      {"a control character by reference", "Config", "Name", "&#1;", "\\x01"},
      {"a shift-in in a label", "Scannable", "UnitsLabel", "deg&#15;C", "deg\\x0fC"},
      {"U+FFFF", "Config", "Name", "\xEF\xBF\xBF", "U+FFFF"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    const std::filesystem::path edited = Write(RigWith({"<" + std::string(f.element) + " "}, f.attribute, f.value));
    CComPtr<IAcq> refusedLoad;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(edited.string()), &refusedLoad), VYX_E_INVALID_VALUE);
    EXPECT_EQ(Error(), Invalid(f.element, f.attribute, f.shown));
  }
}

// The setters keep no value that is not a number: it would be saved as text
// no reader takes back.
TEST_F(AcqLoadRefusalTest, ScalingAndLevelsThatAreNoNumberAreRefusedBySetters) {
  CComPtr<IInputChannel> channel;
  ASSERT_NO_FATAL_FAILURE(FirstChannel(channel));
  CComPtr<IStarts> starts;
  ASSERT_EQ(channel->get_Starts(&starts), S_OK);
  CComPtr<IStart> start;
  ASSERT_EQ(starts->get_ItemByType(sttLevelAbove, &start), S_OK);
  CComPtr<IStartLevelAbove> level = start.As<IStartLevelAbove>();
  ASSERT_TRUE(level);
  for (const FLOAT value : {std::numeric_limits<FLOAT>::quiet_NaN(), std::numeric_limits<FLOAT>::infinity(),
                            -std::numeric_limits<FLOAT>::infinity()}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(channel->put_UserM(value), VYX_E_OUT_OF_RANGE);
    EXPECT_EQ(Error(), "M must be a finite number.");
    EXPECT_EQ(channel->put_UserB(value), VYX_E_OUT_OF_RANGE);
    EXPECT_NE(Error(), "");
    EXPECT_EQ(level->put_Level(value), VYX_E_INVALID_VALUE);
    EXPECT_NE(Error(), "");
  }
  FLOAT kept = 0;
  ASSERT_EQ(channel->get_UserM(&kept), S_OK);
  EXPECT_EQ(kept, 1.0f);
  ASSERT_EQ(channel->get_UserB(&kept), S_OK);
  EXPECT_EQ(kept, 0.0f);
}

// A timer kept at the frequency asked for (15 Hz to 15.259 Hz) comes back at
// the lowest frequency the 16-bit divisor gives.
TEST_F(AcqLoadRefusalTest, ATimerSavedBelowTheLowestDivisorFrequencyLoadsAtIt) {
  const std::filesystem::path file = Write(RigWith({"<TimerChannels"}, "Frequency", "15.1"));
  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << Error();
  CComPtr<IDevices> devices;
  ASSERT_EQ(loaded->get_Devices(&devices), S_OK);
  CComPtr<IDevice> device;
  ASSERT_EQ(devices->get_Item(1, &device), S_OK);
  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(device->get_TimerOutputs(&timers), S_OK);
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers->get_Item(1, &timer), S_OK);
  CComPtr<ITimerChannels> channels;
  ASSERT_EQ(timer->get_Channels(&channels), S_OK);
  CComPtr<ITimerChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  FLOAT hertz = 0.0f;
  ASSERT_EQ(channel->get_Frequency(&hertz), S_OK);
  EXPECT_EQ(hertz, static_cast<FLOAT>(1'000'000.0 / 65535));
}

// A PC card's input offers the four ranges its card sets there; the fourth
// loads. A file that selects a fifth, sixth or seventh (which an earlier
// release offered and saved, and read 16 times too small) loads whole, the
// input on the range it starts with; an eighth, which no release offered,
// is refused with a text naming the input and its card.
TEST_F(AcqLoadRefusalTest, APcCardRangeTheListNoLongerHoldsLoadsOnTheFirstRange) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->Add(&acq), S_OK);
  CComPtr<IDevices> devices;
  ASSERT_EQ(acq->get_Devices(&devices), S_OK);
  CComPtr<IDevice> card;
  ASSERT_EQ(devices->Add(dtVyx216, com::MissingArgument(), &card), S_OK) << Error();
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(card->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, com::MissingArgument(), &input), S_OK) << Error();
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(input->get_Channels(&channels), S_OK);
  CComPtr<IInputChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  ASSERT_EQ(channel.As<IVyxBase>()->put_Name(CComBSTR(u"Probe")), S_OK);
  ASSERT_EQ(card->put_Name(CComBSTR(u"Bench card")), S_OK);
  CComPtr<IAnalogInput> second;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel1, com::MissingArgument(), &second), S_OK) << Error();
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> last;
  ASSERT_EQ(ranges->get_Item(4, &last), S_OK) << Error();
  ASSERT_EQ(channel->put_SelectedRange(last), S_OK) << Error();
  const std::filesystem::path saved = folder_ / "card.xml";
  ASSERT_EQ(system_->SaveAcq(2, CComBSTR::FromUtf8(saved.string())), S_OK) << Error();
  std::ifstream in(saved, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_NE(text.find(" SelectedRange=\"4\""), std::string::npos);

  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(saved.string()), &loaded), S_OK) << Error();
  CComPtr<IDevices> loadedDevices;
  ASSERT_EQ(loaded->get_Devices(&loadedDevices), S_OK);
  CComPtr<IDevice> loadedCard;
  ASSERT_EQ(loadedDevices->get_Item(1, &loadedCard), S_OK);
  CComPtr<IAnalogInputs> loadedInputs;
  ASSERT_EQ(loadedCard->get_AnalogInputs(&loadedInputs), S_OK);
  CComPtr<IAnalogInput> loadedInput;
  ASSERT_EQ(loadedInputs->get_Item(1, &loadedInput), S_OK);
  CComPtr<IInputChannels> loadedChannels;
  ASSERT_EQ(loadedInput->get_Channels(&loadedChannels), S_OK);
  CComPtr<IInputChannel> loadedChannel;
  ASSERT_EQ(loadedChannels->get_Item(1, &loadedChannel), S_OK);
  CComPtr<IRange> selected;
  ASSERT_EQ(loadedChannel->get_SelectedRange(&selected), S_OK);
  RangeType type = rtUnknown;
  ASSERT_EQ(selected->get_RangeType(&type), S_OK);
  EXPECT_EQ(type, rtBipolar1_25);
  loaded.Release();
  ASSERT_EQ(system_->RemoveByIndex(3), S_OK);
  // The input's own element is the first that selects a range.
  const std::size_t own = text.find("<Scannable ");
  for (const char* position : {"5", "6", "7"}) {
    SCOPED_TRACE(position);
    const std::filesystem::path file = Write(WithValueFrom(text, own, "SelectedRange", position));
    ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << Error();
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    CComPtr<IAnalogInputs> held;
    ASSERT_EQ(loaded->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->get_Item(1, &device), S_OK);
    EXPECT_EQ(acquisition_test::NameOf(device), "Bench card");
    ASSERT_EQ(device->get_AnalogInputs(&held), S_OK);
    LONG count = 0;
    ASSERT_EQ(held->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    CComPtr<IAnalogInput> first;
    CComPtr<IInputChannels> firstChannels;
    CComPtr<IInputChannel> input;
    ASSERT_EQ(held->get_Item(1, &first), S_OK);
    ASSERT_EQ(first->get_Channels(&firstChannels), S_OK);
    ASSERT_EQ(firstChannels->get_Item(1, &input), S_OK);
    EXPECT_EQ(acquisition_test::NameOf(input.As<IVyxBase>()), "Probe");
    selected.Release();
    ASSERT_EQ(input->get_SelectedRange(&selected), S_OK);
    ASSERT_EQ(selected->get_RangeType(&type), S_OK);
    EXPECT_EQ(type, rtBipolar10);
    loaded.Release();
    ASSERT_EQ(system_->RemoveByIndex(3), S_OK);
  }
  const std::filesystem::path file = Write(WithValueFrom(text, own, "SelectedRange", "8"));
  EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), VYX_E_INVALID_VALUE);
  EXPECT_EQ(Error(), Refusal("Scannable", "SelectedRange=\"8\"",
                             "but channel \"Probe\" of device \"Bench card\" offers 4 ranges"));
}

}  // namespace
