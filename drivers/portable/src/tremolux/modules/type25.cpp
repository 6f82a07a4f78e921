// The type-25 module: per channel a position, a packed configuration and
// two 128-byte tables, sent whole when any channel changed; its output byte
// set at once; its two levels and its status byte read back as levels on
// its read-back channel.
#include <array>

#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/expansion_diagnostics.h"
#include "drivers/portable/tremolux/handlers.h"
#include "kernel/timing.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

using modules::send;

constexpr std::uint8_t kPositions[module::kChannelsPerBank] = {3, 2, 1, 7, 6, 5, 8, 4};
constexpr std::size_t kTableBytes = 128, kFirstTable = 14, kSecondTable = 142;
constexpr std::size_t kStreamBytes = 34;

std::array<std::uint8_t, kStreamBytes> settingsStream(Unit& unit, unsigned bank) {
  std::array<std::uint8_t, kStreamBytes> bytes{};
  modules::BitString bits(bytes);
  bits.put(0, 4);
  auto block = [&](int t) -> const ModuleBlock& { return modules::blockOf(unit, bank, static_cast<unsigned>(t)); };
  for (int t = 7; t >= 0; --t) {
    const ModuleBlock& b = block(t);
    bits.put((b[10] & 7) | (b[11] & 0x7F) << 3 | (b[12] & 0xF) << 10 | (b[13] & 3) << 14, 16);
  }
  for (int t = 7; t >= 0; --t) {
    const ModuleBlock& b = block(t);
    bits.put((b[4] & 7) | (b[5] & 1) << 3 | (b[6] & 1) << 4 | (b[7] & 1) << 5 | (b[8] & 1) << 6 | (b[9] & 1) << 7, 8);
  }
  for (int t = 7; t >= 0; --t) {
    const ModuleBlock& b = block(t);
    bits.put((b[1] & 3) | (b[2] & 7) << 3 | (b[3] & 1) << 7, 8);
  }
  return bytes;
}

constexpr std::uint8_t kSelectLevel = 0xDB, kPresentLevel = 0xDE, kPresentStatus = 0xD4, kMeasureOver = 0xC5;
constexpr LONGLONG kModuleSettle = -100'000;  // 10 ms, relative

ModuleBlock* type25Block(Unit& unit, unsigned channel) { return modules::blockOfType(unit, channel, {module::kTableModule}); }

// After the module was asked to present a value: its settling, then one
// measurement of the bank's first channel (the read-back channel of its
// group), the value being its high byte in offset binary.
std::uint8_t measurePresented(Unit& unit, unsigned bank) {
  LARGE_INTEGER delay;
  delay.QuadPart = kModuleSettle;
  KeDelayExecutionThread(KernelMode, FALSE, &delay);
  return measuredByte(unit, bank);
}

}  // namespace

void programType25(Unit& unit, unsigned bank) {
  // Only marks of 1 ask for the programming; a module whose marks are 2
  // keeps the settings it holds.
  bool changed = false;
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    ModuleBlock& b = modules::blockOf(unit, bank, t);
    if (b.changed != module::kToProgram) continue;
    changed = true;
    b.changed = module::kProgrammed;
  }
  if (!changed) return;
  selectBank(unit, bank);
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) send(unit, 0xD1, {kPositions[t], modules::blockOf(unit, bank, t)[0]});
  send(unit, 0xD1, {0, 0});
  send(unit, 0xD1, settingsStream(unit, bank));
  send(unit, 0xD2, {});
  std::array<std::uint8_t, 2 * module::kChannelsPerBank * kTableBytes> tables{};
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    const ModuleBlock& b = modules::blockOf(unit, bank, t);
    std::copy_n(b.bytes.begin() + kFirstTable, kTableBytes, tables.begin() + t * kTableBytes);
    std::copy_n(b.bytes.begin() + kSecondTable, kTableBytes, tables.begin() + (module::kChannelsPerBank + t) * kTableBytes);
  }
  for (std::size_t k = 0; k < tables.size(); k += kTableBytes)
    send(unit, 0xD3, std::span<const std::uint8_t>(tables.data() + k, kTableBytes));
  send(unit, 0xD0, {});
}

std::uint32_t setType25Output(Unit& unit, unsigned channel, std::uint8_t b, std::uint8_t c) {
  if (type25Block(unit, channel) == nullptr) return module::kWrongModule;
  selectBank(unit, (channel - 1) / module::kChannelsPerBank);
  send(unit, 0xD9, {c, b});
  return 0;
}

std::uint32_t readType25Levels(Unit& unit, unsigned channel, std::array<std::uint8_t, 2>& levels) {
  if (type25Block(unit, channel) == nullptr) return module::kWrongModule;
  if (acquisitionArmed(unit)) return driver_contract::err::kArmed;
  const unsigned bank = (channel - 1) / module::kChannelsPerBank;
  selectBank(unit, bank);
  for (std::uint8_t i = 1; i <= levels.size(); ++i) {
    send(unit, kSelectLevel, {i, 0, 0});
    send(unit, kPresentLevel, {1});
    levels[i - 1u] = measurePresented(unit, bank);
  }
  send(unit, kMeasureOver, {});
  return 0;
}

std::uint32_t readType25Status(Unit& unit, unsigned channel, std::uint8_t& status) {
  if (type25Block(unit, channel) == nullptr) return module::kWrongModule;
  if (acquisitionArmed(unit)) return driver_contract::err::kArmed;
  const unsigned bank = (channel - 1) / module::kChannelsPerBank;
  selectBank(unit, bank);
  send(unit, kPresentStatus, {});
  status = measurePresented(unit, bank);
  send(unit, kMeasureOver, {});
  return 0;
}

}  // namespace drivers::portable::tremolux
