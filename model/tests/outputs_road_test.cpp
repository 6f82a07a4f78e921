// Analog outputs and timer outputs over the whole road on the default
// machine: the model's Update and Start go through libvorq and the
// Ostrane/2000 driver to the simulated board, whose DACs, expansion output
// cards and timers show what arrived.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "devices/hardware_api.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/catalogues.h"
#include "quendo/counters_timers.h"
#include "quendo/system.h"
#include "testing/temp_folder.h"

namespace devices_test {
namespace {

using acquisition_test::NameOf;
using acquisition_test::TakeError;

constexpr FLOAT kNaN = std::numeric_limits<FLOAT>::quiet_NaN();

class OutputsRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK) << TakeErrorText();
    ASSERT_EQ(device_->get_AnalogOutputs(&outputs_), S_OK);
    ASSERT_EQ(device_->get_TimerOutputs(&timers_), S_OK);
  }
  void ReleaseDevices() override {
    outputs_.Release();
    timers_.Release();
    device_.Release();
  }

  CComPtr<IAnalogOutput> AddOutput(AnalogOutputType type, DeviceBaseChannel base, LONG position = 0) {
    CComPtr<IAnalogOutput> output;
    EXPECT_EQ(outputs_->Add(type, base, CComVariant(position), &output), S_OK) << TakeErrorText();
    return output;
  }
  static CComPtr<IOutputChannel> ChannelOf(IAnalogOutput* output, LONG index) {
    CComPtr<IOutputChannels> channels;
    EXPECT_EQ(output->get_Channels(&channels), S_OK);
    CComPtr<IOutputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }
  static void SetAndUpdate(IOutputChannel* channel, FLOAT value) {
    ASSERT_EQ(channel->put_OutputValue(value), S_OK) << TakeErrorText();
    ASSERT_EQ(channel->Update(), S_OK) << TakeErrorText();
  }
  CComPtr<ITimerChannel> AddTimer(DeviceTimerPosition position) {
    CComPtr<ITimerOutput> timer;
    EXPECT_EQ(timers_->Add(dttTimerOutput, position, &timer), S_OK) << TakeErrorText();
    return TimerChannelOf(timer);
  }
  static CComPtr<ITimerChannel> TimerChannelOf(ITimerOutput* timer) {
    CComPtr<ITimerChannels> channels;
    EXPECT_EQ(timer->get_Channels(&channels), S_OK);
    CComPtr<ITimerChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  static FLOAT Frequency(ITimerChannel* channel) {
    FLOAT hertz = 0.0f;
    EXPECT_EQ(channel->get_Frequency(&hertz), S_OK);
    return hertz;
  }
  // What the board's expansion channel took since `before` values.
  static std::vector<std::uint16_t> CardValuesSince(unsigned channel, std::size_t before) {
    const std::vector<std::uint16_t> all = Board().expansionOutputHistory(channel);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }

  CComPtr<IDevice> device_;
  CComPtr<IAnalogOutputs> outputs_;
  CComPtr<ITimerOutputs> timers_;
};

// ---- analog outputs ----

