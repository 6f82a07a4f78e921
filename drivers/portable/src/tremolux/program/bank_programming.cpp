// The gains the scan list asks of each bank's hardware-gain cards, and the
// programming of every bank's module and option card before an acquisition.
#include "program/bank_programming.h"

#include <algorithm>

#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/modules.h"
#include "program/option_cards.h"

namespace drivers::portable::tremolux::program {
namespace {

constexpr std::uint32_t kGainConflict = 20;
constexpr std::uint8_t kGainModule = 22;
constexpr unsigned kBankChannels = 8;
constexpr std::uint8_t kUnusedGain = 255;

bool hardwareGains(Unit& unit, unsigned channel) {
  return staticGains(unit, channel) || cardType(unit, bankOfChannel(channel), false) == kGainModule;
}

std::uint32_t note(Unit& unit, unsigned bank, unsigned channel, ChannelGain asked, BankGains& gains) {
  if (channel == 0 || bankOfChannel(channel) != bank || !hardwareGains(unit, channel)) return 0;
  std::optional<ChannelGain>& slot = gains[(channel - 1) % kBankChannels];
  if (slot && slot->gainCode != asked.gainCode) return kGainConflict;
  slot = asked;
  return 0;
}

}  // namespace

std::uint32_t collectBankGains(Unit& unit, unsigned bank, bool useTrigger, BankGains& gains) {
  const AcqSettings& acq = engineOf(unit).acq;
  gains = {};
  const unsigned scanned = std::min<std::uint32_t>(acq.chanCount, kScanTableEntries);
  for (unsigned i = 0; i < scanned; ++i) {
    const ScanSlot& s = acq.scan[i];
    if (const std::uint32_t r = note(unit, bank, s.channel, {s.gain, s.flagBit1}, gains)) return r;
  }
  if (!useTrigger) return 0;
  const unsigned triggers = std::min<std::uint32_t>(acq.triggerCount, kTriggerChannels);
  for (unsigned i = 0; i < triggers; ++i) {
    const TriggerChannel& t = acq.triggerChannels[i];
    if (const std::uint32_t r = note(unit, bank, t.channel, {t.gain, t.polarity != 0}, gains)) return r;
  }
  return 0;
}

std::uint32_t programBanksForScan(Unit& unit) {
  const AcqSettings& acq = engineOf(unit).acq;
  constexpr unsigned kComplex = 5;
  const bool useTrigger = acq.triggerIndex == kComplex;
  for (unsigned bank = 0; bank < image::kBanks; ++bank) {
    BankGains gains;
    if (const std::uint32_t r = collectBankGains(unit, bank, useTrigger, gains)) return r;
    // The module takes the settings its channels were given since it was
    // last programmed, with the gain codes asked of it (255: not in use);
    // not while a bank's EEPROM is read back, whose bank must stay selected.
    if (bank != 0 && imageStore(unit).present[bank] && !imageStore(unit).expansionBypass) {
      std::array<std::uint8_t, kBankChannels> codes{};
      for (unsigned t = 0; t < kBankChannels; ++t)
        codes[t] = gains[t] ? static_cast<std::uint8_t>(gains[t]->gainCode) : kUnusedGain;
      selectBank(unit, bank);
      if (const std::uint32_t r = programModuleBank(unit, bank, codes)) return r;
    }
    if (const std::uint32_t r = programOptionCard(unit, bank, gains)) return r;
  }
  return 0;
}

}  // namespace drivers::portable::tremolux::program
