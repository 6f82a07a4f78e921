// LoadAcq on saved files edited by hand: a value this system never writes
// (a type, a position, a mode, a jumper, a direction, a frequency out of
// range, a number that is no number) refuses the whole file with a text that
// names the element, the attribute and the value, and leaves the system as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "devices_fake_hardware.h"
#include "module/server.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/errors.h"
#include "testing/temp_folder.h"

namespace {

using acquisition_test::AcquisitionLoadChecker;
using acquisition_test::LoadCheck;

class AcqLoadRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    scope_.emplace(hardware_);
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    CComPtr<IAcq> acq;
    ASSERT_EQ(system_->Add(&acq), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->Add(dtOstrane2000, com::MissingArgument(), &device_), S_OK) << Error();
    AddItems();
    ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8((folder_ / "rig.xml").string())), S_OK) << Error();
    std::ifstream in(folder_ / "rig.xml", std::ios::binary);
    rig_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void TearDown() override {
    device_.Release();
    system_->Close();
    system_.Release();
    scope_.reset();
    CoUninitialize();
  }
  static std::string Error() { return acquisition_test::TakeErrorText(); }

  // One item of every kind whose saved values the cases edit.
  void AddItems() {
    CComPtr<IAnalogOutputs> outputs;
    ASSERT_EQ(device_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    ASSERT_EQ(outputs->Add(aotPxm2, dbcVyxChannel0, CComVariant(0), &output), S_OK) << Error();
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(inputs->Add(aitPxm8, dbcVyxChannel2, CComVariant(0), &card), S_OK) << Error();
    CComPtr<ITimerOutputs> timers;
    ASSERT_EQ(device_->get_TimerOutputs(&timers), S_OK);
    CComPtr<ITimerOutput> timer;
    ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK) << Error();
    CComPtr<ICounters> counters;
    ASSERT_EQ(device_->get_Counters(&counters), S_OK);
    CComPtr<ICounter> counter;
    ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << Error();
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> digital;
    ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0), &digital), S_OK) << Error();
  }

  // The rig's text with the first attribute `attribute` after the first
  // `<element` given `value`.
  std::string RigWith(std::string_view element, std::string_view attribute, std::string_view value) const {
    std::string text = rig_;
    const std::size_t from = text.find("<" + std::string(element));
    EXPECT_NE(from, std::string::npos) << element;
    const std::string key = " " + std::string(attribute) + "=\"";
    const std::size_t at = text.find(key, from);
    EXPECT_NE(at, std::string::npos) << attribute;
    if (from == std::string::npos || at == std::string::npos) return text;
    const std::size_t start = at + key.size();
    text.replace(start, text.find('"', start) - start, value);
    return text;
  }

  test_support::TempFolder folder_{"acq-load-refusal"};
  devices_test::FakeHardware hardware_;
  std::optional<devices_test::FakeHardwareScope> scope_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IDevice> device_;
  std::string rig_;
};

TEST_F(AcqLoadRefusalTest, AValueThisSystemNeverWritesRefusesTheFileAndChangesNothing) {
  const struct {
    const char* anchor;     // the element the edited attribute follows
    const char* attribute;
    const char* value;
    const char* element;    // the element the refusal names
  } cases[] = {
      {"AnalogOutput ", "AnalogOutputType", "5", "AnalogOutput"},
      {"AnalogOutput ", "BaseChannel", "x", "AnalogOutput"},
      {"OutputChannels", "Value", "abc", "Scannable"},
      {"OutputChannels", "OutputRangeJumper", "9", "Scannable"},
      {"AnalogInput ", "AttentuationJumper", "7", "Scannable"},
      {"TimerOutput ", "TimerPosition", "7", "TimerOutput"},
      {"TimerChannels", "Frequency", "1e9", "TimerChannel"},
      {"CounterChannels", "CounterMode", "5", "Scannable"},
      {"CounterChannels", "Value", "many", "Scannable"},
      {"Ports", "PortConfiguration", "7", "Scannable"},
  };
  {  // the rig as saved loads
    std::ofstream(folder_ / "edited.xml", std::ios::binary | std::ios::trunc) << rig_;
    CComPtr<IAcq> loaded;
    ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8((folder_ / "edited.xml").string()), &loaded), S_OK) << Error();
    loaded.Release();
    ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  }
  AcquisitionLoadChecker checker(system_, folder_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    std::ofstream(folder_ / "edited.xml", std::ios::binary | std::ios::trunc) << RigWith(c.anchor, c.attribute, c.value);
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8((folder_ / "edited.xml").string()), &loaded), VYX_E_INVALID_VALUE);
    EXPECT_EQ(Error(), "The file cannot be loaded: element \"" + std::string(c.element) + "\" has " + c.attribute +
                           "=\"" + c.value + "\", which is not a valid value.");
    const LoadCheck check = checker.Check(folder_ / "edited.xml");
    Error();
    EXPECT_EQ(check.result, VYX_E_INVALID_VALUE);
    EXPECT_EQ(check.broken, "");
  }
}

}  // namespace