TEST_F(OutputsRoadTest, ADirectOutputOnTheBoardWritesItsCountsToTheDac) {
  const struct {
    DeviceBaseChannel base;
    unsigned dac;
    FLOAT volts;
    std::uint16_t counts;  // (v + 10) x 65535 / 20, truncated
  } cases[] = {
      {dbcVyxDirectOutput0, 0, 2.5f, 40959}, {dbcVyxDirectOutput0, 0, 0.0f, 32767},
      {dbcVyxDirectOutput0, 0, -10.0f, 0},   {dbcVyxDirectOutput0, 0, 10.0f, 65535},
      {dbcVyxDirectOutput1, 1, -2.5f, 24575},
  };
  CComPtr<IOutputChannel> channels[2] = {ChannelOf(AddOutput(aotDirect, dbcVyxDirectOutput0), 1),
                                         ChannelOf(AddOutput(aotDirect, dbcVyxDirectOutput1), 1)};
  FLOAT minimum = 0.0f;
  FLOAT maximum = 0.0f;
  ASSERT_EQ(channels[0]->get_Minimum(&minimum), S_OK);
  ASSERT_EQ(channels[0]->get_Maximum(&maximum), S_OK);
  EXPECT_EQ(minimum, -10.0f);
  EXPECT_EQ(maximum, 10.0f);
  for (const auto& c : cases) {
    IOutputChannel* channel = channels[c.dac];
    // Update always writes, even an unchanged value.
    ASSERT_EQ(channel->put_OutputValue(c.volts), S_OK) << TakeErrorText();
    const std::size_t before = Board().dacHistory(c.dac).size();
    ASSERT_EQ(channel->Update(), S_OK) << TakeErrorText();
    const std::vector<std::uint16_t> history = Board().dacHistory(c.dac);
    ASSERT_EQ(history.size(), before + 1) << c.volts;
    EXPECT_EQ(history.back(), c.counts) << c.volts;
    EXPECT_EQ(Board().dac(c.dac), c.counts);
  }
}

TEST_F(OutputsRoadTest, CardChannelsWriteTheirCountsToTheirExpansionChannels) {
  // Pxm5 on base channel 0 at position 1: channels 16 + 4 = 20 to 23.
  CComPtr<IAnalogOutput> pxm5 = AddOutput(aotPxm5, dbcVyxChannel0, 1);
  const struct {
    LONG index;
    FLOAT milliamperes;
    std::uint16_t counts;  // (v - 4) x 4095.9375, truncated
  } cases[] = {{1, 4.0f, 0}, {1, 12.0f, 32767}, {1, 20.0f, 65535}};
  for (const auto& c : cases) {
    const std::size_t before = Board().expansionOutputHistory(20).size();
    SetAndUpdate(ChannelOf(pxm5, c.index), c.milliamperes);
    EXPECT_EQ(CardValuesSince(20, before), std::vector<std::uint16_t>{c.counts}) << c.milliamperes;
  }
  // Pxm2 with its 5 V jumper: 5.0 V is full scale.
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel2);
  CComPtr<IPxm2Channel> second = ChannelOf(pxm2, 2).As<IPxm2Channel>();
  ASSERT_TRUE(second);
  ASSERT_EQ(second->put_OutputRangeJumper(orjBipolar5), S_OK);
  const std::size_t before = Board().expansionOutputHistory(49).size();
  SetAndUpdate(second, 5.0f);
  EXPECT_EQ(CardValuesSince(49, before), std::vector<std::uint16_t>{65535});
}

TEST_F(OutputsRoadTest, UpdatingAnotherPxm2ChannelWritesChannelOneAgain) {
  // Base channel 1, position 0: the card's channels are 32 to 35.
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel1);
  CComPtr<IOutputChannel> first = ChannelOf(pxm2, 1);
  CComPtr<IOutputChannel> third = ChannelOf(pxm2, 3);
  const std::size_t firstBefore = Board().expansionOutputHistory(32).size();
  const std::size_t thirdBefore = Board().expansionOutputHistory(34).size();
  // Before channel 1 has a value of its own, nothing is written there.
  ASSERT_EQ(third->Update(), S_OK) << TakeErrorText();
  EXPECT_EQ(CardValuesSince(32, firstBefore), std::vector<std::uint16_t>{});
  SetAndUpdate(first, 1.0f);
  SetAndUpdate(third, -5.0f);
  // 1.0 V: 11 x 65535 / 20 = 36044.25; 2.5 V (the initial value): 40959; -5.0 V: 16383.75.
  EXPECT_EQ(CardValuesSince(32, firstBefore), (std::vector<std::uint16_t>{36044, 36044}));
  EXPECT_EQ(CardValuesSince(34, thirdBefore), (std::vector<std::uint16_t>{40959, 16383}));
  FLOAT last = 0.0f;
  ASSERT_EQ(pxm2.As<_IIntPxm2>()->get_LastUpdatedValue(&last), S_OK);
  EXPECT_EQ(last, 1.0f);
}

