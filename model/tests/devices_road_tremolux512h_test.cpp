// The Tremolux/512H on the whole road: the default machine's Tremolux on
// LPT2 made a /512H, every one of its eight direct inputs on every range its
// channels offer, each at a few levels across the range, brought back from
// FetchData at its simulated level. Its main image holds no calibration, so
// every input reads as converted, with no offset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices_road_fixture.h"
#include "sim/machine_description.h"

namespace devices_test {
namespace {

constexpr LONG kInputs = 8;

class Tremolux512HRoadTest : public RoadAcquisitionTest {
 protected:
  void describeMachine(sim::MachineDescription& machine) override {
    for (sim::ParallelPortDescription& port : machine.parallelPorts) {
      if (!port.unit || port.unit->kind != "tremolux") continue;
      port.unit->settings = {{"model", "512H"}};
      port.unit->parts.clear();
    }
    ASSERT_TRUE(SetStoredDeviceType("Tremolux1", 16));
  }
  void ReleaseDevices() override {
    channels_.clear();
    device_.Release();
  }

  // The converter code of `volts` on a range from `low` to `high`: 65,536
  // codes over the span, signed, 0 at its middle.
  static std::uint16_t CodeOf(double volts, double low, double high) {
    const long code = std::lround((volts - low) / (high - low) * 65536.0) - 32768;
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(code, -32768L, 32767L)));
  }

  CComPtr<IDevice> device_;
  std::vector<CComPtr<IInputChannel>> channels_;
};

TEST_F(Tremolux512HRoadTest, EveryInputReadsItsLevelOnEveryRange) {
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("Tremolux1"), Missing(), &device_), S_OK) << TakeErrorText();
  DeviceType type = dtUnknown;
  ASSERT_EQ(device_->get_DeviceType(&type), S_OK);
  ASSERT_EQ(type, dtTremolux512H);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  for (LONG k = 0; k < kInputs; ++k) {
    const auto base = static_cast<DeviceBaseChannel>(dbcTremoluxChannel1 + k * (dbcTremoluxChannel2 - dbcTremoluxChannel1));
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
    channels_.push_back(channel);
  }
  CComPtr<IRanges> offered;
  ASSERT_EQ(channels_[0]->get_Ranges(&offered), S_OK);
  LONG ranges = 0;
  ASSERT_EQ(offered->get_Count(&ranges), S_OK);
  ASSERT_GT(ranges, 0);
  for (LONG r = 1; r <= ranges; ++r) {
    CComPtr<IRange> range;
    ASSERT_EQ(offered->get_Item(r, &range), S_OK);
    RangeType rangeType{};
    FLOAT low = 0, high = 0;
    ASSERT_EQ(range->get_RangeType(&rangeType), S_OK);
    ASSERT_EQ(range->get_Minimum(&low), S_OK);
    ASSERT_EQ(range->get_Maximum(&high), S_OK);
    for (CComPtr<IInputChannel>& channel : channels_) {
      CComPtr<IRanges> own;
      ASSERT_EQ(channel->get_Ranges(&own), S_OK);
      CComPtr<IRange> same;
      ASSERT_EQ(own->get_ItemByType(rangeType, &same), S_OK) << "range type " << rangeType;
      ASSERT_EQ(channel->put_SelectedRange(same), S_OK) << TakeErrorText();
    }
    const double count = (high - low) / 65536.0;
    // Near the low end, near the middle (a few millivolts off it) and near
    // the high end; each input a little apart from the others.
    for (const double fraction : {0.1, 0.5, 0.9}) {
      std::vector<double> levels;
      for (LONG k = 0; k < kInputs; ++k) {
        const double volts = low + (fraction + 0.003 * k) * (high - low);
        const std::uint16_t code = CodeOf(volts, low, high);
        TremoluxUnit().setInputSignal(static_cast<unsigned>(k + 1), sim::InputSignal{.level = code});
        levels.push_back(low + (static_cast<std::int16_t>(code) + 32768.0) * count);
      }
      const std::vector<float> values = RunAndFetch(kInputs);
      ASSERT_EQ(values.size(), static_cast<std::size_t>(100 * kInputs));
      for (std::size_t v = 0; v < values.size(); ++v) {
        const std::size_t k = v % kInputs;
        ASSERT_NEAR(values[v], levels[k], 2 * count)
            << "input " << k + 1 << " on " << low << ".." << high << " V, scan " << v / kInputs;
      }
    }
  }
}

}  // namespace
}  // namespace devices_test
