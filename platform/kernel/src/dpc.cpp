#include "kernel/dpc.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dispatcher_internal.h"
#include "driver_scope.h"
#include "host_services.h"
#include "interrupt_gate.h"
#include "kernel/host_priority.h"
#include "kernel/irql.h"
#include "process_lifetime.h"

namespace {

// FIFO of queued DPCs and the thread that runs them.
class DpcQueue {
 public:
  DpcQueue() {
    // DPC routines signal objects and raise their level: what they use is
    // made first, so it outlives this thread.
    kernel::detail::DispatcherLock();
    kernel::detail::EnsureInterruptGate();
    worker_ = std::thread([this] { Run(); });
  }
  ~DpcQueue() {
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  bool Insert(KDPC* dpc, PVOID argument1, PVOID argument2) {
    {
      std::lock_guard lock(lock_);
      if (dpc->Inserted) return false;
      dpc->SystemArgument1 = argument1;
      dpc->SystemArgument2 = argument2;
      dpc->Inserted = TRUE;
      dpc->NextQueued = nullptr;
      if (tail_) {
        tail_->NextQueued = dpc;
      } else {
        head_ = dpc;
      }
      tail_ = dpc;
      ++queued_;
    }
    changed_.notify_all();
    return true;
  }

  bool Remove(KDPC* dpc) {
    std::lock_guard lock(lock_);
    if (!dpc->Inserted) return false;
    KDPC* previous = nullptr;
    for (KDPC* at = head_; at; previous = at, at = at->NextQueued) {
      if (at != dpc) continue;
      (previous ? previous->NextQueued : head_) = at->NextQueued;
      if (tail_ == at) tail_ = previous;
      at->Inserted = FALSE;
      ++ran_;  // counts as done for flushes
      return true;
    }
    return false;
  }

  void Flush() {
    if (std::this_thread::get_id() == worker_.get_id()) return;
    std::unique_lock lock(lock_);
    const unsigned long long target = queued_;
    done_.wait(lock, [&] { return ran_ >= target || stopping_; });
  }

 private:
  void Run() {
    kernel::ServeCallingThreadAt(kernel::kDeferredCallRank);
    kernel::detail::SetIrqlWithoutGate(DISPATCH_LEVEL);
    std::unique_lock lock(lock_);
    for (;;) {
      changed_.wait(lock, [&] { return head_ || stopping_; });
      if (stopping_) return;
      KDPC* dpc = head_;
      head_ = dpc->NextQueued;
      if (!head_) tail_ = nullptr;
      dpc->Inserted = FALSE;
      PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
      PVOID context = dpc->DeferredContext;
      PVOID argument1 = dpc->SystemArgument1;
      PVOID argument2 = dpc->SystemArgument2;
      DRIVER_OBJECT* owner = dpc->OwnerDriver;
      lock.unlock();
      {
        kernel::detail::DriverScope scope(owner);
        routine(dpc, context, argument1, argument2);
      }
      lock.lock();
      ++ran_;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::condition_variable done_;
  KDPC* head_ = nullptr;
  KDPC* tail_ = nullptr;
  unsigned long long queued_ = 0;
  unsigned long long ran_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

DpcQueue& Queue() {
  return ::kernel::detail::ProcessLifetime<DpcQueue>();
}

}  // namespace

namespace kernel::detail {
void EnsureDpcQueue() { Queue(); }
}  // namespace kernel::detail

void KeInitializeDpc(KDPC* dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
  dpc->DeferredRoutine = routine;
  dpc->DeferredContext = context;
  dpc->SystemArgument1 = nullptr;
  dpc->SystemArgument2 = nullptr;
  dpc->NextQueued = nullptr;
  dpc->Inserted = FALSE;
  dpc->OwnerDriver = kernel::detail::CurrentDriver();
}

BOOLEAN KeInsertQueueDpc(KDPC* dpc, PVOID systemArgument1, PVOID systemArgument2) {
  return Queue().Insert(dpc, systemArgument1, systemArgument2) ? TRUE : FALSE;
}

BOOLEAN KeRemoveQueueDpc(KDPC* dpc) { return Queue().Remove(dpc) ? TRUE : FALSE; }

void KeFlushQueuedDpcs() { Queue().Flush(); }
