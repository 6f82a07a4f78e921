/*
 * Forwards register traffic to the operation table installed in the link, first turning a register
 * number into the address word that the installed protocol expects.
 */
#include "unit_device.h"

namespace drivers::parallel_isa {

std::uint8_t LinkBus::read(std::uint32_t reg) { return opsOf(link_).read(link_, linkReadWord(link_, reg)); }

void LinkBus::write(std::uint32_t reg, std::uint8_t value) {
  opsOf(link_).write(link_, linkWriteWord(link_, reg), value);
}

// The low byte comes from register 0 first: 0x34, then 0x12, gives 0x1234.
std::uint16_t LinkBus::readSample() {
  const std::uint8_t low = read(0);
  const std::uint8_t high = read(1);
  return static_cast<std::uint16_t>(high << 8 | low);
}

void LinkBus::readFifo(std::span<std::uint16_t> samples) { opsOf(link_).readFifo(link_, samples); }

void LinkBus::writeWord(std::uint32_t reg, std::uint16_t value) {
  write(reg, static_cast<std::uint8_t>(value));
  write(reg + 1, static_cast<std::uint8_t>(value >> 8));
}

void LinkBus::command(std::uint8_t byte) { opsOf(link_).command(link_, byte); }

bool LinkBus::online() { return opsOf(link_).onlineTest(link_); }

}  // namespace drivers::parallel_isa
