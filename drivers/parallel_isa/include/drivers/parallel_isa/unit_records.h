// The record words these drivers read beyond the shared views
// (command_views.h).
#pragma once

#include "drivers/common/command_views.h"

namespace drivers::parallel_isa {

using namespace common::record_views;

// ADC_CONFIG's trigger words.
struct AdcTrigger {
  static constexpr common::RecordWord source = common::recordWord(6);  // bit 16: rising
  static constexpr common::RecordWord level1 = common::recordWord(7);
  static constexpr common::RecordWord level2 = common::recordWord(8);  // the hysteresis level
  static constexpr common::RecordWord channelIndex = common::recordWord(9);
  static constexpr std::uint32_t kRising = 1u << 16;
};

// CTR_READ and CTR_WRITE.
struct CounterAccess {
  static constexpr common::RecordWord index = common::recordWord(1);
  static constexpr common::RecordWord controlOffset = common::recordWord(3);
  static constexpr common::RecordWord controlValue = common::recordWord(4);
  static constexpr common::RecordWord writeControl = common::recordWord(5);
  static constexpr common::RecordWord dataOffset = common::recordWord(6);
  static constexpr common::RecordWord value = common::recordWord(7);  // in for a write, out for a read
  static constexpr common::RecordWord mask = common::recordWord(8);
};

// DAC_CONFIG's channel.
struct DacChannel {
  static constexpr common::RecordWord channel = common::recordWord(2);
};

}  // namespace drivers::parallel_isa
