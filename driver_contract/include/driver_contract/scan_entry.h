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
  bool hasFlag(unsigned bit) const { return (flags >> bit & 1) != 0; }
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
