// Identity of the model library as it registers itself.
#pragma once

namespace quendo {

// The library's version, as the system object reports it.
inline constexpr const char* kModuleVersion = "1.1.0.4";
const char* ModuleVersion();

}  // namespace quendo
