// The filter card's codes from the channels' option blocks, and its packets:
// one per channel that has a DAC byte to load, each carrying one group's
// switched-capacitor code, then the groups not yet sent, then the last
// packet again.
#include "program/filter_card.h"

#include <array>

#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/option_cards.h"

namespace drivers::portable::tremolux::program {
namespace {

namespace ob = option_block;
// Gathers each channel's gain, DAC byte, filter type and bypass state into one Codes record,
// derives the filter codes from it and packs everything into 19-byte packets. filterCodes must run
// after the bypass flags are set, and body after filterCodes, since each reads what the step
// before left in the record. Packets of one call differ only in the switched-capacitor value, the
// channel field and the DAC byte.
constexpr unsigned kChannels = 8, kGroupChannels = 4, kGroups = 2;
constexpr std::uint32_t kBypassCutoff = 1, kOpenPreCutoff = 1'000'000'000;

std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

struct Codes {
  std::array<std::uint8_t, kChannels> gain{};  // gain codes 0..7
  std::array<bool, kChannels> used{}, bypassed{};
  std::array<std::uint8_t, kChannels> dac{}, filterType{};
  std::array<std::uint32_t, kChannels> pre{};  // R
  std::array<std::uint32_t, kGroups> sc{}, post{}, value{}, latch{};  // S, P, V, L
};

// Per group: the switched-capacitor and post-filter codes; per channel the
// pre-filter code.
void filterCodes(Unit& unit, unsigned first, Codes& c) {
  for (unsigned g = 0; g < kGroups; ++g) {
    // The group's first channel supplies the shared switched-capacitor and post-filter cutoffs,
    // even when it is bypassed itself and another channel of the group is not.
    const unsigned lead = first + g * kGroupChannels;
    bool allBypassed = true;
    for (unsigned i = 0; i < kGroupChannels; ++i) allBypassed = allBypassed && c.bypassed[g * kGroupChannels + i];
    // A cutoff of 1 lies below every table entry, so a bypassed filter gets the lowest setting:
    // code 32,765 here, and the smallest entry in the pre- and post-filter tables.
    const auto cutoff = allBypassed ? kBypassCutoff : static_cast<std::uint32_t>(optionBlockInteger(unit, lead, ob::kCutoff));
    const std::uint32_t obtained = devGetFilterCutOffInfo(unit, lead, cutoff, filter_kind::kSwitchedCapacitor, c.sc[g]);
    std::uint32_t post = kBypassCutoff;
    if (!allBypassed) {
      post = static_cast<std::uint32_t>(optionBlockInteger(unit, lead, ob::kPostCutoff));
      if (post == 0) post = cutoff;
    }
    devGetFilterCutOffInfo(unit, lead, post, filter_kind::kPost, c.post[g]);
    for (unsigned i = 0; i < kGroupChannels; ++i) {
      const unsigned k = g * kGroupChannels + i;
      std::uint32_t pre = kBypassCutoff;
      if (!c.bypassed[k]) {
        if (channelBlockByte(unit, first + k, true, ob::kPreBypass) == 1) {
          // This exceeds every pre-filter entry, so the search falls back to the table's highest
          // cutoff.
          pre = kOpenPreCutoff;
        } else {
          pre = static_cast<std::uint32_t>(optionBlockInteger(unit, first + k, ob::kPreCutoff));
          // An unset pre-filter follows the obtained cutoff at 3.884 times its value. The product
          // needs 64 bits: 7,142,857 gives 27,742,856, but passes 27 billion before the division.
          if (pre == 0) pre = static_cast<std::uint32_t>(std::uint64_t{obtained} * 3'884 / 1'000);
        }
      }
      devGetFilterCutOffInfo(unit, first + k, pre, filter_kind::kPre, c.pre[k]);
    }
    const std::uint32_t s = c.sc[g];
    // The code is split into its half, rounded up, and its parity, with a further latch bit for
    // codes up to 4. Code 42 in group 1 gives latch 0 and value 21 << 1 | 1 = 43; code 3 in group
    // 0 gives latch 3 and value 4. The largest code, 32,765, halves to 16,383, which just fills
    // the 14 bits.
    c.latch[g] = (s <= 4 ? 2u : 0u) | (s & 1);
    c.value[g] = (((s + 1) >> 1 & 0x3FFF) << 1) | g;
  }
}

std::uint8_t channelFlags(const Codes& c, unsigned k) {
  // Bit 0 carries the top bit of the channel's five-bit pre-filter code; body puts the other four
  // at the head of the next byte, so code 31 is split into 1 and 15.
  return byte((c.filterType[k] == 1 ? 8u : 0u) | (c.bypassed[k] ? 2u : 4u) | (c.pre[k] >> 4 & 1));
}

// Fields run from the highest channel down to the lowest and cross byte borders, so a change in
// one field's width shifts all that follow.
std::vector<std::uint8_t> body(const Codes& c, std::uint32_t v, unsigned field, std::uint8_t dac) {
  const auto t1 = [&c](unsigned i) { return std::uint32_t{kT1[c.gain[i]]}; };
  const auto t2 = [&c](unsigned i) { return std::uint32_t{kT2[c.gain[i]]}; };
  std::vector<std::uint8_t> b(19);
  b[0] = byte((c.post[0] >> 1 & 7) | (c.post[1] & 0xF) << 3);
  b[1] = byte((c.post[0] & 1) << 7 | c.latch[1] << 5 | c.latch[0] << 3 | (v >> 12 & 7));
  b[2] = byte(v >> 4);
  b[3] = byte((v & 0xF) << 4 | channelFlags(c, 7));
  for (unsigned n = 4; n <= 10; ++n) b[n] = byte((c.pre[7 - (n - 4)] & 0xF) << 4 | channelFlags(c, 6 - (n - 4)));
  b[11] = byte((c.pre[0] & 0xF) << 4 | t1(7));
  b[12] = byte(t1(6) << 4 | t1(5));
  b[13] = byte(t1(4) << 4 | t1(3));
  b[14] = byte(t1(2) << 4 | t1(1));
  b[15] = byte(t1(0) << 4 | t2(7) << 2 | t2(6));
  b[16] = byte(t2(5) << 6 | t2(4) << 4 | t2(3) << 2 | t2(2));
  b[17] = byte((t2(1) << 2 | t2(0)) << 4 | field);
  b[18] = dac;
  return b;
}

}  // namespace

std::uint32_t filterCardPackets(Unit& unit, unsigned bank, const BankGains& gains, std::vector<FilterPacket>& packets) {
  const unsigned first = bank * kChannels + 1;
  Codes c;
  std::uint8_t mask = 0;
  for (unsigned k = 0; k < kChannels; ++k) {
    c.filterType[k] = channelBlockByte(unit, first + k, true, ob::kFilterType);
    if (gains[k]) {
      // The mask keeps the code within the eight entries of kT1 and kT2.
      c.gain[k] = byte(gains[k]->gainCode & 7);
      CalConstants constants;
      getCalConstantsForOption(unit, first + k, gains[k]->gainCode, gains[k]->bipolar, constants);
      c.dac[k] = constants.dac;
      c.used[k] = true;
    }
    // A channel with a gain but its filter switched off is bypassed yet still used, so it gets a
    // packet for its DAC byte.
    c.bypassed[k] = !gains[k] || channelBlockByte(unit, first + k, true, ob::kEnabled) == 0;
    if (c.bypassed[k]) mask = byte(mask | 1u << k);
  }
  // A group's switched-capacitor filter serves one filter type.
  for (unsigned g = 0; g < kGroups; ++g) {
    // Here -1 means no active channel seen yet; bypassed channels don't count. A conflict returns
    // before packets is cleared, leaving the caller's list as it was.
    int type = -1;
    for (unsigned k = g * kGroupChannels; k < (g + 1) * kGroupChannels; ++k) {
      if (c.bypassed[k]) continue;
      if (type >= 0 && type != c.filterType[k]) return kMixedFilterTypes;
      type = c.filterType[k];
    }
  }
  filterCodes(unit, first, c);

  packets.clear();
  std::uint32_t v = c.value[0];
  for (unsigned k = 0; k < kChannels; ++k) {
    if (!c.used[k]) continue;
    // The group value goes by packet position, not by the channel's own group. With only the sixth
    // channel used, its packet has field 6 and group 0's value, the loop below adds group 1's with
    // field 0, and the repeat makes three.
    if (packets.size() < kGroups) v = c.value[packets.size()];
    packets.push_back({body(c, v, k + 1, c.dac[k]), mask});
  }
  for (std::size_t g = packets.size(); g < kGroups; ++g) packets.push_back({body(c, c.value[g], 0, 0), mask});
  packets.push_back(packets.back());
  return 0;
}

}  // namespace drivers::portable::tremolux::program
