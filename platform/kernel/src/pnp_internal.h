// What the Plug and Play manager and the driver services need of each
// other: the manager offers a starting driver its devices and takes them
// back before the driver unloads; it finds running drivers in the service
// table, which is always locked before the manager.
#pragma once

#include <mutex>
#include <string>

struct DRIVER_OBJECT;

namespace kernel::detail {

std::recursive_mutex& ServiceTableLock();
// The running driver of the service, or nullptr; ServiceTableLock is held.
DRIVER_OBJECT* RunningDriverObject(const std::string& service);

// After the driver's entry succeeded: AddDevice and start for each of its devices.
void OfferPlugAndPlayDevices(const std::string& service, DRIVER_OBJECT* driver);
// Before its unload: stop and remove each device its stacks hold.
void WithdrawPlugAndPlayDevices(DRIVER_OBJECT* driver);

}  // namespace kernel::detail
