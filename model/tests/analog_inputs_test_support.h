// What the analog-input tests share: an acquisition over the recording
// hardware fake, a device with direct inputs, and the typed lookups.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "analog_inputs/analog_input_ops.h"
#include "channels/device_expansion_ops.h"
#include "channels/scannable_ops.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"
#include "quendo/ranges_units.h"

namespace analog_inputs_test {

using devices_test::Missing;
using devices_test::TakeErrorText;

class AnalogInputsFixture : public devices_test::AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    BeforeBuild();
    Build();
  }
  // What a fixture sets up on the hardware fake before the model is built.
  virtual void BeforeBuild() {}
  void TearDown() override {
    SetErrorInfo(0, nullptr);
    AcqFixture::TearDown();
  }

  CComPtr<IAnalogInputs> InputsOf(IDevice* device) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    return inputs;
  }
  // A direct input on `base`; null (and a failed expectation) when refused.
  CComPtr<IAnalogInput> AddDirect(IDevice* device, DeviceBaseChannel base) {
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(InputsOf(device)->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
    return input;
  }
  static CComPtr<IInputChannel> FirstChannel(IAnalogInput* input) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  static void Select(IInputChannel* channel, RangeType type) {
    CComPtr<IRanges> ranges;
    ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_ItemByType(type, &range), S_OK);
    ASSERT_EQ(channel->put_SelectedRange(range), S_OK);
  }
  static RangeType SelectedType(IInputChannel* channel) {
    CComPtr<IRange> range;
    EXPECT_EQ(channel->get_SelectedRange(&range), S_OK);
    RangeType type = rtUnknown;
    if (range) range->get_RangeType(&type);
    return type;
  }
  static std::vector<RangeType> RangeTypes(IInputChannel* channel) {
    CComPtr<IRanges> ranges;
    EXPECT_EQ(channel->get_Ranges(&ranges), S_OK);
    LONG count = 0;
    ranges->get_Count(&count);
    std::vector<RangeType> types;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IRange> range;
      EXPECT_EQ(ranges->get_Item(i, &range), S_OK);
      RangeType type = rtUnknown;
      range->get_RangeType(&type);
      types.push_back(type);
    }
    return types;
  }
  // Gain code, gain factor and scan flags of a channel.
  struct Entry {
    LONG code = -1;
    FLOAT gain = 0.0f;
    LONG flags = -1;
  };
  static Entry EntryOf(IInputChannel* channel) {
    Entry entry;
    CComPtr<quendo::_IIntScannableOps> ops = CComPtr<IInputChannel>(channel).As<quendo::_IIntScannableOps>();
    EXPECT_NE(ops, nullptr);
    if (!ops) return entry;
    EXPECT_EQ(ops->FetchGainCode(&entry.code), S_OK);
    EXPECT_EQ(ops->FetchGain(&entry.gain), S_OK);
    EXPECT_EQ(ops->FetchScanFlags(&entry.flags), S_OK);
    return entry;
  }
};

}  // namespace analog_inputs_test
