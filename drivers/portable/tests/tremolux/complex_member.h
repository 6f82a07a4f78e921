// One member of a complex start as ADC_CONFIG takes it: its arrays in
// caller buffers that live as long as this object, and the record words
// that point at them (trigger source 7, one member on channel 1, no
// operator).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "drivers/portable/tremolux/handlers.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {

class ComplexMember {
 public:
  explicit ComplexMember(std::int32_t lowMicrovolts) : low(lowMicrovolts) {}

  std::uint16_t channel = 1;
  std::uint8_t gain = 0, polarity = 1, sense = 0;  // bipolar; sense 0 a rising edge
  std::int32_t low = 0, high = 100'000;           // microvolts
  char operators[1] = "";

  std::vector<std::pair<driver_contract::RecordWord, std::uint32_t>> words() {
    const auto buffer = [this](void* data, std::size_t length) {
      return buffers_.emplace_back(std::make_unique<kernel::ScopedCallerBuffer>(data, length))->address();
    };
    return {{DspAdcConfig::triggerSource, 7},
            {DspAdcConfig::triggerCount, 1},
            {DspAdcConfig::channels, buffer(&channel, sizeof channel)},
            {DspAdcConfig::gains, buffer(&gain, 1)},
            {DspAdcConfig::polarities, buffer(&polarity, 1)},
            {DspAdcConfig::senses, buffer(&sense, 1)},
            {DspAdcConfig::triggerLevel, buffer(&low, sizeof low)},
            {DspAdcConfig::hysteresis, buffer(&high, sizeof high)},
            {DspAdcConfig::operatorText, buffer(operators, sizeof operators)}};
  }

 private:
  std::vector<std::unique_ptr<kernel::ScopedCallerBuffer>> buffers_;
};

}  // namespace drivers::portable::tremolux::testing
