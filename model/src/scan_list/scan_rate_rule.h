// How the rates of several devices combine into the acquisition's scan rate
// and its limits.
#pragma once

#include <span>

#include "com/automation.h"

namespace quendo {

// What one device answers for a desired rate.
struct DeviceRates {
  FLOAT actual;
  FLOAT minimum;
  FLOAT maximum;
};

// The devices do not agree on one rate.
inline constexpr FLOAT kRateDisagreement = 1e10f;
// Limits of a scan list without devices: one scan in 12 hours up to 1 MHz.
inline constexpr FLOAT kNoDeviceMinScanRate = 2.3148148e-05f;
inline constexpr FLOAT kNoDeviceMaxScanRate = 1000000.0f;
// Where the walks over the devices' limits start.
inline constexpr FLOAT kLimitWalkStart = 100000000.0f;

// The rate the devices run at for `desired`: `desired` when every device
// runs at exactly that rate (or there is none); else kRateDisagreement above
// it; else the floor (the largest minimum, a rate every device accepts) when
// `desired` is below it; else the devices' common actual rate, or
// kRateDisagreement when they differ.
FLOAT AgreedScanRate(FLOAT desired, std::span<const DeviceRates> devices) noexcept;

// The smallest maximum and the smallest minimum of the devices, with the
// no-device limits when there is none.
FLOAT MaxScanRateOf(std::span<const DeviceRates> devices) noexcept;
FLOAT MinScanRateOf(std::span<const DeviceRates> devices) noexcept;

}  // namespace quendo
