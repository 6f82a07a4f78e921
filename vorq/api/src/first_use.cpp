#include "first_use.h"

#include <string>

#include "error_report.h"
#include "sim/machine.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/vorq.h"

namespace vorq::api {

void ensureDeviceStore() {
  // A refusal leaves the store empty: the caller then finds no devices.
  config_store::ensureSimulatedMachineStore();
}

LONG ensureMachine() {
  std::string error;
  return sim::startMachine(&error) != nullptr ? VYX_ERROR_NONE : VYX_ERROR_DRIVER_NOT_STARTED;
}

}  // namespace vorq::api
