// Option-card packets of a bank, built from the gain codes its channels
// are asked for and the calibration's DAC bytes.
#include "program/option_cards.h"

#include <array>

#include "drivers/common/engine/global_delay.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/option_cards.h"
#include "program/filter_card.h"

namespace drivers::portable::tremolux::program {
namespace {

using Packet = std::vector<std::uint8_t>;
constexpr unsigned kChannels = 8;
constexpr std::uint8_t kStaticDacCards[] = {6, 255};
constexpr std::uint8_t kSelectorCard = 18;
constexpr unsigned kLineSet = 1;
constexpr std::uint32_t kFilterSettlingUs = 500'000;

// Channels count from 1 over the whole unit, so bank 0 starts at 1 and bank 2 at 17; adding a slot
// index 0..7 gives the channel.
unsigned firstChannel(unsigned bank) { return bank * kChannels + 1; }

// Gain codes 0..7 of the bank's channels; a slot not in use counts as 0.
struct Settings {
  std::array<std::uint8_t, kChannels> codes{};
  std::array<bool, kChannels> bipolar{};
};

// The mask keeps each code inside 0..7, as the eight-entry indexing in staticDacBody expects: a
// gain code of 9 becomes 1. Slots without gains keep code 0 and unipolar.
Settings settingsOf(const BankGains& gains) {
  Settings s;
  for (unsigned i = 0; i < kChannels; ++i) {
    if (!gains[i]) continue;
    s.codes[i] = static_cast<std::uint8_t>(gains[i]->gainCode & 7);
    s.bipolar[i] = gains[i]->bipolar;
  }
  return s;
}

// The channel's bit in the tail's two mask bytes.
unsigned tailBit(Unit& unit, unsigned bank, unsigned i) {
  const bool swapped = cardType(unit, bank, true) == kSelectorCard || cardType(unit, bank, false) == 25;
  // The swapped order exchanges bits 0 and 2 of the slot index, so slot 1 lands on bit 4, slot 3
  // on bit 6 and slot 6 on bit 3. Otherwise the order is reversed and slot 0 takes bit 7.
  return swapped ? ((i & ~5u) | (i & 1) << 2 | (i >> 2 & 1)) : 7 - i;
}

void appendTail(Unit& unit, unsigned bank, const Settings& s, std::uint8_t mask, Packet& packet) {
  const std::uint8_t module = cardType(unit, bank, false);
  // Other modules leave the packet as it came, so an empty packet stays empty; selectorPackets
  // relies on that to tell that there is nothing to send.
  if (module != 22 && module != 25) return;
  std::uint8_t unused = 0, fullRange = 0;
  for (unsigned i = 0; i < kChannels; ++i) {
    const unsigned bit = tailBit(unit, bank, i);
    // A clear mask bit sets the channel's bit here, so a mask of 0 gives 0xFF.
    if (!(mask >> i & 1)) unused |= static_cast<std::uint8_t>(1u << bit);
    if (!halfRange(unit, firstChannel(bank) + i, s.codes[i], s.bipolar[i])) fullRange |= static_cast<std::uint8_t>(1u << bit);
  }
  const unsigned channel = firstChannel(bank);
  // All four constants are read for the bank's first channel and stand for the whole bank.
  const std::uint16_t a = lsDacConstant(unit, channel, 1, false), b = lsDacConstant(unit, channel, 1, true);
  const std::uint16_t c = lsDacConstant(unit, channel, 0, false), d = lsDacConstant(unit, channel, 0, true);
  const auto byte = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  // Each pair of 12-bit constants is packed into three bytes: a = 0xABC and b = 0xDEF give AB CD
  // EF. A value above 12 bits would spill into its neighbour's nibble.
  packet.insert(packet.end(), {unused, fullRange, byte(a >> 4), byte((a & 0xF) << 4 | b >> 8), byte(b), byte(c >> 4),
                               byte((c & 0xF) << 4 | d >> 8), byte(d)});
}

// The static-DAC card's eight bytes: the range codes of every channel, the
// channel a DAC byte is for (0: none) and that byte.
Packet staticDacBody(const Settings& s, unsigned field, std::uint8_t dac) {
  const auto& g = s.codes;
  const auto t1 = [&g](unsigned i) { return kT1[g[i]]; };
  const auto t2 = [&g](unsigned i) { return kT2[g[i]]; };
  // Channels run from slot 7 down to slot 0, first the four-bit kT1 codes, then the two-bit kT2
  // codes. The field shares byte 6 with the last two: t2(1) = 1, t2(0) = 2 and field 3 give 0x63.
  // Fields up to 8 fit the low nibble.
  return {static_cast<std::uint8_t>(t1(7)),
          static_cast<std::uint8_t>(t1(6) << 4 | t1(5)),
          static_cast<std::uint8_t>(t1(4) << 4 | t1(3)),
          static_cast<std::uint8_t>(t1(2) << 4 | t1(1)),
          static_cast<std::uint8_t>(t1(0) << 4 | t2(7) << 2 | t2(6)),
          static_cast<std::uint8_t>(t2(5) << 6 | t2(4) << 4 | t2(3) << 2 | t2(2)),
          static_cast<std::uint8_t>((t2(1) << 2 | t2(0)) << 4 | field),
          dac};
}

std::vector<Packet> staticDacPackets(Unit& unit, unsigned bank, const BankGains& gains) {
  const Settings real = settingsOf(gains);
  // DAC packets go out with code 0 and bipolar for all channels; the real settings are left to the
  // packet that follows them.
  Settings dacSettings;
  dacSettings.bipolar.fill(true);
  std::vector<Packet> packets;
  for (unsigned k = 0; k < kChannels; ++k) {
    if (!gains[k]) continue;
    CalConstants constants;
    getCalConstantsForOption(unit, firstChannel(bank) + k, gains[k]->gainCode, gains[k]->bipolar, constants);
    if (!constants.staticGains) continue;
    // The field is the slot index plus one, because 0 marks a packet that carries no DAC byte.
    Packet packet = staticDacBody(dacSettings, k + 1, constants.dac);
    appendTail(unit, bank, dacSettings, 0, packet);
    packets.push_back(std::move(packet));
  }
  // This packet is added even when no channel has static gains, and it must stay last so that the
  // real range codes are the ones sent last.
  Packet settings = staticDacBody(real, 0, 0);
  appendTail(unit, bank, real, 0, settings);
  packets.push_back(std::move(settings));
  return packets;
}

std::vector<Packet> selectorPackets(Unit& unit, unsigned bank, const BankGains& gains) {
  const Settings s = settingsOf(gains);
  // Collects the channels whose option block byte 5 is 0; the tail then sets the first mask byte's
  // bits for the others.
  std::uint8_t mask = 0;
  for (unsigned i = 0; i < kChannels; ++i)
    if (channelBlockByte(unit, firstChannel(bank) + i, true, 5) == 0) mask |= static_cast<std::uint8_t>(1u << i);
  Packet packet;
  appendTail(unit, bank, s, mask, packet);
  if (packet.empty()) return {};
  return {packet};
}

}  // namespace

std::uint32_t optionCardPackets(Unit& unit, unsigned bank, const BankGains& gains,
                                std::vector<std::vector<std::uint8_t>>& packets) {
  packets.clear();
  const std::uint8_t option = cardType(unit, bank, true);
  for (std::uint8_t card : kStaticDacCards)
    if (option == card) packets = staticDacPackets(unit, bank, gains);
  if (option == kSelectorCard) packets = selectorPackets(unit, bank, gains);
  if (!isFilterCard(option)) return 0;
  std::vector<FilterPacket> filter;
  // On an error the filter packets are dropped before any has been added to the result.
  if (const std::uint32_t r = filterCardPackets(unit, bank, gains, filter)) return r;
  const Settings s = settingsOf(gains);
  for (FilterPacket& p : filter) {
    appendTail(unit, bank, s, p.bypassed, p.body);
    packets.push_back(std::move(p.body));
  }
  return 0;
}

std::uint32_t programOptionCard(Unit& unit, unsigned bank, const BankGains& gains) {
  std::vector<Packet> packets;
  // The packets are all built before the first one is sent, so an error here sends none of them.
  if (const std::uint32_t r = optionCardPackets(unit, bank, gains, packets)) return r;
  for (const Packet& packet : packets) optionSerialWrite(unit, bank, packet, kLineSet);
  // The filters settle before an acquisition starts.
  if (isFilterCard(cardType(unit, bank, true)))
    common::StartGlobalDelay(unit.globalDelay, unit.link.os, kFilterSettlingUs, &unit.log());
  return 0;
}

}  // namespace drivers::portable::tremolux::program
