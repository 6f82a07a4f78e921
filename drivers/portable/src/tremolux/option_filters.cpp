// The cutoffs the Tqm12-family filter cards obtain: the switched-capacitor
// filter divides its clock by a code, the pre- and post-filters choose from
// fixed tables (cutoffs in millihertz).
#include <algorithm>

#include "drivers/portable/tremolux/option_cards.h"

namespace drivers::portable::tremolux {
namespace {

// Turns a requested cutoff into the one the card can deliver and the hardware code that selects
// it. devGetFilterCutOffInfo finds the card's family from the bank's card types, then either
// divides a clock or searches one of the family's tables. A cutoff that no family or filter kind
// handles comes back unchanged with code 0. No state is kept here, but the switched-capacitor
// result depends on the filter type byte in the channel's option block.
constexpr std::uint32_t kLog = logcat::kAcquisition | logcat::kParams;

// The position of an entry in these tables is the hardware code returned for it, so they must not
// be sorted or closed up.
constexpr std::uint32_t kPre12[] = {
    4'060'080,   421'789'580, 164'985'190, 582'714'700, 65'988'070,  483'717'580, 226'913'190, 644'642'700,
    28'850'560,  446'580'070, 189'775'680, 607'505'190, 90'778'560,  508'508'070, 251'703'680, 669'433'190,
    14'341'400,  432'070'910, 175'266'520, 592'996'030, 76'269'400,  493'998'910, 237'194'510, 654'924'020,
    39'131'890,  456'861'400, 200'057'010, 617'786'520, 101'059'890, 518'789'390, 261'985'000, 679'714'510,
};
constexpr std::uint32_t kPost12[] = {1'000'000'000};
constexpr std::uint32_t kPre12A[] = {
    102'642'000, 33'554'000, 19'383'000, 14'129'000, 10'367'000, 8'679'000, 7'310'000, 6'412'000,
    5'280'000,   4'825'000,  4'370'000,  4'037'000,  3'677'000,  3'425'000, 3'190'000, 3'007'000,
    3'027'000,   2'883'000,  2'714'000,  2'585'000,  2'434'000,  2'319'000, 2'209'000, 2'121'000,
    1'980'000,   1'912'000,  1'837'000,  1'780'000,  1'699'000,  1'646'000, 1'590'000, 1'544'000,
};
constexpr std::uint32_t kPost12A[] = {470'000,   483'000,   554'000,   572'000,   643'000,    668'000,
                                      810'000,   848'000,   1'020'000, 1'083'000, 1'516'000,  1'658'000,
                                      2'457'000, 3'011'000, 14'848'000, 108'492'000};

struct FilterFamily {
  std::uint8_t types[2];
  const char* name;
  std::span<const std::uint32_t> pre, post;
};
const FilterFamily kFamilies[] = {
    {{7, 8}, "Tqm12/Tqm13", kPre12, kPost12},
    {{23, 24}, "Tqm12A/Tqm13A", kPre12A, kPost12A},
};

// Null means the card belongs to neither family, and the caller then leaves the cutoff as asked.
const FilterFamily* familyOf(std::uint8_t optionType) {
  for (const FilterFamily& f : kFamilies)
    if (f.types[0] == optionType || f.types[1] == optionType) return &f;
  return nullptr;
}

// The switched-capacitor filter's clock divided by the code gives the cutoff.
std::uint32_t switchedCapacitor(Unit& unit, unsigned channel, const FilterFamily& family, std::uint32_t cutoff,
                                std::uint32_t& hwCode) {
  constexpr std::uint32_t kMinCode = 3, kMaxCode = 32'765;
  const std::uint32_t divisor = channelBlockByte(unit, channel, true, option_block::kFilterType) == 1 ? 100 : 50;
  // Dividing first keeps the product within 32 bits: the clock is 150,000,000 for filter type 1
  // and 300,000,000 otherwise, in millihertz.
  const std::uint32_t clock = 15'000'000 / divisor * 1'000;
  // The division rounds down, so between the limits the cutoff obtained is at or above the one
  // asked: 7,000,000 on the 300,000,000 clock gives code 42 and 7,142,857. Code 3 caps that clock
  // at 100,000,000 and code 32,765 ends it at 9,156. A cutoff of 0 counts as 1, which avoids a
  // division by zero and yields the largest code.
  hwCode = std::clamp(clock / std::max<std::uint32_t>(cutoff, 1), kMinCode, kMaxCode);
  const std::uint32_t obtained = clock / hwCode;
  unit.log().print(kLog, "devGetFilterCutOffInfo: %s sc filter\n", family.name);
  unit.log().print(kLog, "                        cutoff=%u, hwCode=%u, new cutoff=%u\n", cutoff, hwCode, obtained);
  return obtained;
}

}  // namespace

std::uint32_t selectGreaterOrEqual(Unit& unit, unsigned& index, std::span<const std::uint32_t> table,
                                   std::uint32_t value) {
  if (table.empty()) return value;
  // Starting from the largest entry gives the fallback when no entry reaches the value. The loop
  // then moves to ever smaller entries that still reach it, whatever the table's order: 600,000 in
  // kPost12A ends at index 4, 643,000, while 200,000,000 stays at index 15.
  index = static_cast<unsigned>(std::max_element(table.begin(), table.end()) - table.begin());
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] >= value && table[i] < table[index]) index = static_cast<unsigned>(i);
  unit.log().print(kLog, "selectGreaterOrEqual: value=%9u, max=%9u, index=%u\n", value, table[index], index);
  return table[index];
}

std::uint32_t devGetFilterCutOffInfo(Unit& unit, unsigned channel, std::uint32_t cutoff, unsigned kind,
                                     std::uint32_t& hwCode) {
  hwCode = 0;
  const unsigned bank = bankOfChannel(channel);
  if (!hasOptionImage(cardType(unit, bank, false))) return cutoff;
  const FilterFamily* family = familyOf(cardType(unit, bank, true));
  if (family == nullptr) return cutoff;
  switch (kind) {
    case filter_kind::kSwitchedCapacitor: return switchedCapacitor(unit, channel, *family, cutoff, hwCode);
    case filter_kind::kPre:
    case filter_kind::kPost: {
      // Zero stands for a cutoff that was not set; without this return the search would answer
      // with the table's smallest entry.
      if (cutoff == 0) return 0;
      const bool pre = kind == filter_kind::kPre;
      unit.log().print(kLog, "devGetFilterCutOffInfo: %s %s filter\n", family->name, pre ? "pre" : "post");
      unsigned index = 0;
      const std::uint32_t obtained = selectGreaterOrEqual(unit, index, pre ? family->pre : family->post, cutoff);
      hwCode = index;
      return obtained;
    }
    default: return cutoff;
  }
}

}  // namespace drivers::portable::tremolux
