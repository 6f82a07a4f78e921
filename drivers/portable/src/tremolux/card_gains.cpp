// What a channel's cards allow: the nominal gain of each gain code (gain
// x 1,000), the half-range and static-gain predicates, by module and
// option card type of the channel's bank.
#include <algorithm>
#include <array>

#include "drivers/portable/tremolux/cards.h"

namespace drivers::portable::tremolux {
namespace {

// Indexed by gain code. The last entry breaks the rising order: code 8 is a gain of 0.2.
constexpr std::array<std::uint32_t, 9> kDefaultGains = {1'000, 2'000, 5'000, 10'000, 20'000, 50'000, 100'000, 200'000, 200};
constexpr std::uint32_t kUnity = 1'000, kUnipolarType12 = 2'000;
constexpr std::uint32_t kBadParameter = 16, kBadGain = 20;

template <std::size_t N>
bool oneOf(std::uint8_t type, const std::uint8_t (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

constexpr std::uint8_t kOptionHosts[] = {22, 9, 10, 15, 17, 19, 20, 26, 27, 252, 253};
constexpr std::uint8_t kPlainOptions[] = {0, 18};
constexpr std::uint8_t kGainOptions[] = {6, 7, 8, 23, 24, 255};
constexpr std::uint8_t kHalfRangeModules[] = {15, 17, 19, 20, 26, 27};
constexpr std::uint8_t kStaticOptions[] = {6, 7, 8, 23, 24, 255};
constexpr std::uint8_t kStaticModules[] = {11, 14, 21, 22, 28};

struct Limits {
  std::uint32_t result;  // 0, or 16 when the card has no ranges
  std::uint32_t maxCode;
  std::uint32_t value;   // a fixed value for every code (0: the table)
};

// Modules with ranges of their own are settled by type alone; for the others the option card
// decides how many codes there are. A nonzero value overrides the table, which is why type 25 can
// accept any code without indexing past its end.
Limits limitsFor(std::uint8_t module, std::uint8_t option, bool bipolar, std::uint32_t code) {
  switch (module) {
    case 11: return {0, 7, 0};
    case 12: return {0, 0, bipolar ? kUnity : kUnipolarType12};
    case 25: return {0, ~0u, kUnity};
    case 28: return {0, 8, 0};
    case 254: return {0, 6, kUnity};
    default: break;
  }
  if (!oneOf(module, kOptionHosts)) return {kBadParameter, 0, 0};
  // Code 4 is bipolar only and repeats the gain of 10 that code 3 has; on a type-22 module the two
  // differ in halfRange. Code 7 below repeats the 100 of code 6 in the same way.
  if (oneOf(option, kPlainOptions)) return {0, bipolar ? 4u : 3u, code == 4 ? 10'000u : 0};
  if (oneOf(option, kGainOptions)) return {0, bipolar ? 7u : 6u, code == 7 ? 100'000u : 0};
  return {kBadParameter, 0, 0};
}

}  // namespace

// Channels 1 to 8 are bank 0 and 9 starts bank 1; channel 0 counts as bank 0, since subtracting 1
// from it would wrap.
unsigned bankOfChannel(unsigned channel) { return channel == 0 ? 0 : (channel - 1) >> 3; }

// Writes gain only on success, so a caller must set it beforehand if it reads it after a refusal.
// An unsupported card answers 16 and a code above the card's limit 20.
std::uint32_t nominalGain(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint32_t& gain) {
  const unsigned bank = bankOfChannel(channel);
  const Limits limits = limitsFor(cardType(unit, bank, false), cardType(unit, bank, true), bipolar, gainCode);
  if (limits.result != 0) return limits.result;
  if (gainCode > limits.maxCode) return kBadGain;
  gain = limits.value != 0 ? limits.value : kDefaultGains[std::min<std::size_t>(gainCode, kDefaultGains.size() - 1)];
  return 0;
}

bool halfRange(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar) {
  const unsigned bank = bankOfChannel(channel);
  const std::uint8_t module = cardType(unit, bank, false), option = cardType(unit, bank, true);
  if (oneOf(module, kHalfRangeModules)) return true;
  // A type-22 module has a half range only when bipolar, and then for every code but the highest
  // one its option card allows: 4 for plain options, 7 for gain options.
  if (module != 22 || !bipolar) return false;
  if (oneOf(option, kPlainOptions)) return gainCode != 4;
  if (oneOf(option, kGainOptions)) return gainCode != 7;
  return false;
}

// Either card is enough. In a bypassed expansion bank cardType reports option 0 and module 254, so
// the answer there is false.
bool staticGains(Unit& unit, unsigned channel) {
  const unsigned bank = bankOfChannel(channel);
  return oneOf(cardType(unit, bank, true), kStaticOptions) || oneOf(cardType(unit, bank, false), kStaticModules);
}

}  // namespace drivers::portable::tremolux
