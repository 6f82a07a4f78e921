/*
 * Answers, from the device type alone, which ranges a direct channel offers, which gain code a
 * range has, which gains go with the codes and how the differential flag starts. Three lookups
 * walk a table of families, each a predicate with its data, and the first match decides. Ranges,
 * codes and gains have separate tables with differing predicates, so a new device type has to be
 * checked against all of them.
 */
#include "analog_inputs/direct_channel_rules.h"

#include <array>

#include "channels/scannable.h"
#include "errors/device_types.h"

namespace quendo {
namespace {

constexpr std::array<RangeType, 13> k2000Ranges = {
    rtBipolar10,      rtBipolar5,   rtBipolar2_5, rtBipolar1_25, rtBipolar0_625, rtBipolar0_3125,   rtBipolar0_15625,
    rtUnipolar10,     rtUnipolar5,  rtUnipolar2_5, rtUnipolar1_25, rtUnipolar0_625, rtUnipolar0_3125};
// The PC card's scan-list entry of an input 0-15 has room for the two low
// bits of the gain code only: the card amplifies 1, 2, 4 or 8 times there.
constexpr std::array<RangeType, 4> kPcCardRanges = {rtBipolar10, rtBipolar5, rtBipolar2_5, rtBipolar1_25};
// The earlier version listed three more, to +/-0.15625 V, and saved them.
constexpr LONG kPcCardFormerRangeCount = 7;
constexpr std::array<RangeType, 8> kSeries100Ranges = {rtBipolar5,   rtBipolar2_5, rtBipolar1_25, rtBipolar0_625,
                                                       rtUnipolar10, rtUnipolar5,  rtUnipolar2_5, rtUnipolar1_25};

// The Tqm units measure their direct inputs on the same ten-volt converter.
bool Is2000RangeDevice(LONG type) noexcept {
  return IsOstrane2000Board(type) || type == dtPelmora2000 || type == dtTqm41 || type == dtTqm40;
}
bool IsSeries100Or200(LONG type) noexcept { return IsSeries100Device(type) || IsSeries200Device(type); }
bool Is2000OrPcCard(LONG type) noexcept { return IsSeries2000Device(type) || IsVyxPcCard(type); }
bool Is2000Gains(LONG type) noexcept {
  return IsOstrane2000Board(type) || IsPelmora2000Device(type) || IsVyxPcCard(type);
}

// An empty span is a valid answer: it ends the search and means that no ranges are added from
// here.
struct RangeFamily {
  bool (*matches)(LONG) noexcept;
  std::span<const RangeType> ranges;
};
// Tested in order; the Tremolux units add their ranges elsewhere.
const RangeFamily kRangeFamilies[] = {
    {IsTremoluxDevice, {}},
    {Is2000RangeDevice, k2000Ranges},
    {IsVyxPcCard, kPcCardRanges},
    {IsSeries100Or200, kSeries100Ranges},
};

struct GainCode {
  RangeType range;
  LONG code;
};
// Ranges of equal width share a code: -5 to 5 V and 0 to 10 V both span ten volts and have code 1.
// Each further code halves the width, so code 6 stands for +/-0.15625 V, a 64th of +/-10 V. The
// four PC card ranges take codes 0 to 3, which fit in two bits.
constexpr GainCode k2000Codes[] = {
    {rtBipolar10, 0},      {rtBipolar5, 1},      {rtUnipolar10, 1},   {rtBipolar2_5, 2},      {rtUnipolar5, 2},
    {rtBipolar1_25, 3},    {rtUnipolar2_5, 3},   {rtBipolar0_625, 4}, {rtUnipolar1_25, 4},    {rtBipolar0_3125, 5},
    {rtUnipolar0_625, 5},  {rtBipolar0_15625, 6}, {rtUnipolar0_3125, 6}};
// Here the steps follow kDecadeGains: code 3 is +/-0.5 V, a tenth of the +/-5 V at code 0, and the
// gain at index 3 is 10.
constexpr GainCode kTremoluxCodes[] = {{rtBipolar5, 0}, {rtUnipolar10, 0}, {rtBipolar2_5, 1}, {rtUnipolar5, 1},
                                       {rtBipolar1, 2}, {rtUnipolar2, 2},  {rtBipolar0_5, 3}, {rtUnipolar1, 3}};
constexpr GainCode kSeries100Codes[] = {{rtBipolar5, 0},    {rtUnipolar10, 0},  {rtBipolar2_5, 1},
                                        {rtUnipolar5, 1},   {rtBipolar1_25, 2}, {rtUnipolar2_5, 2},
                                        {rtBipolar0_625, 3}, {rtUnipolar1_25, 3}};

struct CodeFamily {
  bool (*matches)(LONG) noexcept;
  std::span<const GainCode> codes;
};
const CodeFamily kCodeFamilies[] = {
    {Is2000OrPcCard, k2000Codes},
    {IsTremoluxDevice, kTremoluxCodes},
    {IsSeries100Or200, kSeries100Codes},
};

constexpr std::array<FLOAT, 7> kDecadeGains = {1, 2, 5, 10, 20, 50, 100};
constexpr std::array<FLOAT, 1> kUnityGain = {1};
struct GainFamily {
  bool (*matches)(LONG) noexcept;
  std::span<const FLOAT> gains;
};
// Each list is ordered by gain code, so it must reach the highest code of its family; the Series
// 100 and 200 codes end at 3, hence four gains.
const GainFamily kGainFamilies[] = {
    {Is2000Gains, PowerOfTwoGains()},
    {IsTremoluxDevice, kDecadeGains},
    {IsSeries100Or200, PowerOfTwoGains().first(4)},
};

}  // namespace

std::span<const RangeType> DirectChannelRanges(LONG deviceType) noexcept {
  for (const RangeFamily& family : kRangeFamilies)
    if (family.matches(deviceType)) return family.ranges;
  return {};
}

LONG DirectChannelFormerRangeCount(LONG deviceType) noexcept {
  // The PC card family is recognised by the address of its table, which keeps this in step with
  // the order of kRangeFamilies. Another family sharing that array would get the count of 7 too.
  return DirectChannelRanges(deviceType).data() == kPcCardRanges.data() ? kPcCardFormerRangeCount : 0;
}

LONG DirectGainCode(LONG deviceType, RangeType range) noexcept {
  for (const CodeFamily& family : kCodeFamilies) {
    if (!family.matches(deviceType)) continue;
    for (const GainCode& entry : family.codes)
      if (entry.range == range) return entry.code;
    // Once a family matches, later ones are not tried, since the same range can have another code
    // there: rtBipolar5 is 1 in k2000Codes but 0 in the other two. A range missing from the list
    // gives 0.
    return 0;
  }
  return 0;
}

std::span<const FLOAT> DirectGains(LONG deviceType) noexcept {
  for (const GainFamily& family : kGainFamilies)
    if (family.matches(deviceType)) return family.gains;
  // An unmatched device gets a single gain of 1, which goes with the code 0 that DirectGainCode
  // returns when no family matches.
  return kUnityGain;
}

DiffModeAtInit DirectDiffModeAtInit(LONG deviceType) noexcept {
  // Unchanged leaves the flag as it was, which is 0 on a new channel.
  if (IsTremoluxDevice(deviceType)) return DiffModeAtInit::kUnchanged;
  if (IsSeries2000Device(deviceType)) return DiffModeAtInit::kSingleEnded;
  // Where only the device sets the mode, an input added later must follow it.
  if (IsSeries100Or200(deviceType) || IsVyxPcCard(deviceType)) return DiffModeAtInit::kFromDevice;
  return DiffModeAtInit::kUnchanged;
}

}  // namespace quendo
