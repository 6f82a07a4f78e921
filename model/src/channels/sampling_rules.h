// Which sampling intervals a device family allows, its channels' default
// and the message a refusal carries: one table row per family.
#pragma once

#include <span>
#include <string_view>

#include "quendo/enums.h"
#include "wintypes/wintypes.h"

namespace quendo {

struct SamplingRule {
  ChannelSamplingInterval defaultInterval;
  std::span<const ChannelSamplingInterval> offered;  // in the order a channel lists them
  UINT refusalMessage;                               // message-table id
};

// The rule of the family `deviceType` belongs to (Tremolux units first, then
// the /2000 series, then every other device).
const SamplingRule& SamplingRuleFor(LONG deviceType) noexcept;
bool RuleOffers(const SamplingRule& rule, LONG interval) noexcept;

// "1 us", "5 us", "10 us"; empty for any other value.
std::u16string_view SamplingIntervalName(LONG interval) noexcept;

}  // namespace quendo