TEST_F(OutputsRoadTest, ValuesOutsideTheRangeAreRefusedBeforeAnyConversion) {
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel3);
  CComPtr<IPxm2Channel> channel = ChannelOf(pxm2, 1).As<IPxm2Channel>();
  ASSERT_TRUE(channel);
  const struct {
    OutputRangeJumper jumper;
    FLOAT value;
    const char* text;
  } refusals[] = {
      {orjBipolar10, 12.0f, "Output value must be between -10.0V and 10.0V -- or change jumper setting."},
      {orjBipolar5, -5.5f, "Output value must be between -5.0V and 5.0V -- or change jumper setting."},
  };
  for (const auto& r : refusals) {
    ASSERT_EQ(channel->put_OutputRangeJumper(r.jumper), S_OK);
    EXPECT_EQ(channel->put_OutputValue(r.value), VYX_E_OUT_OF_RANGE);
    EXPECT_EQ(TakeErrorText(), r.text);
  }
  FLOAT value = 0.0f;
  ASSERT_EQ(channel->get_OutputValue(&value), S_OK);
  EXPECT_EQ(value, 2.5f);
  // Not a number lies in no range: refused, as a saved file holding one is.
  EXPECT_EQ(channel->put_OutputValue(kNaN), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Output value must be between -5.0V and 5.0V -- or change jumper setting.");
  ASSERT_EQ(channel->get_OutputValue(&value), S_OK);
  EXPECT_EQ(value, 2.5f);
  // 8 V on the 10 V range, then the jumper at 5 V: the value stays, Update refuses it.
  ASSERT_EQ(channel->put_OutputRangeJumper(orjBipolar10), S_OK);
  ASSERT_EQ(channel->put_OutputValue(8.0f), S_OK);
  ASSERT_EQ(channel->put_OutputRangeJumper(orjBipolar5), S_OK);
  const std::size_t before = Board().expansionOutputHistory(64).size();
  EXPECT_EQ(channel->Update(), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Output value must be between -5.0V and 5.0V -- or change jumper setting.");
  EXPECT_EQ(Board().expansionOutputHistory(64).size(), before);
  EXPECT_EQ(channel->put_OutputRangeJumper(static_cast<OutputRangeJumper>(2)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid Pxm2 OutputRangeJumper -- must be orjBipolar5 or orjBipolar10.");
}

TEST_F(OutputsRoadTest, OutputsAreNamedPlacedAndRemovedAsTheCollectionSays) {
  CComPtr<IAnalogOutput> direct = AddOutput(aotDirect, dbcVyxDirectOutput0);
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel4);
  CComPtr<IAnalogOutput> pxm5 = AddOutput(aotPxm5, dbcVyxChannel4, 1);
  const struct {
    IAnalogOutput* output;
    const char* name;
    LONG limit;
    LONG channels;
    FLOAT initial;
  } rows[] = {{direct, "DirectAO", 1, 1, 2.5f}, {pxm2, "Pxm2", 4, 4, 2.5f}, {pxm5, "Pxm5", 4, 4, 10.0f}};
  for (const auto& row : rows) {
    EXPECT_EQ(NameOf(row.output), row.name);
    LONG limit = 0;
    ASSERT_EQ(row.output->get_ModuleLimit(&limit), S_OK);
    EXPECT_EQ(limit, row.limit);
    CComPtr<IOutputChannels> channels;
    ASSERT_EQ(row.output->get_Channels(&channels), S_OK);
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, row.channels);
    FLOAT value = 0.0f;
    ASSERT_EQ(ChannelOf(row.output, count)->get_OutputValue(&value), S_OK);
    EXPECT_EQ(value, row.initial);
  }
  CComPtr<IPxm2Channels> named;
  ASSERT_EQ(pxm2.As<IPxm2>()->get_Channels(&named), S_OK);
  CComPtr<IPxm2Channel> channel0;
  CComPtr<IPxm2Channel> channel3;
  ASSERT_EQ(named->get_Channel0(&channel0), S_OK);
  ASSERT_EQ(named->get_Channel3(&channel3), S_OK);
  EXPECT_EQ(NameOf(channel0), "Channel00");
  EXPECT_EQ(NameOf(channel3), "Channel03");
  // The same place again, and a position past the card's limit.
  CComPtr<IAnalogOutput> again;
  EXPECT_EQ(outputs_->Add(aotPxm2, dbcVyxChannel4, CComVariant(0L), &again), VYX_E_POSITION_OCCUPIED);
  TakeError();
  EXPECT_EQ(pxm5->put_ModulePosition(static_cast<DeviceModulePosition>(5)), VYX_E_OUT_OF_RANGE);
  TakeError();
  // The index is checked before anything is looked up.
  for (const LONG index : {0L, 4L}) {
    EXPECT_EQ(outputs_->RemoveByIndex(index), VYX_E_INDEX_OUT_OF_RANGE);
    EXPECT_FALSE(TakeErrorText().empty()) << index;
  }
  ASSERT_EQ(outputs_->RemoveByName(CComBSTR(u"pxm2")), S_OK);
  LONG index = 0;
  ASSERT_EQ(direct->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(pxm5->get_Index(&index), S_OK);
  EXPECT_EQ(index, 2);
  // The freed place takes a card again.
  EXPECT_TRUE(AddOutput(aotPxm2, dbcVyxChannel4));
}

// ---- timer outputs ----

TEST_F(OutputsRoadTest, ATimerRunsAtTheDivisorOfItsFrequencyUntilStopped) {
  CComPtr<ITimerChannel> channel = AddTimer(dtpTimerOutput1);
  EXPECT_EQ(Frequency(channel), 1000.0f);
  ASSERT_EQ(channel->put_Frequency(300000.0f), S_OK) << TakeErrorText();
  EXPECT_EQ(Frequency(channel), 333333.34f);
  ASSERT_EQ(channel->Start(), S_OK) << TakeErrorText();
  EXPECT_EQ(Board().timerDivisor(1), 3);
  EXPECT_TRUE(Board().timerEnabled(1));
  EXPECT_DOUBLE_EQ(Board().timerFrequency(1), 1'000'000.0 / 3);
  ASSERT_EQ(channel->Stop(), S_OK) << TakeErrorText();
  EXPECT_FALSE(Board().timerEnabled(1));
  EXPECT_EQ(Board().timerFrequency(1), 0.0);
  EXPECT_EQ(Board().timerDivisor(1), 3) << "stopping leaves the divisor";
}

TEST_F(OutputsRoadTest, TimerFrequenciesAreThoseTheirDivisorsGive) {
  CComPtr<ITimerChannel> channel = AddTimer(dtpTimerOutput0);
  const struct {
    FLOAT asked;
    FLOAT kept;
    std::uint16_t divisor;
  } accepted[] = {
      {1'000'000.0f, 1'000'000.0f, 1},
      {600'000.0f, 1'000'000.0f, 1},  // 1.67 truncated
      {15.259f, static_cast<FLOAT>(1'000'000.0 / 65535), 65535},
      {4000.0f, 4000.0f, 250},
      {1500.0f, static_cast<FLOAT>(1'000'000.0 / 666), 666},  // 666.67 truncated: 1501.50 Hz
      {2999.0f, static_cast<FLOAT>(1'000'000.0 / 333), 333},
  };
  for (const auto& a : accepted) {
    ASSERT_EQ(channel->put_Frequency(a.asked), S_OK) << a.asked << " " << TakeErrorText();
    EXPECT_EQ(Frequency(channel), a.kept) << a.asked;
    ASSERT_EQ(channel->Start(), S_OK) << a.asked << " " << TakeErrorText();
    EXPECT_EQ(Board().timerDivisor(0), a.divisor) << a.asked;
  }
  // 15 Hz would need a divisor of 66666, which the board cannot take: the
  // refusal says so.
  const struct {
    FLOAT hertz;
    const char* text;
  } refused[] = {
      {15.0f, "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz: below 15.259 Hz the timer's clock "
              "divisor would not fit in its 16 bits."},
      {15.25f, "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz: below 15.259 Hz the timer's "
               "clock divisor would not fit in its 16 bits."},
      {14.9f, "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz."},
      {1'000'001.0f, "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(channel->put_Frequency(r.hertz), VYX_E_OUT_OF_RANGE) << r.hertz;
    EXPECT_EQ(TakeErrorText(), r.text) << r.hertz;
  }
  EXPECT_EQ(channel->put_Frequency(kNaN), S_OK);
  EXPECT_EQ(Frequency(channel), static_cast<FLOAT>(1'000'000.0 / 333));
  ASSERT_EQ(channel->Stop(), S_OK);
}

TEST_F(OutputsRoadTest, TimerPositionsAreTakenAndFreedAgain) {
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers_->Add(dttTimerOutput, dtpTimerOutput1, &timer), S_OK) << TakeErrorText();
  CComPtr<ITimerOutput> second;
  EXPECT_EQ(timers_->Add(dttTimerOutput, dtpTimerOutput1, &second), VYX_E_POSITION_OCCUPIED);
  TakeError();
  EXPECT_EQ(timer->put_TimerPosition(static_cast<DeviceTimerPosition>(2)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid timer position value.");
  EXPECT_EQ(timers_->RemoveByIndex(2), VYX_E_INDEX_OUT_OF_RANGE);
  TakeError();
  ASSERT_EQ(timers_->RemoveByIndex(1), S_OK);
  CComPtr<IAvailableTimerPositions> places;
  ASSERT_EQ(device_->get_AvailableTimerPositions(&places), S_OK);
  CComPtr<ITimerPosition> freed;
  EXPECT_EQ(places->get_ItemByType(dtpTimerOutput1, &freed), S_OK);
  EXPECT_EQ(timers_->Add(dttTimerOutput, dtpTimerOutput1, &second), S_OK) << TakeErrorText();
}

// ---- refusals of the hardware ----

// libvorq with one call refusing (error 16); opens and closes counted.
struct Refusal {
  std::string call;  // "bank", "mode", "write", "divisor", "enable"
  int opens = 0;
  int closes = 0;
};
Refusal* refusal = nullptr;

LONG CountedOpen(const char* name) {
  const LONG handle = quendo::LibvorqApi().vyxOpen(name);
  if (handle != VYX_INVALID_HANDLE) ++refusal->opens;
  return handle;
}
LONG CountedClose(LONG handle) {
  ++refusal->closes;
  return quendo::LibvorqApi().vyxClose(handle);
}
LONG RefusingBank(LONG handle, LONG channel, LONG bank) {
  return refusal->call == "bank" ? 16 : quendo::LibvorqApi().vyxSelectExpansionBank(handle, channel, bank);
}
LONG RefusingMode(LONG handle, LONG type, LONG channel, LONG mode) {
  return refusal->call == "mode" ? 16 : quendo::LibvorqApi().vyxSetOutputMode(handle, type, channel, mode);
}
LONG RefusingWrite(LONG handle, LONG type, LONG channel, LONG counts) {
  return refusal->call == "write" ? 16 : quendo::LibvorqApi().vyxWriteOutput(handle, type, channel, counts);
}
LONG RefusingOption(LONG handle, LONG channel, LONG target, LONG option, float value) {
  if ((refusal->call == "divisor" && option == 16385) || (refusal->call == "enable" && option == 16386)) return 16;
  return quendo::LibvorqApi().vyxSetOption(handle, channel, target, option, value);
}

TEST_F(OutputsRoadTest, AHardwareRefusalIsReportedAndTheHandleGivenBack) {
  Refusal state;
  refusal = &state;
  quendo::HardwareApi api = quendo::LibvorqApi();
  api.vyxOpen = CountedOpen;
  api.vyxClose = CountedClose;
  api.vyxSelectExpansionBank = RefusingBank;
  api.vyxSetOutputMode = RefusingMode;
  api.vyxWriteOutput = RefusingWrite;
  api.vyxSetOption = RefusingOption;
  struct Restore {
    ~Restore() {
      quendo::UseHardwareApi(nullptr);
      refusal = nullptr;
    }
  } restore;
  quendo::UseHardwareApi(&api);
  CComPtr<IOutputChannel> direct = ChannelOf(AddOutput(aotDirect, dbcVyxDirectOutput0), 1);
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel8);
  CComPtr<IOutputChannel> pxm5 = ChannelOf(AddOutput(aotPxm5, dbcVyxChannel9), 2);
  CComPtr<ITimerChannel> timer = AddTimer(dtpTimerOutput0);
  const struct {
    const char* call;
    std::function<HRESULT()> operation;
    HRESULT code;
    const char* text;
  } cases[] = {
      {"mode", [&] { return direct->Update(); }, VYX_E_OUTPUT_UPDATE, "Error setting output mode of AO channel."},
      {"bank", [&] { return ChannelOf(pxm2, 1)->Update(); }, VYX_E_OUTPUT_UPDATE,
       "Failed to set bank of Pxm2 channel."},
      {"write", [&] { return ChannelOf(pxm2, 1)->Update(); }, VYX_E_OUTPUT_UPDATE,
       "Failed to set output value of Pxm2 channel."},
      {"mode", [&] { return pxm5->Update(); }, VYX_E_OUTPUT_UPDATE, "Failed to set output mode of Pxm5 channel."},
      {"divisor", [&] { return timer->Start(); }, VYX_E_SETUP_FAILED, "Could not set clock divisor for timer."},
      {"enable", [&] { return timer->Start(); }, VYX_E_TIMER, "Could not start timer."},
      {"enable", [&] { return timer->Stop(); }, VYX_E_TIMER, "Could not stop timer."},
  };
  for (const auto& c : cases) {
    state.call = c.call;
    const int opens = state.opens;
    EXPECT_EQ(c.operation(), c.code) << c.text;
    EXPECT_EQ(TakeErrorText(), c.text);
    EXPECT_EQ(state.opens, opens + 1) << c.text;
    EXPECT_EQ(state.closes, state.opens) << c.text << ": the handle was given back";
  }
}

// On an unplugged Pelmora/2000 unit the timer's Start and Stop fail with
// their texts at once, as a counter's and a port's calls do.
TEST_F(OutputsRoadTest, TimerCallsOnAnUnpluggedUnitCarryTheirTexts) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("Unit1"), Missing(), &unit), S_OK) << TakeErrorText();
  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(unit->get_TimerOutputs(&timers), S_OK);
  CComPtr<ITimerOutput> timer;
  ASSERT_EQ(timers->Add(dttTimerOutput, dtpTimerOutput0, &timer), S_OK) << TakeErrorText();
  CComPtr<ITimerChannel> channel = TimerChannelOf(timer);
  ASSERT_EQ(unit->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  struct Replug {
    IDevice* unit;
    ~Replug() {
      ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, false);
      unit->put_ManualLock(VARIANT_FALSE);
    }
  } replug{unit};
  ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, true);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(channel->Start(), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(), "Could not set clock divisor for timer.");
  EXPECT_EQ(channel->Stop(), VYX_E_TIMER);
  EXPECT_EQ(TakeErrorText(), "Could not stop timer.");
}

