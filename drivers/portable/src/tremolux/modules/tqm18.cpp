// The Tqm18 (module type 28): per half of the bank a 25-byte configuration
// packet (gains, filters, trims) sent once per channel with its DAC words,
// the channel mask, and the sequence commands.
#include <algorithm>

#include "drivers/common/engine/global_delay.h"
#include "drivers/portable/tremolux/expansion.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

using modules::blockOf;
using modules::send;

// Turns the blocks of a bank into the module's command packets and sends them when a gain changed
// or the first programming is still due. devProgramTqm18 makes that decision, has tqm18Packet
// build one packet per half, and overwrites its two DAC bytes before each send. The channel-bit
// and sequence functions bypass this and send their commands at once, after selecting the bank.
// Masks for the whole bank are kept in its first channel's block, while sequence state is kept in
// the block of the channel passed in.
enum : std::size_t { kOn = 0, kHighPass = 1, kSelection = 2, kLowPass = 3, kChannelMask = 4, kMaskValue = 5,
                     kInputMask = 6, kExternal = 7, kRunning = 8, kFlags = 9, kNoBit3 = 10, kPeriod = 12,
                     kFirstTime = 16, kSecondTime = 20, kEntries = 24, kSettling = 28, kFirstProgramming = 32,
                     kLastGain = 36 };
// Each table is read as 36 one-byte entries for each of 8 channels, 288 bytes in all, so table A
// ends at 301 where table B begins.
constexpr std::size_t kTableA = 13, kTableB = 301, kTableC = 589, kTableD = 1165, kTableE = 1453, kTableStride = 36;
constexpr std::size_t kDacFirst = 1741, kDacSecond = 2389, kDacStride = 81;
constexpr std::size_t kTrimByte = 3037;
constexpr std::uint8_t kDacWordByte = 13;
constexpr std::size_t kConfigD[4] = {5, 6, 9, 10}, kConfigA[4] = {4, 7, 8, 11};
constexpr std::uint8_t kHighPassBits[3] = {2, 0, 1};
constexpr std::uint8_t kHighestGain = 8;
constexpr std::uint32_t kSettlingUs = 2'000'000;
constexpr std::uint32_t kLog = logcat::kAcquisition | logcat::kParams;

// A gain slot of 255 (and any code the module has no setting for) counts as 0.
std::uint8_t gainOf(std::span<const std::uint8_t, 8> gains, unsigned t) { return gains[t] <= kHighestGain ? gains[t] : 0; }

bool inScanList(Unit& unit, unsigned channel) {
  const AcqSettings& acq = engineOf(unit).acq;
  const std::size_t n = std::min<std::size_t>(acq.chanCount, kScanTableEntries);
  return std::any_of(acq.scan.begin(), acq.scan.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](const ScanSlot& s) { return s.channel == channel; });
}

// A setting beyond its table (filter 0..11, low pass 0..2) reads the last entry.
std::size_t entryOf(const ModuleBlock& b) {
  // Twelve selections for each low pass make the 36 entries of a channel: selection 5 with low
  // pass 2 gives 2 * 12 + 5 = 29.
  return std::min<std::size_t>(b[kSelection], 11) + 12 * std::min<std::size_t>(b[kLowPass], 2);
}

std::uint16_t dacWord(Unit& unit, unsigned bank, unsigned t, std::uint8_t g, unsigned address, std::size_t table) {
  const ModuleBlock& b = blockOf(unit, bank, t);
  // A channel's 81 bytes are 9 gains by 3 high-pass by 3 low-pass settings, so g must already have
  // passed through gainOf. Channel 1 with gain 2, high pass 1 and low pass 0 reads table + 81 + 18
  // + 3.
  const std::size_t n = table + kDacStride * t + 9 * g + 3 * std::min<std::size_t>(b[kHighPass], 2) +
                        std::min<std::size_t>(b[kLowPass], 2);
  // The address takes the top four bits and the low four stay 0: address 3 with image byte 0x5A
  // gives 0x35A0.
  return static_cast<std::uint16_t>(address << 12 | unsigned{modules::imageByte(unit, bank, n)} << 4);
}

std::uint32_t clampedTimes50(std::int32_t value) {
  // The product is formed in 64 bits so that large values saturate instead of wrapping; negative
  // ones become 0.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{value} * 50, 0, 0xFFFFFFFF));
}

