// Error numbers that every driver family returns in a record's errorCode.
// Each family adds its own. A driver never fails the request for a bad
// record: the number travels back in the record and the request succeeds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace driver_contract {

namespace err {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kNotOnline = 2;
inline constexpr std::uint32_t kRegisterOutOfRange = 4;
inline constexpr std::uint32_t kBadParameter = 16;
inline constexpr std::uint32_t kBadCount = 17;
inline constexpr std::uint32_t kBadTriggerSource = 18;
inline constexpr std::uint32_t kBadTriggerLevel = 19;
inline constexpr std::uint32_t kBadGain = 20;
inline constexpr std::uint32_t kBadPort = 23;
inline constexpr std::uint32_t kBadCounter = 29;
inline constexpr std::uint32_t kTransferRunning = 36;
inline constexpr std::uint32_t kNotSupportedBoard = 43;
inline constexpr std::uint32_t kBufferNotLocked = 48;
inline constexpr std::uint32_t kNoSamples = 53;
inline constexpr std::uint32_t kBadPeriod = 65;
inline constexpr std::uint32_t kNotSupportedTremolux = 67;
inline constexpr std::uint32_t kArmed = 99;
inline constexpr std::uint32_t kVersionCut = 110;
inline constexpr std::uint32_t kBadGroup = 111;
inline constexpr std::uint32_t kBadSubCode = 114;
inline constexpr std::uint32_t kMemoryWriteFailed = 120;
inline constexpr std::uint32_t kGuardWordMissing = 125;
inline constexpr std::uint32_t kNotSupportedPelmora2k = 128;
inline constexpr std::uint32_t kNotConfigured = 134;
inline constexpr std::uint32_t kOutputNotArmed = 138;
inline constexpr std::uint32_t kOutputArmed = 139;
inline constexpr std::uint32_t kWrongVirtualMachine = 1011;
}  // namespace err

struct ErrorNumberInfo {
  std::uint32_t number;
  std::string_view meaning;
};

// The shared numbers with what each means, in rising order.
std::span<const ErrorNumberInfo> sharedErrorNumbers();
// The meaning of a shared number; "" for one a family defines.
std::string_view errorMeaning(std::uint32_t number);

// Each family answers commands it does not serve with its own number.
enum class DriverFamily { Tremolux, Pelmora2k, Board };
std::uint32_t notSupportedNumber(DriverFamily family);

}  // namespace driver_contract
