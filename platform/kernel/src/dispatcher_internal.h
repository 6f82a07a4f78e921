// What the waitable objects share inside the host: one dispatcher lock that
// guards every object's state and wait list, as NT's dispatcher database
// lock does.
#pragma once

#include <mutex>

#include "kernel/dispatcher.h"

struct KTHREAD;

namespace kernel::detail {

// NT's numbering of the object kinds.
enum ObjectType : UCHAR {
  kNotificationEvent = 0,
  kSynchronizationEvent = 1,
  kMutant = 2,
  kSemaphore = 5,
  kThread = 6,
  kNotificationTimer = 8,
  kSynchronizationTimer = 9,
};

std::mutex& DispatcherLock();

void InitializeHeader(DISPATCHER_HEADER* header, ObjectType type, LONG signalState);

// Called with the dispatcher lock held after an object may have become
// signalled: satisfies waiters in the order they came while it stays so.
void WakeWaitersLocked(DISPATCHER_HEADER* header);

// The calling thread's object (created on first use for threads the host
// did not start).
KTHREAD* CurrentThread();

}  // namespace kernel::detail
