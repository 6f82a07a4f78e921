// The bridge modules (types 14 and 21): per channel the range, the
// excitation and its steps, and the configuration bytes; the shunt and the
// excitation levels change at once through their setters, and the module's
// bridge level and offset come back as a level on its read-back channel.
#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/engine.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/expansion_diagnostics.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memories.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

using modules::send;

enum : std::size_t { kSupply = 0, kWiring = 1, kCompletion = 2, kExcitation = 4, kRange = 8, kStep = 9, kFilter = 10,
                     kRemoteSense = 11, kSenseKind = 12, kShunt = 14, kLevelLow = 16, kLevelHigh = 20 };
constexpr std::uint8_t kStepCodes[] = {17, 18, 20, 33, 34, 36, 65, 66, 68, 129, 130, 132, 136};

std::uint8_t configuration(const ModuleBlock& b) {
  if (b[kWiring] == 4) return 24;
  std::uint8_t c = b[kSupply] == 1 ? 17 : b[kSupply] == 2 ? 136 : 129;
  c |= b[kCompletion] == 1 ? 0x48 : b[kCompletion] == 2 ? 0x41 : 0;
  c |= b[kWiring] == 1 ? 2 : b[kWiring] == 2 ? 4 : b[kWiring] == 3 ? 0x20 : 0;
  return c;
}

std::uint8_t secondConfiguration(const ModuleBlock& b) {
  std::uint8_t c = b[kRemoteSense] == 1 ? 128 : 0;
  c |= b[kShunt] == 1 ? 1 : b[kShunt] == 2 ? 2 : 4;
  if (b[kFilter] == 1 || b[kFilter] == 2) c = static_cast<std::uint8_t>((c & ~7) | (b[kFilter] == 1 ? 8 : 16));
  if (b[kRemoteSense] == 0) c |= b[kSenseKind] == 1 ? 32 : 64;
  return c;
}

ModuleBlock* bridgeBlock(Unit& unit, unsigned channel) {
  return modules::blockOfType(unit, channel, {module::kBridge14, module::kBridge21});
}

enum class ReadBack : std::uint8_t { Level = 0, Offset = 1 };
constexpr std::uint8_t kReadBackSelect = 0xD3, kMeasureOver = 0xC5;

// The module puts the chosen level on the read-back channel of its group,
// which leaving read-back mode made the bank's first channel; one
// measurement of it, and the module is told the measurement is over. The
// measurement halts the unit and empties its FIFO, so the read-backs are
// refused while an acquisition is armed.
std::uint16_t measureReadBack(Unit& unit, unsigned channel, ReadBack what) {
  const unsigned bank = (channel - 1) / module::kChannelsPerBank;
  selectBank(unit, bank);
  send(unit, kReadBackSelect, {static_cast<std::uint8_t>(what)});
  const std::uint16_t m = measureChannel(unit, bank * module::kChannelsPerBank + 1);
  send(unit, kMeasureOver, {});
  return m;
}

}  // namespace

std::int32_t bridgeOffsetOfMeasurement(std::uint16_t m) {
  // The high byte, bit 13 counted once more, moved from offset binary to a
  // signed byte; then scaled by 256 / 2^14 (an arithmetic shift).
  const auto sum = static_cast<std::int8_t>(static_cast<std::uint8_t>((m >> 8) + 32 * ((m >> 13) & 1) - 128));
  return (sum * 256) >> 14;
}

void programBridgeChannels(Unit& unit, unsigned bank) {
  selectBank(unit, bank);
  // A step beyond the table repeats the code sent last in this call, or the
  // first step's code.
  std::uint8_t step = kStepCodes[0];
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    ModuleBlock& b = modules::blockOf(unit, bank, t);
    if (!b.changed || b.bytes.empty()) continue;
    if (b[kStep] < std::size(kStepCodes)) step = kStepCodes[b[kStep]];
    const std::int32_t excitation = b.integer(kExcitation);
    const std::uint8_t range = b[kRange] >= 1 && b[kRange] <= 3 ? b[kRange] : 0;
    send(unit, 0xD0, {static_cast<std::uint8_t>(t + 1), range, configuration(b), static_cast<std::uint8_t>(excitation >> 8),
                      static_cast<std::uint8_t>(excitation), step, secondConfiguration(b)});
    b.changed = false;
  }
}

std::uint32_t setBridgeExcitation(Unit& unit, unsigned channel) {
  const ModuleBlock* b = bridgeBlock(unit, channel);
  if (b == nullptr) return module::kWrongModule;
  const auto high = static_cast<std::uint32_t>(b->integer(kLevelHigh)), low = static_cast<std::uint32_t>(b->integer(kLevelLow));
  selectBank(unit, (channel - 1) / module::kChannelsPerBank);
  send(unit, 0xD1, {static_cast<std::uint8_t>(high >> 4), static_cast<std::uint8_t>((high & 0xF) << 4 | ((low >> 8) & 0xF)),
                    static_cast<std::uint8_t>(low)});
  return 0;
}

std::uint32_t setBridgeShunt(Unit& unit, unsigned channel, bool on) {
  if (bridgeBlock(unit, channel) == nullptr) return module::kWrongModule;
  selectBank(unit, (channel - 1) / module::kChannelsPerBank);
  send(unit, 0xD2, {static_cast<std::uint8_t>(on ? 1 : 0)});
  return 0;
}

std::uint32_t readBridgeLevel(Unit& unit, unsigned channel, std::uint32_t& value) {
  if (bridgeBlock(unit, channel) == nullptr) return module::kWrongModule;
  if (acquisitionArmed(unit)) return driver_contract::err::kArmed;
  const std::uint16_t m = measureReadBack(unit, channel, ReadBack::Level);
  // Read-back mode was not entered here: leaving it keeps the acquisition
  // the caller configured rather than one saved at an earlier read-back.
  Tremolux& engine = engineOf(unit);
  engine.settingsBeforeReadBack = engine.acq;
  leaveReadBack(unit);
  value = m;
  return 0;
}

std::uint32_t readBridgeOffset(Unit& unit, unsigned channel, std::uint32_t& value) {
  if (bridgeBlock(unit, channel) == nullptr) return module::kWrongModule;
  if (acquisitionArmed(unit)) return driver_contract::err::kArmed;
  value = static_cast<std::uint32_t>(bridgeOffsetOfMeasurement(measureReadBack(unit, channel, ReadBack::Offset)));
  return 0;
}

}  // namespace drivers::portable::tremolux
