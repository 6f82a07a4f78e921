#include "scan_list/scan_rate_rule.h"

#include <algorithm>

namespace quendo {

FLOAT AgreedScanRate(FLOAT desired, std::span<const DeviceRates> devices) noexcept {
  const auto runsAt = [](FLOAT rate) { return [rate](const DeviceRates& d) { return d.actual == rate; }; };
  if (std::ranges::all_of(devices, runsAt(desired))) return desired;
  if (desired > kRateDisagreement) return kRateDisagreement;
  FLOAT floor = 0.0f;
  for (const DeviceRates& d : devices) floor = std::max(floor, d.minimum);
  if (desired < floor) return floor;
  const FLOAT first = devices.front().actual;  // not empty: an empty list agrees above
  return std::ranges::all_of(devices, runsAt(first)) ? first : kRateDisagreement;
}

FLOAT MaxScanRateOf(std::span<const DeviceRates> devices) noexcept {
  if (devices.empty()) return kNoDeviceMaxScanRate;
  FLOAT rate = kLimitWalkStart;
  for (const DeviceRates& d : devices) rate = std::min(rate, d.maximum);
  return rate;
}

FLOAT MinScanRateOf(std::span<const DeviceRates> devices) noexcept {
  if (devices.empty()) return kNoDeviceMinScanRate;
  FLOAT rate = kLimitWalkStart;
  for (const DeviceRates& d : devices) rate = std::min(rate, d.minimum);
  return rate;
}

}  // namespace quendo
