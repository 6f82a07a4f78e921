// The names of the devices configured on this computer, read through the
// hardware API library. The name buffer is sized from the count the list
// itself reports, so a device configured between the two calls can neither
// be cut off nor overrun the buffer.
#pragma once

#include <string>
#include <vector>

#include "wintypes/wintypes.h"

namespace quendo {

enum class NameListStep { kDone, kCountFailed, kListFailed };

// Fills `names` in list order. Throws std::bad_alloc when memory is short.
// `error`, when given, takes the library's error number of a failed step.
NameListStep ReadInstalledNames(std::vector<std::string>& names, LONG* error = nullptr);

// The library's device-type code of `name`; false when it cannot be read.
bool ReadDeviceTypeCode(const std::string& name, LONG& code);

}  // namespace quendo
