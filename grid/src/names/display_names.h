// Texts of the model's enumerations as the grid widget shows them (the tree's
// device and analog-input nodes, the dialogs' type lists). Pure lookups that
// never fail: a value no table lists gets the fallback text.
#pragma once

#include <QString>

#include "quendo/enums.h"

namespace lumetra {

QString GetDeviceTypeName(DeviceType type);            // fallback "Unknown Type"
QString GetAnalogInputTypeName(AnalogInputType type);  // fallback "Unknown Type"

}  // namespace lumetra
