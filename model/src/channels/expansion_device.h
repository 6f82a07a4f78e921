// What every expansion (an analog input, a digital I/O card, a counter)
// asks of the device that owns it, and what its collection does with the
// acquisition's scan list as it removes one.
#pragma once

#include "base/vyx_object.h"
#include "com/automation.h"
#include "quendo/enums.h"
#include "quendo/expansions.h"

namespace quendo {

// The DeviceType of the device that owns `expansion` (its parent taken as
// IDevice); dtUnknown when it has no parent or its parent is no device, and
// no error information is left behind.
DeviceType FetchExpansionDeviceType(VyxObject& expansion) noexcept;

// Takes `expansion` out of the scan list of the acquisition that holds
// `device` (_IIntScanList::RemoveExp), before the expansion leaves its
// device's collection. S_FALSE when the device belongs to no acquisition;
// a refusal of the scan list (a run in progress) is returned as it is.
HRESULT RemoveExpansionFromScanList(IUnknown* device, IExpansion* expansion) noexcept;

// Whether two names are the same but for the case of their ASCII letters.
bool SameExpansionName(BSTR a, BSTR b) noexcept;

}  // namespace quendo
