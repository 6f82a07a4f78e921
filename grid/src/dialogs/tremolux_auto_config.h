// The automatic configuration of a Tremolux unit: its analog inputs and
// outputs, digital I/O and counters are replaced by the expansions the unit
// reports. A unit that cannot report them gets back the sources it had
// (their settings start afresh) and the failure is thrown, so the unit is
// never left emptied.
#pragma once

#include "com/com_ptr.h"
#include "quendo/devices.h"

namespace lumetra {

// Whether the device is one of the Tremolux models the configuration serves.
bool IsAutoConfigurableTremolux(DeviceType type);

void ConfigureFromUnit(const CComPtr<IDevice>& unit);

}  // namespace lumetra
