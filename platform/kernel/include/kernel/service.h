// Driver services: start and stop a driver by its service name. A service
// is known when its module has registered its entry (KERNEL_DRIVER_ENTRY in
// driver.h); a service not yet known is looked up in the host's fixed table
// of the driver modules built here, and its module is loaded from the
// folder the host library sits in. Nothing about loading is read from the
// registry.
#pragma once

#include <string>
#include <vector>

#include "kernel/ntstatus.h"

namespace kernel {

// Calls the driver's entry with a new driver object and the registry path
// "\Registry\Machine\System\CurrentControlSet\Services\<name>".
// STATUS_OBJECT_NAME_NOT_FOUND for an unknown service,
// STATUS_DRIVER_UNABLE_TO_LOAD when its module does not load or register,
// STATUS_IMAGE_ALREADY_LOADED when it runs, else the entry's status. A failed
// entry leaves nothing behind (its devices are deleted, its threads joined).
NTSTATUS StartDriver(const std::string& serviceName);

// Calls the driver's unload routine, waits for its queued DPCs and joins the
// system threads it started (bounded: STATUS_IO_TIMEOUT when one does not
// end), and deletes the devices it left. STATUS_INVALID_DEVICE_STATE when it
// is not running, STATUS_INVALID_DEVICE_REQUEST when it has no unload
// routine, STATUS_DEVICE_BUSY while one of its devices is open.
NTSTATUS StopDriver(const std::string& serviceName);

bool IsDriverRunning(const std::string& serviceName);

// StartDriver, with a driver already running counted as success: what a
// client calls before its first open.
NTSTATUS EnsureDriverRunning(const std::string& serviceName);

// The service names in the host's fixed module table.
std::vector<std::string> KnownDriverModules();

}  // namespace kernel
