// The /516 family's per-sample time: the main card of type 17 (the 4-us
// converter) samples at a fixed 4,000 ns; the others at 1,000 ns with up to
// 100 ns more, in steps of 50 ns.
#pragma once

#include <cstdint>

namespace drivers::portable::tremolux::program {

inline constexpr std::uint32_t kFixedTimeCard = 17;

struct SampleTime516 {
  std::uint32_t base, extra;
};

constexpr SampleTime516 sampleTime516(std::uint32_t mainCardType) {
  return mainCardType == kFixedTimeCard ? SampleTime516{4000, 0} : SampleTime516{1000, 100};
}

}  // namespace drivers::portable::tremolux::program
