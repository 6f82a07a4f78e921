// The analog-input factory: the expansion class of an AnalogInputType on a
// device (for aitDirect the class of the device's family).
#pragma once

#include "com/com_ptr.h"
#include "quendo/analog_io.h"

namespace quendo {

// A new expansion, not yet initialised, with one reference for the caller.
// Unknown type: "AnalogInput type not supported." (VYX_E_INVALID_VALUE);
// aitDirect on a device of no known family: VYX_E_INVALID_VALUE, no text.
HRESULT CreateExpansion(AnalogInputType type, DeviceType device, IAnalogInput** expansion) noexcept;

}  // namespace quendo
