// The host's thread object: a dispatcher object signalled when the thread
// ends, with what the host needs to start and join it.
#pragma once

#include <thread>

#include "kernel/thread.h"
#include "kernel/dispatcher.h"

struct DRIVER_OBJECT;

struct KTHREAD {
  DISPATCHER_HEADER Header;
  KPRIORITY Priority = 8;
  DRIVER_OBJECT* Driver = nullptr;  // the driver that started it; joined when it stops
  PKSTART_ROUTINE Routine = nullptr;
  PVOID Context = nullptr;
  NTSTATUS ExitStatus = STATUS_SUCCESS;
  bool System = false;
  std::thread Worker;
};
