// One start or stop event of the trigger block that ADC_CONFIG names by
// token: twelve words, as the library writes them and the board and unit
// drivers read them. A block holds up to three; `count` of the first says
// which of them are the start and the stop event.
#pragma once

#include <array>
#include <cstdint>

namespace driver_contract {

struct EventRecord {
  std::uint32_t count = 0;  // read in the block's first record only
  std::array<std::uint32_t, 2> unused1{};
  std::uint32_t type = 0;
  std::uint32_t condition = 0;
  std::uint32_t level = 0;
  std::uint32_t hysteresis = 0;  // or the mask of a pattern
  std::uint32_t position = 0;    // scan-list position of the trigger channel
  std::array<std::uint32_t, 2> unused8{};
  std::uint32_t flags = 0;
  std::uint32_t unused11 = 0;

  static constexpr std::uint32_t kSignedCompare = 0x4;  // flags: level and hysteresis are signed 16-bit
  static constexpr std::size_t kMaxInBlock = 3;

  bool signedCompare() const { return (flags & kSignedCompare) != 0; }
};
static_assert(sizeof(EventRecord) == 48, "an event is twelve words as it lies in the caller's buffer");

}  // namespace driver_contract
