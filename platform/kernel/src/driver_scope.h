// Which driver the calling thread is running code of. Set by the host when it
// calls into a driver (entry, dispatch, unload, DPCs, threads), so that a
// system thread can be charged to its driver and joined when it stops.
#pragma once

#include <chrono>

#include "kernel/ntstatus.h"

struct DRIVER_OBJECT;
struct KTHREAD;

namespace kernel::detail {

DRIVER_OBJECT* CurrentDriver();

class DriverScope {
 public:
  explicit DriverScope(DRIVER_OBJECT* driver);
  ~DriverScope();
  DriverScope(const DriverScope&) = delete;
  DriverScope& operator=(const DriverScope&) = delete;

 private:
  DRIVER_OBJECT* previous_;
};

// Keeps a reference to a thread the driver started.
void TrackDriverThread(DRIVER_OBJECT* driver, KTHREAD* thread);
// Waits (bounded) for every thread of the driver to end and joins it.
// STATUS_IO_TIMEOUT when one did not end in time (it is left running).
NTSTATUS JoinDriverThreads(DRIVER_OBJECT* driver, std::chrono::milliseconds bound);

}  // namespace kernel::detail
