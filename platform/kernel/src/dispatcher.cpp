#include <chrono>
#include <condition_variable>
#include <optional>

#include "dispatcher_internal.h"
#include "kernel/mutex.h"
#include "kernel/timing.h"
#include "kernel/clock.h"

// One entry per (waiting thread, object), linked into the object's list.
struct KWAIT_ENTRY {
  KWAIT_ENTRY* next;
  KWAIT_ENTRY* prev;
  DISPATCHER_HEADER* object;
  struct Waiter* waiter;
  ULONG index;
};

struct Waiter {
  std::condition_variable wake;
  KTHREAD* thread;
  WAIT_TYPE type;
  ULONG count;
  DISPATCHER_HEADER** objects;
  long satisfied = -1;  // the index that satisfied a WaitAny; 0 for WaitAll
};

namespace kernel::detail {

// Never destroyed: drivers stopped at exit still wait and signal.
std::mutex& DispatcherLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

void InitializeHeader(DISPATCHER_HEADER* header, ObjectType type, LONG signalState) {
  header->Type = type;
  header->Reserved[0] = header->Reserved[1] = header->Reserved[2] = 0;
  header->SignalState = signalState;
  header->WaitListHead = nullptr;
}

namespace {

bool IsSignalledFor(const DISPATCHER_HEADER* object, KTHREAD* thread) {
  if (object->Type == kMutant) {
    // An owner may take its mutex again.
    return object->SignalState > 0 || reinterpret_cast<const KMUTEX*>(object)->OwnerThread == thread;
  }
  return object->SignalState > 0;
}

void Acquire(DISPATCHER_HEADER* object, KTHREAD* thread) {
  switch (object->Type) {
    case kSynchronizationEvent:
    case kSynchronizationTimer:
      object->SignalState = 0;
      break;
    case kSemaphore:
      --object->SignalState;
      break;
    case kMutant:
      --object->SignalState;
      reinterpret_cast<KMUTEX*>(object)->OwnerThread = thread;
      break;
    default:  // notification objects and threads stay signalled
      break;
  }
}

// Satisfies the wait now if it can; returns the status or nothing.
std::optional<NTSTATUS> TrySatisfy(Waiter& waiter) {
  if (waiter.type == WaitAny) {
    for (ULONG i = 0; i < waiter.count; ++i) {
      if (IsSignalledFor(waiter.objects[i], waiter.thread)) {
        Acquire(waiter.objects[i], waiter.thread);
        waiter.satisfied = static_cast<long>(i);
        return STATUS_WAIT_0 + static_cast<NTSTATUS>(i);
      }
    }
    return std::nullopt;
  }
  for (ULONG i = 0; i < waiter.count; ++i) {
    if (!IsSignalledFor(waiter.objects[i], waiter.thread)) return std::nullopt;
  }
  for (ULONG i = 0; i < waiter.count; ++i) Acquire(waiter.objects[i], waiter.thread);
  waiter.satisfied = 0;
  return STATUS_SUCCESS;
}

void Link(KWAIT_ENTRY* entry) {
  DISPATCHER_HEADER* object = entry->object;
  // Append, so that waiters are served in the order they came.
  entry->next = nullptr;
  entry->prev = nullptr;
  if (!object->WaitListHead) {
    object->WaitListHead = entry;
    return;
  }
  KWAIT_ENTRY* last = object->WaitListHead;
  while (last->next) last = last->next;
  last->next = entry;
  entry->prev = last;
}

void Unlink(KWAIT_ENTRY* entry) {
  if (entry->prev) {
    entry->prev->next = entry->next;
  } else {
    entry->object->WaitListHead = entry->next;
  }
  if (entry->next) entry->next->prev = entry->prev;
}

// Host ticks until an NT time-out: relative (negative) or absolute system time.
std::int64_t TicksUntil(const LARGE_INTEGER& timeout) {
  if (timeout.QuadPart < 0) return -timeout.QuadPart;
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return timeout.QuadPart - now.QuadPart;
}

}  // namespace

void WakeWaitersLocked(DISPATCHER_HEADER* header) {
  for (KWAIT_ENTRY* entry = header->WaitListHead; entry;) {
    KWAIT_ENTRY* next = entry->next;
    Waiter& waiter = *entry->waiter;
    if (waiter.satisfied < 0 && TrySatisfy(waiter)) waiter.wake.notify_one();
    if (header->SignalState <= 0 && header->Type != kMutant) break;
    entry = next;
  }
}

}  // namespace kernel::detail

using namespace kernel::detail;

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON,
                                  KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout, KWAIT_BLOCK*) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) return STATUS_INVALID_PARAMETER;
  DISPATCHER_HEADER* headers[MAXIMUM_WAIT_OBJECTS];
  for (ULONG i = 0; i < count; ++i) {
    if (!objects[i]) return STATUS_INVALID_PARAMETER;
    headers[i] = static_cast<DISPATCHER_HEADER*>(objects[i]);
  }

  Waiter waiter;
  waiter.thread = CurrentThread();
  waiter.type = waitType;
  waiter.count = count;
  waiter.objects = headers;

  std::unique_lock lock(DispatcherLock());
  if (auto status = TrySatisfy(waiter)) return *status;

  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) {
    const std::int64_t ticks = TicksUntil(*timeout);
    if (ticks <= 0) return STATUS_TIMEOUT;
    deadline = std::chrono::steady_clock::now() + kernel::ToRealDuration(ticks);
  }

  KWAIT_ENTRY entries[MAXIMUM_WAIT_OBJECTS];
  for (ULONG i = 0; i < count; ++i) {
    entries[i].object = headers[i];
    entries[i].waiter = &waiter;
    entries[i].index = i;
    Link(&entries[i]);
  }

  bool timedOut = false;
  while (waiter.satisfied < 0) {
    if (!deadline) {
      waiter.wake.wait(lock);
    } else if (waiter.wake.wait_until(lock, *deadline) == std::cv_status::timeout &&
               waiter.satisfied < 0) {
      timedOut = true;
      break;
    }
  }
  for (ULONG i = 0; i < count; ++i) Unlink(&entries[i]);
  if (timedOut) return STATUS_TIMEOUT;
  return waitType == WaitAny ? STATUS_WAIT_0 + static_cast<NTSTATUS>(waiter.satisfied) : STATUS_SUCCESS;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, PLARGE_INTEGER timeout) {
  PVOID objects[1] = {object};
  return KeWaitForMultipleObjects(1, objects, WaitAny, reason, mode, alertable, timeout, nullptr);
}
