// The expansion bus (unit register 3, handshake in register 4 bit 0x40)
// that carries bank selects and card commands to the modules, and the
// option-card serial packets: on the main unit through the serial lines the
// processor drives from a data-memory port, on a module as command 0xD1.
#pragma once

#include <cstdint>
#include <span>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

namespace expansion {
inline constexpr std::uint8_t kSelectBase = 0x9F;  // + bank 1..8
inline constexpr std::uint8_t kOptionPacket = 0xD1;
inline constexpr unsigned kLastBank = 8;
}  // namespace expansion

// The unit's digital ports in the processor's data memory: 8-bit ports
// 0..31 (their byte in bits 8..15), and on the /516 family the 16-bit port
// (port 32 and above), the mode chosen through unit register 12.
void devDigWrite(Unit& unit, std::uint32_t port, std::uint16_t value);
std::uint16_t devDigRead(Unit& unit, std::uint32_t port);
// DIO_WRITE (masked against the output shadow) and DIO_READ.
void dioWrite(Unit& unit, Record& record);
void dioRead(Unit& unit, Record& record);

void devExpWrite(Unit& unit, std::uint8_t byte);
// The bus reset, twice: register 5 = 0x0B, three 0xC0 bytes on the bus,
// register 5 = 0x0A, then 0.2 s for the modules to come up.
void resetExpansionBus(Unit& unit);
void selectBank(Unit& unit, unsigned bank);
// A command byte, its length byte and its data.
void expansionCommand(Unit& unit, std::uint8_t command, std::span<const std::uint8_t> data);
// lineSet: the /516 family's select line (0 or 1).
void optionSerialWrite(Unit& unit, unsigned bank, std::span<const std::uint8_t> data, unsigned lineSet);

}  // namespace drivers::portable::tremolux
