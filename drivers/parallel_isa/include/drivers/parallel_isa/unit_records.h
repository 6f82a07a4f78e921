// The record words these drivers read beyond the shared views
// (command_views.h).
#pragma once

#include "driver_contract/command_views.h"

namespace drivers::parallel_isa {

using namespace driver_contract::record_views;

// ADC_CONFIG's trigger words.
struct AdcTrigger {
  static constexpr driver_contract::RecordWord source = driver_contract::recordWord(6);  // bit 16: rising
  static constexpr driver_contract::RecordWord level1 = driver_contract::recordWord(7);
  static constexpr driver_contract::RecordWord level2 = driver_contract::recordWord(8);  // the hysteresis level
  static constexpr driver_contract::RecordWord channelIndex = driver_contract::recordWord(9);
  static constexpr std::uint32_t kRising = 1u << 16;
};

// CTR_READ and CTR_WRITE.
struct CounterAccess {
  static constexpr driver_contract::RecordWord index = driver_contract::recordWord(1);
  static constexpr driver_contract::RecordWord controlOffset = driver_contract::recordWord(3);
  static constexpr driver_contract::RecordWord controlValue = driver_contract::recordWord(4);
  static constexpr driver_contract::RecordWord writeControl = driver_contract::recordWord(5);
  static constexpr driver_contract::RecordWord dataOffset = driver_contract::recordWord(6);
  static constexpr driver_contract::RecordWord value =
      driver_contract::recordWord(7);  // in for a write, out for a read
  static constexpr driver_contract::RecordWord mask = driver_contract::recordWord(8);
};

// DAC_CONFIG's channel.
struct DacChannel {
  static constexpr driver_contract::RecordWord channel = driver_contract::recordWord(2);
};

}  // namespace drivers::parallel_isa
