// The run's counting on plain numbers: the transfer count ADC_STATUS
// reports, the caller's read point of position tracking, and the room the
// event step has before that point. Every step is done in 64 bits so no
// outside value overflows or goes below zero.
#include "drivers/portable/tremolux/acq_run.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint64_t kPackedSamples = 4, kPackedWords = 3;

}  // namespace

std::uint32_t transferCount(std::uint32_t bufferSamples, std::uint32_t cycleCount, std::uint32_t position, bool packed,
                            std::uint32_t packedCompletions) {
  std::uint64_t words = std::uint64_t{bufferSamples} * cycleCount + position;
  if (packed) {
    const std::uint64_t samples = words / kPackedWords * kPackedSamples;
    words = samples > packedCompletions ? samples - packedCompletions : 0;
  }
  // A running count: the caller takes it modulo 2^32.
  return static_cast<std::uint32_t>(words);
}

CallerPoint callerPoint(std::uint64_t readCount, std::uint32_t bufferSamples, bool packed) {
  if (packed) readCount = readCount / kPackedSamples * kPackedWords;
  if (bufferSamples == 0) return {0xFFFFFFFF, 0};
  const std::uint64_t cycle = readCount / bufferSamples;
  return {static_cast<std::uint32_t>(cycle), static_cast<std::uint32_t>(readCount - cycle * bufferSamples)};
}

std::uint64_t trackingRoom(CallerPoint write, CallerPoint caller, std::uint32_t bufferSamples) {
  if (caller.cycle < write.cycle) return 0;
  const std::uint64_t ahead = std::uint64_t{caller.cycle - write.cycle} * bufferSamples + caller.position;
  return ahead > write.position ? ahead - write.position : 0;
}

}  // namespace drivers::portable::tremolux
