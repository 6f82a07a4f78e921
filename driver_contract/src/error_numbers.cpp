#include "driver_contract/error_numbers.h"

#include <algorithm>
#include <array>

namespace driver_contract {
namespace {

constexpr std::array<ErrorNumberInfo, 27> kShared = {{
    {err::kNone, "success"},
    {err::kNotOnline, "the unit is not online"},
    {err::kRegisterOutOfRange, "register index or space out of range"},
    {err::kBadParameter, "bad parameter (channel, position, count of values)"},
    {err::kBadCount, "bad scan count or update count"},
    {err::kBadTriggerSource, "bad trigger source"},
    {err::kBadTriggerLevel, "bad trigger level"},
    {err::kBadGain, "bad gain"},
    {err::kBadPort, "bad port number"},
    {err::kBadCounter, "bad counter number"},
    {err::kTransferRunning, "an input transfer is already running"},
    {err::kNotSupportedBoard, "not supported"},
    {err::kBufferNotLocked, "a caller's buffer cannot be locked"},
    {err::kNoSamples, "no samples given"},
    {err::kBadPeriod, "period out of range"},
    {err::kNotSupportedTremolux, "not supported, or an inapplicable option"},
    {err::kArmed, "the acquisition is armed"},
    {err::kVersionCut, "the version text was cut"},
    {err::kBadGroup, "bad group selector"},
    {err::kBadSubCode, "bad sub-code"},
    {err::kMemoryWriteFailed, "memory write failed"},
    {err::kGuardWordMissing, "guard word missing"},
    {err::kNotSupportedPelmora2k, "not supported, or an unknown memory kind"},
    {err::kNotConfigured, "not configured"},
    {err::kOutputNotArmed, "output not armed"},
    {err::kOutputArmed, "output already armed"},
    {err::kWrongVirtualMachine, "called from a virtual machine other than the system one"},
}};

static_assert(std::ranges::is_sorted(kShared, {}, &ErrorNumberInfo::number));

struct FamilyNumber {
  DriverFamily family;
  std::uint32_t number;
};
constexpr std::array<FamilyNumber, 3> kNotSupported = {{
    {DriverFamily::Tremolux, err::kNotSupportedTremolux},
    {DriverFamily::Pelmora2k, err::kNotSupportedPelmora2k},
    {DriverFamily::Board, err::kNotSupportedBoard},
}};

}  // namespace

std::span<const ErrorNumberInfo> sharedErrorNumbers() { return kShared; }

std::string_view errorMeaning(std::uint32_t number) {
  const auto it = std::ranges::lower_bound(kShared, number, {}, &ErrorNumberInfo::number);
  return it != kShared.end() && it->number == number ? it->meaning : std::string_view{};
}

std::uint32_t notSupportedNumber(DriverFamily family) {
  const auto it = std::ranges::find(kNotSupported, family, &FamilyNumber::family);
  return it->number;
}

}  // namespace driver_contract
