// A board's analog and digital output through the waveform engine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "drivers/common/requests/user_buffer.h"

namespace drivers::pci {

namespace out {
inline constexpr std::uint16_t kArmed = 0x1;
inline constexpr std::uint16_t kRunning = 0x2;
inline constexpr std::uint16_t kBuffersGiven = 0x4;
inline constexpr unsigned kChannels = 5;  // DACs 0-3, digital output 4
inline constexpr unsigned kDigitalChannel = 4;
inline constexpr std::uint32_t kContinuousMode = 2;
}  // namespace out

struct OutputChannel {
  std::uint32_t mode = 0;  // 0 direct, 1 static, 2 dynamic
  std::unique_ptr<common::UserBufferLock> buffer;
  const std::uint16_t* samples = nullptr;  // the buffer's, or the ring's under the test flag
  std::uint32_t count = 0;
  std::uint32_t token = 0;
  std::uint16_t control = 0;
};

struct OutputState {
  std::array<OutputChannel, out::kChannels> channels;
  std::uint32_t outputMode = 0;
  std::uint32_t updateCount = 0;
  std::uint32_t triggerSource = 0;
  std::uint32_t clockSource = 0;
  std::uint16_t divisor = 0;
  bool configured = false;

  // The run.
  std::array<unsigned, out::kChannels> engine{};  // channel numbers in the engine
  unsigned engineChannels = 0;
  bool dynamic = false;
  std::uint32_t patternLength = 0;
  std::uint32_t ringLength = 0;
  std::uint32_t total = 0;
  std::uint32_t output = 0;
  std::uint32_t copied = 0;
  std::uint32_t scanCount = 0;
  std::uint16_t lastCounter = 0;
  std::uint32_t ringWrite = 0;
  std::uint32_t bufferRead = 0;
  std::size_t padDescriptor = 0;
  std::size_t endDescriptor = 0;
  std::uint32_t endByteCount = 0;
  std::uint32_t padLink = 0;
  bool stopPrepared = false;
  std::uint16_t baseControl = 0;
  // Set by the output's arm, taken by the acquisition's under its own lock.
  std::atomic<bool> startWithAcquisition{false};
  bool testFlag = false;
  std::uint16_t status = 0;
  std::uint32_t pendingError = 0;
};

}  // namespace drivers::pci