// ---- saved and loaded ----

class OutputsPersistRoadTest : public OutputsRoadTest {
 protected:
  CComBSTR PathOf(const char* name) const { return CComBSTR::FromUtf8((folder_ / name).string()); }
  // The saved file with `from` replaced by `to` once.
  void EditSaved(const char* name, const std::string& from, const std::string& to) {
    std::string text;
    {
      std::ifstream in(folder_ / name, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  CComPtr<IDevice> LoadedDevice(const char* name) {
    EXPECT_EQ(system_->LoadAcq(PathOf(name), &loaded_), S_OK) << TakeErrorText();
    CComPtr<IDevices> devices;
    EXPECT_EQ(loaded_->get_Devices(&devices), S_OK);
    CComPtr<IDevice> device;
    EXPECT_EQ(devices->get_Item(1, &device), S_OK);
    return device;
  }
  void ReleaseDevices() override {
    OutputsRoadTest::ReleaseDevices();
    loaded_.Release();
  }

  test_support::TempFolder folder_{"outputs-persist"};
  CComPtr<IAcq> loaded_;
};

TEST_F(OutputsPersistRoadTest, SavedOutputsAndTimersComeBackWithTheirSettings) {
  SetAndUpdate(ChannelOf(AddOutput(aotDirect, dbcVyxDirectOutput1), 1), -3.0f);
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel5, 2);  // channels 104 to 107
  CComPtr<IPxm2Channel> second = ChannelOf(pxm2, 2).As<IPxm2Channel>();
  ASSERT_EQ(second->put_OutputRangeJumper(orjBipolar5), S_OK);
  SetAndUpdate(second, 4.5f);
  SetAndUpdate(ChannelOf(AddOutput(aotPxm5, dbcVyxChannel6), 4), 16.0f);  // channel 115
  ASSERT_EQ(AddTimer(dtpTimerOutput0)->put_Frequency(50000.0f), S_OK);
  ASSERT_EQ(AddTimer(dtpTimerOutput1)->put_Frequency(300000.0f), S_OK);
  const std::vector<std::uint16_t> written = {Board().dac(1), Board().expansionOutput(105),
                                              Board().expansionOutput(115)};
  EXPECT_EQ(written, (std::vector<std::uint16_t>{22937, 62258, 49151}));

  ASSERT_EQ(system_->SaveAcq(1, PathOf("outputs.xml")), S_OK) << TakeErrorText();
  ASSERT_EQ(outputs_->RemoveAll(), S_OK);
  ASSERT_EQ(timers_->RemoveAll(), S_OK);
  LONG count = -1;
  ASSERT_EQ(outputs_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  CComPtr<IDevice> device = LoadedDevice("outputs.xml");
  ASSERT_TRUE(device);
  CComPtr<IAnalogOutputs> outputs;
  ASSERT_EQ(device->get_AnalogOutputs(&outputs), S_OK);
  ASSERT_EQ(outputs->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  CComPtr<IAnalogOutput> loaded[3];
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(outputs->get_Item(i + 1, &loaded[i]), S_OK);
  OutputRangeJumper jumper = orjBipolar10;
  ASSERT_EQ(ChannelOf(loaded[1], 2).As<IPxm2Channel>()->get_OutputRangeJumper(&jumper), S_OK);
  EXPECT_EQ(jumper, orjBipolar5);
  // Loading writes nothing; Update gives the same counts again.
  const std::size_t before[] = {Board().dacHistory(1).size(), Board().expansionOutputHistory(105).size(),
                                Board().expansionOutputHistory(115).size()};
  EXPECT_EQ(Board().dacHistory(1).size(), before[0]);
  ASSERT_EQ(ChannelOf(loaded[0], 1)->Update(), S_OK) << TakeErrorText();
  ASSERT_EQ(ChannelOf(loaded[1], 2)->Update(), S_OK) << TakeErrorText();
  ASSERT_EQ(ChannelOf(loaded[2], 4)->Update(), S_OK) << TakeErrorText();
  EXPECT_EQ(Board().dacHistory(1).size(), before[0] + 1);
  EXPECT_EQ(Board().dacHistory(1).back(), written[0]);
  EXPECT_EQ(CardValuesSince(105, before[1]), std::vector<std::uint16_t>{written[1]});
  EXPECT_EQ(CardValuesSince(115, before[2]), std::vector<std::uint16_t>{written[2]});

  CComPtr<ITimerOutputs> timers;
  ASSERT_EQ(device->get_TimerOutputs(&timers), S_OK);
  ASSERT_EQ(timers->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  const struct {
    DeviceTimerPosition position;
    FLOAT hertz;
    std::uint16_t divisor;
  } expected[] = {{dtpTimerOutput0, 50000.0f, 20}, {dtpTimerOutput1, 333333.34f, 3}};
  for (LONG i = 0; i < 2; ++i) {
    CComPtr<ITimerOutput> timer;
    ASSERT_EQ(timers->get_Item(i + 1, &timer), S_OK);
    DeviceTimerPosition position = dtpUnknown;
    ASSERT_EQ(timer->get_TimerPosition(&position), S_OK);
    EXPECT_EQ(position, expected[i].position);
    CComPtr<ITimerChannel> channel = TimerChannelOf(timer);
    EXPECT_EQ(Frequency(channel), expected[i].hertz);
    ASSERT_EQ(channel->Start(), S_OK) << TakeErrorText();
    EXPECT_EQ(Board().timerDivisor(static_cast<unsigned>(position)), expected[i].divisor);
    ASSERT_EQ(channel->Stop(), S_OK) << TakeErrorText();
  }
}

// A value outside the jumper's range but inside the card's loads (a jumper
// changed after the value was set leaves one in a file) and Update refuses
// it; what no file of this system holds (no number, a value past every
// range, no such jumper) refuses the file.
TEST_F(OutputsPersistRoadTest, LoadedValuesThatCannotBeOutputAreRefused) {
  CComPtr<IAnalogOutput> pxm2 = AddOutput(aotPxm2, dbcVyxChannel7);  // channels 128 to 131
  ASSERT_EQ(ChannelOf(pxm2, 1)->put_OutputValue(-1.0f), S_OK);
  ASSERT_EQ(ChannelOf(pxm2, 2)->put_OutputValue(-2.0f), S_OK);
  ASSERT_EQ(ChannelOf(pxm2, 3).As<IPxm2Channel>()->put_OutputRangeJumper(orjBipolar5), S_OK);
  ASSERT_EQ(AddTimer(dtpTimerOutput0)->put_Frequency(20.0f), S_OK);
  ASSERT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK) << TakeErrorText();
  const struct {
    const char* from;
    const char* to;
    const char* text;
  } refused[] = {
      {"Value=\"-2\"", "Value=\"nan\"", "element \"Scannable\" has Value=\"nan\""},
      {"OutputRangeJumper=\"0\"", "OutputRangeJumper=\"7\"", "element \"Scannable\" has OutputRangeJumper=\"7\""},
      {"Value=\"-1\"", "Value=\"50\"", "element \"Scannable\" has Value=\"50\""},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.to);
    std::filesystem::copy_file(folder_ / "saved.xml", folder_ / "edited.xml",
                               std::filesystem::copy_options::overwrite_existing);
    EditSaved("edited.xml", r.from, r.to);
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(PathOf("edited.xml"), &loaded), VYX_E_INVALID_VALUE);
    EXPECT_NE(TakeErrorText().find(r.text), std::string::npos);
  }

  std::filesystem::copy_file(folder_ / "saved.xml", folder_ / "edited.xml",
                             std::filesystem::copy_options::overwrite_existing);
  EditSaved("edited.xml", "Value=\"-1\"", "Value=\"8\"");  // outside the range of the jumper below
  EditSaved("edited.xml", "OutputRangeJumper=\"1\"", "OutputRangeJumper=\"0\"");
  CComPtr<IDevice> device = LoadedDevice("edited.xml");
  ASSERT_TRUE(device);
  CComPtr<IAnalogOutputs> outputs;
  ASSERT_EQ(device->get_AnalogOutputs(&outputs), S_OK);
  CComPtr<IAnalogOutput> loaded;
  ASSERT_EQ(outputs->get_Item(1, &loaded), S_OK);
  // 8 V is kept as it was saved, but Update refuses it and writes nothing.
  const std::size_t before = Board().expansionOutputHistory(128).size();
  EXPECT_EQ(ChannelOf(loaded, 1)->Update(), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Output value must be between -5.0V and 5.0V -- or change jumper setting.");
  EXPECT_EQ(Board().expansionOutputHistory(128).size(), before);
}

}  // namespace
}  // namespace devices_test
