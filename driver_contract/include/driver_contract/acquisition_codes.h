// The codes that say how a run goes: the acquisition mode of ADC_CONFIG, the
// sources a start or stop event names (an input's trigger word carries one
// in its low 16 bits, bit 16 the edge) and the output's trigger source of
// DAC_CONFIG. A family that takes fewer refuses the others with its own
// error number.
#pragma once

#include <cstdint>

namespace driver_contract {

// ADC_CONFIG word 1.
namespace acq_mode {
inline constexpr std::uint32_t kPostTrigger = 0;  // PostCount scans after the trigger
inline constexpr std::uint32_t kAutoRearm = 1;    // the trigger re-arms after each post-trigger block
inline constexpr std::uint32_t kContinuous = 2;   // no scan count: runs until stopped
inline constexpr std::uint32_t kPreTrigger = 3;   // PreCount scans before the trigger, PostCount after it
}  // namespace acq_mode

// Sources of a start or stop event, as the library writes them.
namespace trigger_source {
inline constexpr std::uint32_t kImmediate = 0;       // starts when armed
inline constexpr std::uint32_t kSoftware = 1;        // ADC_SOFTTRIG fires it
inline constexpr std::uint32_t kTtl = 4;             // the external TTL input
inline constexpr std::uint32_t kHardwareAnalog = 5;  // the hardware's analog trigger on the first scanned channel
inline constexpr std::uint32_t kLevel = 6;           // the driver watches a scanned channel's values
inline constexpr std::uint32_t kComplex = 7;         // the Tremolux units' trigger over several channels
inline constexpr std::uint32_t kPattern = 8;         // a digital pattern on a scanned channel
inline constexpr std::uint32_t kScanCount = 10;      // a stop after the post-start count
}  // namespace trigger_source

// DAC_CONFIG word 7 (bit 16 ignored).
namespace output_trigger {
inline constexpr std::uint32_t kImmediate = 0;
inline constexpr std::uint32_t kSoftware = 1;  // DAC_SOFTTRIG fires it
inline constexpr std::uint32_t kWithAcquisition = 2;
}  // namespace output_trigger

}  // namespace driver_contract
