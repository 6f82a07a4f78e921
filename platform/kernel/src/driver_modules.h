// The host's fixed table of driver modules.
#pragma once

#include <string>
#include <vector>

namespace kernel::detail {

struct DriverModule {
  const char* service;
  const char* file;  // a bare file name, looked for beside the host library
};

const DriverModule* FindDriverModule(const std::string& serviceName);
std::vector<std::string> DriverModuleServices();

}  // namespace kernel::detail
