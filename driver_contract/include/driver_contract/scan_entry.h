// One entry of the scan sequence that ADC_CONFIG names by token: four 32-bit
// words, as the library writes them and the board and unit drivers read them.
#pragma once

#include <cstdint>

namespace driver_contract {

// Kinds of a digital or counter entry (flags & ScanEntry::kKindMask).
namespace scan_kind {
inline constexpr std::uint32_t kHighSpeedPort = 0x0001;
inline constexpr std::uint32_t kCounter = 0x0201;
inline constexpr std::uint32_t kCascadeLow = 0x0401;   // low word of a cascaded counter pair
inline constexpr std::uint32_t kCascadeHigh = 0x0801;  // high word of a cascaded counter pair
inline constexpr std::uint32_t kBoardPort = 0x2001;    // a port of the 8255 group
inline constexpr std::uint32_t kExpansionPort = 0x4001;
}  // namespace scan_kind

// Bits of `flags` by number (ScanEntry::hasFlag), named for what the
// library sets them for; each family carries them into its scan words in
// its own way.
enum class ScanFlag : unsigned {
  Bipolar = 1,
  SignedSamples = 2,  // the entry's samples compare as signed 16-bit values
  Differential = 3,
  SingleScan = 4,
  ExpansionGroup = 11,  // a channel of a 64-channel expansion group
  CountFalling = 16,    // a counter counts falling edges
  Totalize = 18,        // a counter totalizes (clear: it counts pulses)
  Interval10us = 23,    // the entry is sampled over 10 us instead of 5
  NoChannelCheck = 24,  // the entry's channel is taken as it is
  IntervalLong = 25,    // the entry is sampled over about a millisecond
};

struct ScanEntry {
  std::uint32_t channel = 0;
  std::uint32_t gain = 0;
  std::uint32_t flags = 0;
  std::uint32_t reserved = 0;

  static constexpr std::uint32_t kDigital = 1u << 0;  // a digital or counter entry
  static constexpr std::uint32_t kBipolar = 1u << 1;
  static constexpr std::uint32_t kDifferential = 1u << 3;
  static constexpr std::uint32_t kKindMask = 0xFF01;
  // Channels from here on are expansion channels: block channel >> 4,
  // local channel channel & 15.
  static constexpr std::uint32_t kFirstExpansionChannel = 16;

  bool isAnalog() const { return (flags & kDigital) == 0; }
  std::uint32_t kind() const { return flags & kKindMask; }
  bool hasFlag(ScanFlag bit) const { return (flags >> static_cast<unsigned>(bit) & 1) != 0; }
  bool bipolar() const { return (flags & kBipolar) != 0; }
  bool differential() const { return (flags & kDifferential) != 0; }
  bool isExpansion() const { return channel >= kFirstExpansionChannel; }
  // The gain code of the board or unit's own amplifier: bits 0-2, or bits
  // 2-4 of an expansion channel (whose bits 0-1 are the expansion gain).
  std::uint32_t localGainCode() const { return isExpansion() ? (gain >> 2) & 7 : gain & 7; }
  std::uint32_t expansionGain() const { return gain & 3; }
};
static_assert(sizeof(ScanEntry) == 16, "a scan entry is four words as it lies in the caller's buffer");

}  // namespace driver_contract
