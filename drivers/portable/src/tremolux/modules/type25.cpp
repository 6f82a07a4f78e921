// The type-25 module: per channel a position, a packed configuration and
// two 128-byte tables, sent whole when any channel changed.
#include <array>

#include "drivers/portable/tremolux/expansion.h"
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

}  // namespace

void programType25(Unit& unit, unsigned bank) {
  bool changed = false;
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    ModuleBlock& b = modules::blockOf(unit, bank, t);
    changed = changed || b.changed;
    b.changed = false;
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
  if (modules::blockOfType(unit, channel, {module::kTableModule}) == nullptr) return module::kWrongModule;
  selectBank(unit, (channel - 1) / module::kChannelsPerBank);
  send(unit, 0xD9, {c, b});
  return 0;
}

}  // namespace drivers::portable::tremolux
