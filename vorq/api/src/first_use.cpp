#include "first_use.h"

#include <mutex>
#include <string>

#include "error_report.h"
#include "registry/win32_registry.h"
#include "sim/machine.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/config_store/value_names.h"
#include "vorq/vorq.h"

namespace vorq::api {

void ensureDeviceStore() {
  static std::mutex lock;
  const std::lock_guard guard(lock);
  HKEY root = nullptr;
  const std::string path(config_store::kRootPath);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &root) == ERROR_SUCCESS) {
    RegCloseKey(root);
    return;
  }
  // A refusal leaves the store empty: the caller then finds no devices.
  config_store::writeSimulatedMachineStore();
}

LONG ensureMachine() {
  std::string error;
  return sim::startMachine(&error) != nullptr ? VYX_ERROR_NONE : VYX_ERROR_DRIVER_NOT_STARTED;
}

}  // namespace vorq::api