// 0x2F and 0x3F's 24-bit period (least significant byte first) and flags byte.
std::array<std::uint8_t, 5> periodCommand(std::uint8_t code, const ModuleBlock& b) {
  // The division comes first and drops the remainder: 20,000 gives 20 * 429 = 8,580, sent as 0x84,
  // 0x21, 0x00. The clamp keeps the result within the three bytes sent.
  const auto period = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{b.integer(kPeriod)} / 1'000 * 429, 0, 0xFFFFFF));
  const auto flags = static_cast<std::uint8_t>(b[kNoBit3] != 0 ? b[kFlags] & ~0x08 : b[kFlags] | 0x08);
  return {code, static_cast<std::uint8_t>(period), static_cast<std::uint8_t>(period >> 8), static_cast<std::uint8_t>(period >> 16),
          flags};
}

std::array<std::uint8_t, 5> timeCommand(std::uint8_t code, std::int32_t value) {
  // Unlike the period, this value goes most significant byte first: 1,000,000 becomes 50,000,000,
  // sent as 0x02, 0xFA, 0xF0, 0x80.
  const std::uint32_t v = clampedTimes50(value);
  return {code, static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

}  // namespace

std::array<std::uint8_t, 25> tqm18Packet(Unit& unit, unsigned bank, unsigned half, std::span<const std::uint8_t, 8> gains) {
  std::array<std::uint8_t, 25> p{};
  const ModuleBlock& first = blockOf(unit, bank, 0);
  for (unsigned t = 4 * half; t < 4 * half + 4; ++t) {
    ModuleBlock& b = blockOf(unit, bank, t);
    const std::uint8_t g = gainOf(gains, t);
    // k runs backwards in the second half, so channel 0 lands in p[3] but channel 4 in p[0]. j is
    // not mirrored and places the bit fields further down.
    const unsigned k = half == 0 ? t : 7 - t, j = t % 4;
    const std::size_t entry = entryOf(b) + kTableStride * t;
    auto image = [&](std::size_t table) { return modules::imageByte(unit, bank, table + entry); };
    std::uint8_t config = 0;
    if (g == kHighestGain) {
      config = 3;
      // This changes the stored block, not just the packet. dacWord reads the same setting, so the
      // packet must be built before the DAC words are looked up.
      if (b[kHighPass] <= 1) b[kHighPass] = 2;
    } else {
      // The gain's three bits go in reversed, bit 0 at bit 4 and bit 2 at bit 2: gain 6 with high
      // pass 0 gives 0x80 | 0x0C | 2 = 0x8E.
      config = static_cast<std::uint8_t>(0x80 | (g & 1) << 4 | ((g >> 1) & 1) << 3 | ((g >> 2) & 1) << 2 |
                                         kHighPassBits[std::min<std::size_t>(b[kHighPass], 2)]);
    }
    if (b[kLowPass] <= 1) config |= 0x40;
    if (image(kTableE) != 0) config |= 0x20;
    p[3 - k] = config;
    p[kConfigD[k]] = image(kTableD);
    p[kConfigA[k]] = image(kTableA);
    // Each channel has two bits here, the upper for low pass 1 or 2 and the lower for 0; any
    // higher value leaves both clear.
    if (b[kLowPass] == 1 || b[kLowPass] == 2) p[12] |= static_cast<std::uint8_t>(0x80 >> (2 * j));
    if (b[kLowPass] == 0) p[12] |= static_cast<std::uint8_t>(0x40 >> (2 * j));
    const bool scanned = inScanList(unit, module::kChannelsPerBank * bank + t + 1);
    // Four fields of 18 bits fill bytes 15 to 23 exactly; the field for j = 2 starts at bit 36. A
    // channel outside the scan list gets 0xFF in both of its bytes.
    modules::BitString field(std::span<std::uint8_t>(p).subspan(15, 9), 18 * j);
    field.put(0, 2);
    field.put(scanned ? image(kTableC) : 0xFF, 8);
    field.put(scanned ? image(kTableB) : 0xFF, 8);
    if (b[kOn] == 0) p[24] |= static_cast<std::uint8_t>(0x80 >> j);
    // The mask is indexed by the channel's place in the bank, while the packet bit depends on its
    // place in the half: channel 5 has mask bit 5 and sets 0x04.
    if ((first[kInputMask] >> t) & 1) p[24] |= static_cast<std::uint8_t>(0x08 >> j);
  }
  return p;
}

void devProgramTqm18(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains) {
  unit.log().print(kLog, "devProgramTqm18: Entry....\n");
  bool due = false;
  // The loop doesn't stop at the first difference, because every channel's gain has to be stored
  // for the next comparison.
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    ModuleBlock& b = blockOf(unit, bank, t);
    const std::uint8_t g = gainOf(gains, t);
    unit.log().print(kLog, "devProgramTqm18: Gain %d....\n", g);
    if (b.integer(kLastGain) != g) due = true;
    b.setInteger(kLastGain, g);
    if (b.integer(kFirstProgramming) == 1) due = true;
  }
  if (due) {
    unit.log().print(kLog, "Reprogramming Tqm18....\n");
    selectBank(unit, bank);
    for (unsigned half = 0; half < 2; ++half) {
      std::array<std::uint8_t, 25> packet = tqm18Packet(unit, bank, half, gains);
      const auto command = static_cast<std::uint8_t>(0xD0 + half);
      for (unsigned t = 4 * half; t < 4 * half + 4; ++t) {
        const unsigned j = t % 4;
        const std::uint8_t g = gainOf(gains, t);
        // Each channel sends the whole packet twice, with addresses 2j + 1 and 2j + 2, so one half
        // uses addresses 1 to 8. Only the two DAC bytes differ between these sends.
        for (const auto& [address, table] : {std::pair{2 * j + 1, kDacFirst}, std::pair{2 * j + 2, kDacSecond}}) {
          const std::uint16_t word = dacWord(unit, bank, t, g, address, table);
          packet[kDacWordByte] = static_cast<std::uint8_t>(word >> 8);
          packet[kDacWordByte + 1] = static_cast<std::uint8_t>(word);
          send(unit, command, packet);
        }
      }
    }
    send(unit, 0xD2, {0, blockOf(unit, bank, 0)[kMaskValue]});
    send(unit, 0xD2, {1, modules::imageByte(unit, bank, kTrimByte)});
    bool settle = false;
    for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
      ModuleBlock& b = blockOf(unit, bank, t);
      // The request is noted before it is cleared, so one delay serves all channels and isn't
      // started again until a block asks for it.
      settle = settle || b.integer(kSettling) != 0;
      b.setInteger(kSettling, 0);
      b.setInteger(kFirstProgramming, 0);
    }
    if (settle) {
      unit.log().print(kLog, "Starting delay....\n");
      common::StartGlobalDelay(unit.globalDelay, unit.link.os, kSettlingUs, &unit.log());
    }
  }
  unit.log().print(kLog, "devProgramTqm18: Exit....\n");
}

