// A complex-trigger threshold as the code the comparison routines compare
// calibrated samples with: the level at the converter, less the channel's
// offset constant, through its gain constant.
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

std::uint32_t armGetComplexTriggerLevel(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                        std::int64_t microvolts, std::uint16_t& code) {
  constexpr std::uint32_t kLog = logcat::kAcquisition | logcat::kError;
  constexpr std::int64_t kUnity = 10'000'000;       // 1.0, and 10 V in microvolts
  constexpr std::int64_t kHalfSpan = 5'000'000;     // 5 V in microvolts
  constexpr std::int64_t kCounts = 65'536, kFullScale = 32'768;
  constexpr std::int64_t kLevelLimit = std::int64_t{1} << 33;  // beyond any 32-bit level +- a 32-bit span
  constexpr std::uint32_t kBadLevel = 19;
  std::uint32_t range = 0;
  if (const std::uint32_t r = nominalGain(unit, channel, gainCode, bipolar, range)) {
    unit.log().print(kLog, "armGetComplexTriggerLevel: error %d, chan = %d, gain = %d", static_cast<int>(r),
                     static_cast<int>(channel), static_cast<int>(gainCode));
    return r;
  }
  // A half-range front end halves what reaches the converter: +-10 V at
  // unity gain spans the converter's +-5 V.
  const bool halved = halfRange(unit, channel, gainCode, bipolar);
  CalConstants constants;
  if (const std::uint32_t r = getCalConstants(unit, channel, gainCode, bipolar, 0, constants)) {
    unit.log().print(kLog, "armGetComplexTriggerLevel: calconst Error %d ", static_cast<int>(r));
    return r;
  }
  if (microvolts > kLevelLimit || microvolts < -kLevelLimit) {
    unit.log().print(kLog, "armGetComplexTriggerLevel: DerrInvLevel - V = %ld", static_cast<long>(microvolts));
    return kBadLevel;
  }
  std::int64_t v = std::int64_t{range} * microvolts / 1000;
  if (halved) v /= 2;
  if (!bipolar) v -= kHalfSpan;
  if (constants.gain == 0) {
    code = 0xFFFF;
    return 0;
  }
  const std::int64_t value = ((v * kCounts / kUnity) - constants.offset) * kFullScale / constants.gain;
  if (value < -kFullScale || value > kFullScale - 1) {
    unit.log().print(kLog, "armGetComplexTriggerLevel: DerrInvLevel - V = %ld", static_cast<long>(v));
    return kBadLevel;
  }
  code = static_cast<std::uint16_t>(value);
  return 0;
}

}  // namespace drivers::portable::tremolux
