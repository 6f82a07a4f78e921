// The record layouts the /2000 series share (the Ostrane/2000 boards and the
// Pelmora/2000 units): each family's traits are made of these and its own
// numbers.
#pragma once

#include "family.h"

namespace vorq::api::series2000 {

// ADC_CONFIG: counts in samples, the scan period in milliseconds and
// nanoseconds (with an external clock the divisor in its place when
// `divisorWhenExternal`), the scan sequence and the trigger block by token.
LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record, bool divisorWhenExternal);
// The event sources the start and the stop take, and a level that fits the
// trigger channel's span.
LONG checkTrigger(const AcquisitionSetup& setup, const TriggerEvent& event, bool stop);
LONG ioAddress(LONG ioType, LONG port, LONG channel, LONG expansionPort, IoAddress* address, LONG notSupported);
// Output type 0 only: the device's DACs (group 0).
LONG outputGroup(LONG outputType, std::uint32_t* group, LONG notSupported);
// The expansion output cards (Pxm2, Pxm5) listen on the expansion port bus:
// a write to expansion port 30 latches a card channel (16..271), a write to
// port 31 sets its 16-bit value. They hold direct values only (mode 0).
LONG cardOutputMode(LONG channel, LONG mode);
LONG writeCardOutput(Session& session, LONG channel, LONG counts);
// Expansion channels are addressed by their scan entries; no bank to select.
LONG selectBank(Session& session, LONG channel, LONG bankType);
// A card channel's option goes over the same bus: port 30 latches the
// channel, port 28 takes the option code, port 27 the value's high word and
// port 26 its low word. Values are whole numbers of 0 to 0xFFFFFFFF.
std::optional<LONG> cardOption(Session& session, LONG channel, LONG option, float value);

}  // namespace vorq::api::series2000
