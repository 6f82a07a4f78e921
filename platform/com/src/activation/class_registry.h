// Reading class registrations (private to activation).
#pragma once

#include <optional>
#include <string>

#include "com/guid.h"

namespace com {

// A REG_SZ under HKLM\Software\Classes\<subPath>; name null is the default value.
std::optional<std::string> ReadClassesValue(const std::string& subPath, const char* name);
std::optional<std::string> InprocServerPath(const CLSID& clsid);
std::optional<CLSID> ClsidOfProgId(const std::string& progId);

}  // namespace com
