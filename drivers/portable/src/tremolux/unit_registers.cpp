// Unit registers 0 to 127 through whatever link mode is installed.
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {

void writeRegister(Unit& unit, std::uint32_t reg, std::uint8_t value) {
  common::linkWriteRegister(unit.link, reg, value);
}

std::uint8_t readRegister(Unit& unit, std::uint32_t reg) { return common::linkReadRegister(unit.link, reg); }

void flushingRead(Unit& unit) { readRegister(unit, reg::kStatus); }

}  // namespace drivers::portable::tremolux
