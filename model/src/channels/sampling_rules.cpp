#include "channels/sampling_rules.h"

#include <algorithm>
#include <array>

#include "errors/device_types.h"

namespace quendo {

namespace {

constexpr std::array kTremolux{csi1us};
constexpr std::array kSeries2000{csi5us, csi10us};
constexpr std::array kOthers{csi10us};

struct FamilyRule {
  bool (*belongs)(LONG deviceType) noexcept;  // null: every device
  SamplingRule rule;
};

// First match wins: the bit shared by Pelmora112 and Tremolux516E counts as
// a Tremolux unit.
constexpr std::array kFamilies = std::to_array<FamilyRule>({
    {IsTremoluxDevice, {csi1us, kTremolux, 105}},
    {IsSeries2000Device, {csi5us, kSeries2000, 107}},
    {nullptr, {csi10us, kOthers, 106}},
});

struct IntervalName {
  ChannelSamplingInterval interval;
  std::u16string_view name;
};

constexpr std::array kIntervalNames = std::to_array<IntervalName>({
    {csi1us, u"1 us"},
    {csi5us, u"5 us"},
    {csi10us, u"10 us"},
});

}  // namespace

const SamplingRule& SamplingRuleFor(LONG deviceType) noexcept {
  for (const FamilyRule& family : kFamilies)
    if (!family.belongs || family.belongs(deviceType)) return family.rule;
  return kFamilies.back().rule;
}

bool RuleOffers(const SamplingRule& rule, LONG interval) noexcept {
  return std::ranges::find(rule.offered, interval) != rule.offered.end();
}

std::u16string_view SamplingIntervalName(LONG interval) noexcept {
  const auto found = std::ranges::find(kIntervalNames, interval, &IntervalName::interval);
  return found == kIntervalNames.end() ? std::u16string_view{} : found->name;
}

}  // namespace quendo
