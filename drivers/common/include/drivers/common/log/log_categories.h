// Log categories: a call names an area bit and a kind bit; a line prints
// when every bit of its category is set in the debug mask. The mask's low
// bits steer the log itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drivers::common {

namespace logcat {
// Areas.
inline constexpr std::uint32_t kDispatch = 0x10000;  // command dispatch, bring-up, global delay
inline constexpr std::uint32_t kNetwork = 0x20000;
inline constexpr std::uint32_t kParallel = 0x40000;
inline constexpr std::uint32_t kAcquisition = 0x100000;
inline constexpr std::uint32_t kSampleFifo = 0x800000;
inline constexpr std::uint32_t kCalibration = 0x1000000;
inline constexpr std::uint32_t kDspMemory = 0x2000000;
inline constexpr std::uint32_t kEventStep = 0x4000000;
inline constexpr std::uint32_t kAcqData = 0x8000000;
// Kinds.
inline constexpr std::uint32_t kError = 0x10;
inline constexpr std::uint32_t kInfo = 0x20;
inline constexpr std::uint32_t kStatus = 0x40;
inline constexpr std::uint32_t kEntryExit = 0x80;
inline constexpr std::uint32_t kParams = 0x100;
inline constexpr std::uint32_t kMemoryDetail = 0x200;
inline constexpr std::uint32_t kByteCounts = 0x400;
inline constexpr std::uint32_t kBringUp = 0x800;
inline constexpr std::uint32_t kTransferInfo = 0x1000;
inline constexpr std::uint32_t kTiming = 0x2000;
// Categories the framework itself logs under.
inline constexpr std::uint32_t kCommandDispatch = kDispatch | kEntryExit;  // 0x10080
inline constexpr std::uint32_t kUnitBringUp = kDispatch | kBringUp;        // 0x10800
inline constexpr std::uint32_t kGlobalDelay = kDispatch | kTiming;         // 0x12000
inline constexpr std::uint32_t kEventTaskInfo = kAcquisition | kInfo;      // 0x100020
}  // namespace logcat

// Bits of the debug mask that steer the log rather than name a category.
namespace logflag {
inline constexpr std::uint32_t kTimeStamps = 0x2;
inline constexpr std::uint32_t kKeepRingAtOpen = 0x4;
inline constexpr std::uint32_t kLogBringUp = 0x8;
}  // namespace logflag

struct LogCategoryBit {
  std::uint32_t bit;
  bool area;  // else a kind
  std::string_view what;
};
// Every area and kind bit, for tools that show a mask.
std::span<const LogCategoryBit> logCategoryBits();

}  // namespace drivers::common
