// The host's fixed table of driver modules: what starting a service whose
// module is not built answers, and that the system parallel-port driver is
// never looked for as a module file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "kernel/service.h"

namespace {

using namespace kernel;

// Where the host looks for module files: beside its own library.
std::filesystem::path HostFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&StartDriver), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

// Target drv_<service in lower case>, file lib<target>.so.
bool ModuleBuilt(std::string service) {
  std::transform(service.begin(), service.end(), service.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::filesystem::exists(HostFolder() / ("libdrv_" + service + ".so"));
}

TEST(DriverModules, AServiceWhoseModuleIsNotBuiltFailsToStartAndLeavesNothingRunning) {
  int missing = 0;
  for (const std::string& service : KnownDriverModules()) {
    if (ModuleBuilt(service)) continue;  // started by its own tests
    ++missing;
    EXPECT_EQ(StartDriver(service), STATUS_DRIVER_UNABLE_TO_LOAD) << service;
    EXPECT_FALSE(IsDriverRunning(service)) << service;
    EXPECT_EQ(EnsureDriverRunning(service), STATUS_DRIVER_UNABLE_TO_LOAD) << service << ", asked again";
  }
  if (missing == 0) GTEST_SKIP() << "every driver module in the table is built";
}

TEST(DriverModules, TheSystemParallelDriverIsNoModuleFile) {
  const auto services = KnownDriverModules();
  EXPECT_EQ(std::count(services.begin(), services.end(), "Parport"), 0);
  // This program does not link the simulated machine, so nothing registered it.
  EXPECT_EQ(StartDriver("Parport"), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
