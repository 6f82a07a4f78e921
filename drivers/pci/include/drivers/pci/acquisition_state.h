// A board's acquisition: what ADC_CONFIG set up and what the run keeps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver_contract/event_record.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/requests/user_buffer.h"

namespace drivers::pci {

namespace acq {
inline constexpr std::uint16_t kActive = 0x1;
inline constexpr std::uint16_t kTriggered = 0x2;
inline constexpr std::uint16_t kTransferActive = 0x4;
inline constexpr std::uint32_t kMaxChannels = 512;
inline constexpr std::uint32_t kMaxPreCount = 100'000;
inline constexpr std::uint32_t kContinuousMode = 2;
// Event types.
inline constexpr std::uint32_t kImmediate = 0;
inline constexpr std::uint32_t kSoftware = 1;
inline constexpr std::uint32_t kDigitalTrigger = 4;
inline constexpr std::uint32_t kAnalogTrigger = 5;
inline constexpr std::uint32_t kLevel = 6;
inline constexpr std::uint32_t kPattern = 8;
inline constexpr std::uint32_t kAfterCount = 10;
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;
}  // namespace acq

using driver_contract::ScanEntry;

// A start or stop event: the caller's record and what the run keeps.
struct EventBlock {
  driver_contract::EventRecord event;
  std::uint32_t type() const { return event.type; }
  std::uint32_t condition() const { return event.condition; }
  std::uint32_t level() const { return event.level; }
  std::uint32_t hysteresis() const { return event.hysteresis; }
  std::uint32_t position() const { return event.position; }
  bool isSigned() const { return event.signedCompare(); }
  std::uint32_t phaseScans = 0;
  std::uint32_t remaining = 0;
  bool edgeArmed = false;
  bool softwareTriggered = false;
  bool hardwareSeen = false;
  std::uint32_t eventScan = 0;
};

struct AcquisitionState {
  // Configuration.
  bool configured = false;
  std::uint32_t chanCount = 0;
  bool oddChanCount = false;
  std::uint32_t acqMode = 0;
  std::uint32_t clockSource = 0;
  std::uint16_t pacerHigh = 0;
  std::uint32_t pacerLow = 0;
  std::uint16_t select = 0;
  std::uint16_t triggerControl = 0;
  std::uint16_t threshold = 0;
  std::uint16_t hysteresis = 0;
  std::array<std::uint16_t, 4> scannedCounters{};
  EventBlock start;
  EventBlock stop;

  // Run.
  int phase = 0;
  std::uint32_t readPosition = 0;   // sample index in the ring
  std::uint32_t eventPosition = 0;  // sample index of the next trigger test
  std::uint32_t scanCount = 0;
  std::uint32_t previous = 0;
  std::uint32_t current = 0;
  std::uint32_t stopScan = 0;
  std::uint16_t lastCounter = 0;
  std::uint16_t lastRaw = 0;
  bool moving = false;
  std::uint32_t holdBack = 0;
  std::uint32_t ringScans = 0;
  std::uint32_t previousStep = 0;  // scans received in the previous step

  // Transfer.
  std::unique_ptr<common::UserBufferLock> buffer;
  std::uint32_t bufferSamples = 0;
  std::uint32_t bufferPosition = 0;
  std::uint32_t capacityScans = 0;
  bool cycle = false;
  std::uint32_t transferred = 0;
  std::uint32_t pending = 0;

  std::uint16_t status = 0;
  std::uint32_t pendingError = 0;
};

}  // namespace drivers::pci
