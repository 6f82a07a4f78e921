// The display names the grid control shows for the model's type values:
// card and module types, digital I/O types, base channels and addresses,
// module positions, counter and device types (the device and analog input
// names are the grid's own, shared with its tree).
#pragma once

#include <QString>

#include "wintypes/wintypes.h"

namespace lumetra::properties {

QString AnalogInputTypeName(LONG type);
QString AnalogOutputTypeName(LONG type);
QString DigitalIOTypeName(LONG type);
QString BaseChannelName(LONG channel);
QString BaseAddressName(LONG address);
QString ModulePositionName(LONG position);
QString CounterTypeName(LONG type);
QString DeviceTypeName(LONG type);
// One of the six PCI boards of the /2000 series.
bool IsPciBoard(LONG deviceType);

}  // namespace lumetra::properties
