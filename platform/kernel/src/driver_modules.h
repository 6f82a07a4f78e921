// The host's fixed table of driver modules.
#pragma once

#include <string>
#include <vector>

namespace kernel::detail {

// Which personality a module serves: a driver and a VxD whose names differ
// only in case (the PC-card and resource drivers) each serve their own.
enum class ModulePersonality { Any, WindowsNT, Windows9x };

struct DriverModule {
  const char* service;
  const char* file;  // a bare file name, looked for beside the host library
  ModulePersonality personality = ModulePersonality::Any;
};

// The module of the service for the host's personality.
const DriverModule* FindDriverModule(const std::string& serviceName);
std::vector<std::string> DriverModuleServices();

}  // namespace kernel::detail