void setTqm18ChannelBit(Unit& unit, unsigned channelIndex, unsigned bank, std::uint32_t value) {
  ModuleBlock& first = blockOf(unit, bank, 0);
  // An empty block has no byte to hold the mask.
  if (first.bytes.empty()) return;
  const auto bit = static_cast<std::uint8_t>(1u << (channelIndex & 7));
  // The sense is inverted: a value of 0 sets the channel's bit and any other value clears it.
  first[kChannelMask] = static_cast<std::uint8_t>(value == 0 ? first[kChannelMask] | bit : first[kChannelMask] & ~bit);
  selectBank(unit, bank);
  send(unit, 0xDF, {0x1F, first[kChannelMask]});
  send(unit, 0xC5, {});
}

std::uint32_t tqm18SequenceCommand(Unit& unit, unsigned channel, std::uint32_t operation) {
  ModuleBlock* b = modules::blockOfType(unit, channel, {module::kTqm18});
  if (b == nullptr) return module::kWrongModule;
  // Operations without a case are refused before the bank is selected, so nothing is sent for them
  // and the default below can only be 4.
  if (operation > 4 || operation == 2) return module::kWrongModule;
  selectBank(unit, (channel - 1) / module::kChannelsPerBank);
  switch (operation) {
    case 0:
      send(unit, 0xDF, {0x5F, 0});
      (*b)[kRunning] = 0;
      return 0;
    case 1:
      if ((*b)[kExternal] != 0) {
        send(unit, 0xDF, timeCommand(0x4F, b->integer(kFirstTime)));
        send(unit, 0xDF, timeCommand(0x8F, b->integer(kSecondTime)));
        send(unit, 0xDF, {0x5F, 1});
      } else {
        send(unit, 0xDF, periodCommand(0x2F, *b));
      }
      (*b)[kRunning] = 1;
      return 0;
    case 3:
      // A full sequence is reported before anything is sent, so the count stays equal to the
      // entries sent since the last clear.
      if (b->integer(kEntries) >= static_cast<std::int32_t>(module::kSequenceEntries)) return module::kSequenceFull;
      send(unit, 0xDF, periodCommand(0x3F, *b));
      b->setInteger(kEntries, b->integer(kEntries) + 1);
      return 0;
    default:  // 4
      send(unit, 0xDF, {0x5F, 8});
      b->setInteger(kEntries, 0);
      return 0;
  }
}

}  // namespace drivers::portable::tremolux
