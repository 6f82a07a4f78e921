// Diagnostics of the expansion bus and its cards, reached through
// DEV_DSP_CMDS, and the one-channel measurement they and the card
// programming use.
#pragma once

#include <cstdint>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

// The average sample of a short acquisition of one channel (taken through
// its bank's read-back trim), 0 when no sample came; the acquisition
// settings are restored and marked for reconfiguration. The run lock must
// be held.
std::uint16_t measureChannel(Unit& unit, unsigned channel);
// The high byte, in offset binary, of a measurement of the bank's first
// channel: a byte a module presents on its read-back channel.
std::uint8_t measuredByte(Unit& unit, unsigned bank);
// Bank 1's header read through each expansion position's read-back channel
// (9 + 8 k); bit k set when that read failed or differs from position 0's.
std::uint32_t testExpControlLines(Unit& unit);
// Entry 20: the read-back acquisition of channel 9 set up.
void devDspPrepareReadBack(Unit& unit, Record& record);
// Entries 28 to 32: card commands, measurements and module-image trims of
// bank d2.
void devDspExpansionDiagnostic(Unit& unit, Record& record);

}  // namespace drivers::portable::tremolux
