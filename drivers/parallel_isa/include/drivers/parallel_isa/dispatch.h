// The command tables of PELMR, KELTHN and OSTRNE: which handler serves each
// command; a command without one answers 43.
#pragma once

#include <cstdint>

#include "drivers/parallel_isa/unit_core.h"

namespace drivers::parallel_isa {

// Runs the command `code` names on the core; word 0 is cleared first.
void dispatchCommand(UnitCore& core, std::uint32_t code, CommandRecord& record);

// The VxD builds' table: the version text, the VxD form of VYX_TEST (speeds
// from the real-time counter, the board marking every test that ran), no
// ADC_STATUS_CHG (a client waits on its event), the Kelthorn unit's digital
// ports and counters; everything else as dispatchCommand.
void vxdDispatchCommand(UnitCore& core, std::uint32_t code, CommandRecord& record);

// The text DDVER copies into the caller's buffer.
inline constexpr char kVxdVersionText[] = "Pelmora Release of Sep 14 2001";

}  // namespace drivers::parallel_isa
