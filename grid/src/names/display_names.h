// Texts of the model's enumerations as the grid widget shows them (the tree's
// device and analog-input nodes, the dialogs' type and location lists). Pure
// lookups that never fail: a value no table lists gets the fallback text.
#pragma once

#include <QString>

#include "com/com_ptr.h"
#include "quendo/devices.h"
#include "quendo/enums.h"

namespace lumetra {

QString GetDeviceTypeName(DeviceType type);                  // fallback "Unknown Type"
QString GetAnalogInputTypeName(AnalogInputType type);        // fallback "Unknown Type"
QString GetAnalogOutputTypeName(AnalogOutputType type);      // fallback "Unknown"
QString GetDigitalIOTypeName(DigitalIOType type);            // fallback "Unknown"
QString GetCounterTypeName(DeviceCounterType type);          // fallback "Unknown"
QString GetBaseChannelName(DeviceBaseChannel channel);       // fallback "Unknown"
QString GetModulePositionName(DeviceModulePosition position);  // fallback "Unknown"
QString GetBaseAddressName(DeviceBaseAddress address);       // fallback "Unknown"

// Whether the device is one of the PCI boards (the Ostrane/2000 family); a
// failing read of its model is thrown to the caller.
bool IsPciBoard(const CComPtr<IDevice>& device);

}  // namespace lumetra
