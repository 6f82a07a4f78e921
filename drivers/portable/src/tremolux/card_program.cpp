// What the program generator asks of a channel's cards: the settling-slot
// and bridge predicates, the multiplexer code of its entry word, the gain
// code the front end really uses.
#include <algorithm>

#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {
namespace {

template <std::size_t N>
bool oneOf(std::uint8_t type, const std::uint8_t (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

constexpr std::uint8_t kBridgeModules[] = {14, 21};
constexpr std::uint8_t kSettlingOptions[] = {6, 8, 24};
constexpr std::uint8_t kSettlingModules[] = {11, 28};
constexpr std::uint8_t kSelectOptions[] = {7, 8, 18, 23, 24};
constexpr std::uint8_t kPlainOptions[] = {0, 18};
constexpr std::uint8_t kGainOptions[] = {6, 7, 8, 23, 24, 255};
constexpr unsigned kLastChannel = 72, kBankChannels = 8;
constexpr std::uint16_t kExpansionMux = 0x2040;
constexpr std::uint32_t kMuxHigh = 0x1FFC0;

std::uint8_t moduleType(Unit& unit, unsigned channel) { return cardType(unit, bankOfChannel(channel), false); }
std::uint8_t optionType(Unit& unit, unsigned channel) { return cardType(unit, bankOfChannel(channel), true); }
bool bypassed(Unit& unit) { return imageStore(unit).expansionBypass; }

}  // namespace

// Answers 0 for a channel outside 1 to 72, an offset past the block or a missing module block, so
// callers cannot tell these from a stored 0.
std::uint8_t channelBlockByte(Unit& unit, unsigned channel, bool option, std::size_t offset) {
  if (channel == 0 || channel > kLastChannel || offset >= kChannelBlockBytes) return 0;
  // The module settings live in the modules' own blocks.
  if (!option) {
    const ModuleBlock* block = moduleBlock(unit, channel);
    return block != nullptr && offset < block->bytes.size() ? block->bytes[offset] : 0;
  }
  const ChannelBlocks& blocks = engineOf(unit).blocks;
  return (option ? blocks.option : blocks.module)[channel][offset];
}

bool isBridgeModule(Unit& unit, unsigned channel) {
  if (bankOfChannel(channel) > 0 && bypassed(unit)) return false;
  return oneOf(moduleType(unit, channel), kBridgeModules);
}

// For a bridge module the answer follows the channel's setting in byte 13, so it can change with
// ADC_CHAN_OPT; for other modules it depends on the card types alone.
bool cardChannelFlag(Unit& unit, unsigned channel) {
  const std::uint8_t module = moduleType(unit, channel);
  if (oneOf(module, kBridgeModules)) return channelBlockByte(unit, channel, false, 13) == 1;
  return oneOf(optionType(unit, channel), kSettlingOptions) || oneOf(module, kSettlingModules);
}

// Cards without a selection give 0, so the table offsets built from it stay on the first entry.
std::uint8_t optionBlockSelect(Unit& unit, unsigned channel) {
  return oneOf(optionType(unit, channel), kSelectOptions) ? channelBlockByte(unit, channel, true, 5) : 0;
}

// Builds the channel number in the low bits, reorders it to suit the card, then adds the polarity
// and first-entry bits.
std::uint16_t channelMuxCode(Unit& unit, unsigned channel, bool bipolar, bool first) {
  const unsigned bank = bankOfChannel(channel);
  const std::uint8_t module = moduleType(unit, channel);
  // Channels 9 to 72 become 0 to 63, which stay clear of the expansion bits: channel 10 gives
  // 0x2041. Channels 1 to 8 become 0 to 7.
  std::uint32_t m = channel > kBankChannels ? ((channel - 9) | kExpansionMux) : (channel == 0 ? 0 : channel - 1);
  const bool swapped = optionType(unit, channel) == 18 || ((bank == 0 || !bypassed(unit)) && module == 25);
  if (swapped) {
    // Exchanges bits 0 and 2 and keeps the rest, so channel 2 changes from 1 to 4.
    m = (m & ~5u) | (m & 1) << 2 | (m >> 2 & 1);
  } else if (bank > 0 && bypassed(unit)) {
    m ^= 7;
  } else if (module != 28) {
    // Reverses the order of the eight inputs in a bank, so channel 1 becomes 7. Type 28 keeps its
    // order.
    m ^= 7;
  }
  const std::uint32_t f = (first ? 2u : 0u) | (bipolar ? 0u : 1u);
  // The flags land in bits 9 and 10, and the cast keeps only bit 15 of the shifted constant.
  // Channel 1 on a type-22 module with no option card, unipolar and first, gives 0x8607.
  return static_cast<std::uint16_t>(m | (kMuxHigh | f) << 9);
}

// On a type-22 module the top codes 4 and 7 share their nominal gain with codes 3 and 6, so they
// map to those. This also keeps the code within the seven entries per channel of the gain options'
// tables.
std::uint32_t effectiveGain(Unit& unit, unsigned channel, std::uint32_t gainCode, bool /*bipolar*/) {
  const std::uint8_t option = optionType(unit, channel);
  if (option == 25) return 0;
  if (moduleType(unit, channel) != 22) return gainCode;
  if (oneOf(option, kPlainOptions) && gainCode == 4) return 3;
  if (oneOf(option, kGainOptions) && gainCode == 7) return 6;
  return gainCode;
}

}  // namespace drivers::portable::tremolux
