#include "devices/pacing_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "errors/device_types.h"

namespace quendo {
namespace {

struct Pacer {
  double usPerSample;
  double leastUs;  // the pacer's own floor, whatever the scan
  double longestUs;
};

// The /512 program counts the period's whole seconds below 100.
constexpr Pacer kTremolux512{1, 0, 99'999'999};
// The /516 family sets a longer period to 100 s.
constexpr Pacer kTremolux516{1, 0, 100'000'000};
// The card's pacer divides 5 MHz by 51 at the least; its driver refuses
// periods past 166,666 ms.
constexpr Pacer kPcCard{10, 10.2, 166'666'999};
// The ISA board, the Pelmora and Kelthorn units: their driver sets a period
// past 1,000 s to 1,000 s.
constexpr Pacer kUnit{10, 0, 1'000'000'000};
// The models their driver paces at 20 us a sample at the fastest: the 100
// series and the Kelthorn.
constexpr Pacer kSlowUnit{20, 0, 1'000'000'000};

const Pacer& PacerOf(LONG deviceType, bool tremolux) noexcept {
  if (tremolux) return IsTremolux516Family(deviceType) ? kTremolux516 : kTremolux512;
  if (IsVyxPcCard(deviceType)) return kPcCard;
  return IsSeries100Device(deviceType) || IsKelthornDevice(deviceType) ? kSlowUnit : kUnit;
}

}  // namespace

PacingLimits ScanPacingLimits(LONG deviceType, bool tremolux, LONG samplesPerScan) noexcept {
  const Pacer& pacer = PacerOf(deviceType, tremolux);
  return {std::max(pacer.usPerSample * samplesPerScan, pacer.leastUs), pacer.longestUs};
}

FLOAT LowestPacedRate(double longestUs) noexcept {
  auto rate = static_cast<FLOAT>(1e6 / longestUs);
  // The float nearest may lie just below: its period would pass the limit.
  while (std::llround(1e6 / static_cast<double>(rate)) > std::llround(longestUs))
    rate = std::nextafter(rate, std::numeric_limits<FLOAT>::infinity());
  return rate;
}

}  // namespace quendo
