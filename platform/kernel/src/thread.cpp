#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "dispatcher_internal.h"
#include "driver_scope.h"
#include "kernel/host_priority.h"
#include "kernel/irql.h"
#include "kernel/clock.h"
#include "object_manager.h"
#include "thread_object.h"
#include "process_lifetime.h"

namespace kernel::detail {
namespace {

thread_local DRIVER_OBJECT* currentDriver = nullptr;
thread_local KTHREAD* currentSystemThread = nullptr;

// Thrown by PsTerminateSystemThread, caught where the thread began.
struct ThreadExit {
  NTSTATUS status;
};

// Identity for threads the host did not start (callers, test threads).
struct ForeignThread {
  KTHREAD* thread = nullptr;
  ~ForeignThread() {
    if (thread) DereferenceObject(thread);
  }
};
thread_local ForeignThread foreignThread;

struct DriverThreads {
  std::mutex lock;
  std::map<DRIVER_OBJECT*, std::vector<KTHREAD*>> byDriver;
};

DriverThreads& Tracked() {
  return ::kernel::detail::ProcessLifetime<DriverThreads>();
}

KTHREAD* NewThreadObject() {
  auto* thread = CreateObject<KTHREAD>(ObjectKind::Thread);
  InitializeHeader(&thread->Header, kThread, 0);
  return thread;
}

void RunSystemThread(KTHREAD* self) {
  currentSystemThread = self;
  {
    DriverScope scope(self->Driver);
    try {
      self->Routine(self->Context);
    } catch (const ThreadExit& exit) {
      self->ExitStatus = exit.status;
    }
    KeLowerIrql(PASSIVE_LEVEL);
  }
  {
    std::lock_guard lock(DispatcherLock());
    self->Header.SignalState = 1;
    WakeWaitersLocked(&self->Header);
  }
  currentSystemThread = nullptr;
  DereferenceObject(self);  // the reference the thread held on itself
}

}  // namespace

DRIVER_OBJECT* CurrentDriver() { return currentDriver; }

DriverScope::DriverScope(DRIVER_OBJECT* driver) : previous_(currentDriver) { currentDriver = driver; }
DriverScope::~DriverScope() { currentDriver = previous_; }

KTHREAD* CurrentThread() {
  if (currentSystemThread) return currentSystemThread;
  if (!foreignThread.thread) foreignThread.thread = NewThreadObject();
  return foreignThread.thread;
}

bool HasEnded(KTHREAD* thread) {
  std::lock_guard lock(DispatcherLock());
  return thread->Header.SignalState != 0;
}

void TrackDriverThread(DRIVER_OBJECT* driver, KTHREAD* thread) {
  ReferenceObject(thread);
  // The driver's threads that have ended are joined now rather than at its
  // unload: a driver that starts threads at every open would otherwise keep
  // each ended one's stack for as long as it stays loaded.
  std::vector<KTHREAD*> ended;
  {
    DriverThreads& tracked = Tracked();
    std::lock_guard lock(tracked.lock);
    std::vector<KTHREAD*>& threads = tracked.byDriver[driver];
    std::erase_if(threads, [&](KTHREAD* old) {
      if (!HasEnded(old)) return false;
      ended.push_back(old);
      return true;
    });
    threads.push_back(thread);
  }
  for (KTHREAD* old : ended) {
    // Signalled as its last act: the join waits only for its return.
    if (old->Worker.joinable()) old->Worker.join();
    DereferenceObject(old);
  }
}

NTSTATUS JoinDriverThreads(DRIVER_OBJECT* driver, std::chrono::milliseconds bound) {
  std::vector<KTHREAD*> threads;
  {
    DriverThreads& tracked = Tracked();
    std::lock_guard lock(tracked.lock);
    auto found = tracked.byDriver.find(driver);
    if (found == tracked.byDriver.end()) return STATUS_SUCCESS;
    threads = std::move(found->second);
    tracked.byDriver.erase(found);
  }
  NTSTATUS result = STATUS_SUCCESS;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (KTHREAD* thread : threads) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    // The bound is real time; the wait takes host time.
    LARGE_INTEGER timeout;
    const double hostNs = static_cast<double>(left.count() > 0 ? left.count() : 0) * kernel::TimeScale();
    timeout.QuadPart = -static_cast<LONGLONG>(hostNs / 100.0);
    if (KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS) {
      if (thread->Worker.joinable()) thread->Worker.join();
    } else {
      if (thread->Worker.joinable()) thread->Worker.detach();
      result = STATUS_IO_TIMEOUT;
    }
    DereferenceObject(thread);
  }
  return result;
}

}  // namespace kernel::detail

using namespace kernel::detail;

namespace {
struct ThreadTypeTag {};
}  // namespace

NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ACCESS_MASK, OBJECT_ATTRIBUTES*, HANDLE, CLIENT_ID* clientId,
                              PKSTART_ROUTINE startRoutine, PVOID context) {
  if (!threadHandle || !startRoutine) return STATUS_INVALID_PARAMETER;
  KTHREAD* thread = NewThreadObject();
  thread->System = true;
  thread->Routine = startRoutine;
  thread->Context = context;
  thread->Driver = CurrentDriver();
  ReferenceObject(thread);  // held by the running thread until it ends
  try {
    thread->Worker = std::thread(RunSystemThread, thread);
  } catch (const std::system_error&) {
    DereferenceObject(thread);
    DereferenceObject(thread);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (thread->Driver) {
    TrackDriverThread(thread->Driver, thread);
  } else {
    thread->Worker.detach();
  }
  *threadHandle = InsertHandle(thread);
  if (clientId) {
    clientId->UniqueProcess = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(getpid()));
    clientId->UniqueThread = thread;
  }
  DereferenceObject(thread);  // the handle and the trackers keep it
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) {
  if (!currentSystemThread) return STATUS_INVALID_PARAMETER;
  throw ThreadExit{exitStatus};
}

PKTHREAD KeGetCurrentThread() { return CurrentThread(); }
PETHREAD PsGetCurrentThread() { return CurrentThread(); }

HANDLE PsGetCurrentThreadId() {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(syscall(SYS_gettid)));
}

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
  if (!thread) return 0;
  KPRIORITY previous = 0;
  {
    std::lock_guard lock(DispatcherLock());
    previous = thread->Priority;
    thread->Priority = priority;
  }
  // The host's scheduler learns of a thread's own change into or out of the
  // real-time range (drivers raise their own threads).
  const bool realTime = priority >= LOW_REALTIME_PRIORITY;
  if (thread == CurrentThread() && (realTime || previous >= LOW_REALTIME_PRIORITY)) {
    kernel::ServeCallingThreadAt(realTime ? priority - LOW_REALTIME_PRIORITY + 1 : 0);
  }
  return previous;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) {
  if (!thread) return 0;
  std::lock_guard lock(DispatcherLock());
  return thread->Priority;
}
