#include "kernel/interrupt.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "driver_scope.h"
#include "host_services.h"
#include "interrupt_gate.h"
#include "kernel/bus.h"
#include "kernel/host_priority.h"
#include "process_lifetime.h"

struct KINTERRUPT {
  PKSERVICE_ROUTINE Routine;
  PVOID Context;
  KSPIN_LOCK OwnLock;
  PKSPIN_LOCK Lock;
  ULONG Line;
  KIRQL Irql;
  KIRQL SynchronizeIrql;
  KINTERRUPT_MODE Mode;
  BOOLEAN Shared;
  DRIVER_OBJECT* Driver;
};

namespace {

// Connected objects per line, and the thread that delivers raised lines.
class InterruptController {
 public:
  InterruptController() {
    // What the delivery thread uses is made first, so it outlives the thread.
    kernel::detail::EnsureDpcQueue();
    kernel::detail::EnsureInterruptGate();
    worker_ = std::thread([this] { Run(); });
  }
  ~InterruptController() {
    {
      std::lock_guard lock(pendingLock_);
      stopping_ = true;
    }
    pendingChanged_.notify_all();
    worker_.join();
  }

  NTSTATUS Connect(KINTERRUPT* interrupt) {
    std::lock_guard lock(linesLock_);
    std::vector<KINTERRUPT*>& connected = lines_[interrupt->Line];
    if (!connected.empty() && (!interrupt->Shared || !connected.front()->Shared)) {
      return STATUS_INVALID_PARAMETER;
    }
    connected.push_back(interrupt);
    if (connected.size() == 1) {
      if (kernel::Bus* bus = kernel::CurrentBus()) bus->InterruptLineConnected(interrupt->Line, true);
    }
    return STATUS_SUCCESS;
  }

  // Taking the lines lock waits out a delivery in progress.
  void Disconnect(KINTERRUPT* interrupt) {
    std::lock_guard lock(linesLock_);
    auto found = lines_.find(interrupt->Line);
    if (found == lines_.end()) return;
    std::erase(found->second, interrupt);
    if (found->second.empty()) {
      lines_.erase(found);
      if (kernel::Bus* bus = kernel::CurrentBus()) bus->InterruptLineConnected(interrupt->Line, false);
    }
  }

  bool Pending(ULONG line) {
    std::lock_guard lock(pendingLock_);
    return pendingSet_.contains(line) || delivering_ == line;
  }

  void Raise(ULONG line) {
    {
      std::lock_guard lock(pendingLock_);
      // A line raised again before it was served is served once, as a latch would.
      if (!pendingSet_.insert(line).second) return;
      pending_.push_back(line);
    }
    pendingChanged_.notify_one();
  }

 private:
  void Run() {
    kernel::ServeCallingThreadAt(kernel::kInterruptRank);
    std::unique_lock lock(pendingLock_);
    for (;;) {
      pendingChanged_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      const ULONG line = pending_.front();
      pending_.pop_front();
      pendingSet_.erase(line);
      delivering_ = line;
      lock.unlock();
      Deliver(line);
      lock.lock();
      delivering_ = kNoLine;
    }
  }

  // The gate first, then the lines: a thread above DISPATCH_LEVEL may still
  // disconnect while delivery waits for it.
  void Deliver(ULONG line) {
    kernel::detail::BeginInterruptDelivery();
    std::unique_lock linesLock(linesLock_);
    auto found = lines_.find(line);
    if (found == lines_.end()) {
      linesLock.unlock();
      kernel::detail::EndInterruptDelivery();
      return;
    }
    for (KINTERRUPT* interrupt : found->second) {
      kernel::detail::SetIrqlWithoutGate(interrupt->Irql);
      kernel::detail::DriverScope scope(interrupt->Driver);
      KeAcquireSpinLockAtDpcLevel(interrupt->Lock);
      const BOOLEAN claimed = interrupt->Routine(interrupt, interrupt->Context);
      KeReleaseSpinLockFromDpcLevel(interrupt->Lock);
      if (claimed && interrupt->Mode == LevelSensitive) break;
    }
    kernel::detail::SetIrqlWithoutGate(PASSIVE_LEVEL);
    linesLock.unlock();
    kernel::detail::EndInterruptDelivery();
  }

  std::mutex linesLock_;
  std::map<ULONG, std::vector<KINTERRUPT*>> lines_;
  std::mutex pendingLock_;
  std::condition_variable pendingChanged_;
  std::deque<ULONG> pending_;
  std::set<ULONG> pendingSet_;
  static constexpr ULONG kNoLine = ~ULONG{0};
  ULONG delivering_ = kNoLine;  // the line whose routines run now
  bool stopping_ = false;
  std::thread worker_;
};

InterruptController& Controller() {
  return ::kernel::detail::ProcessLifetime<InterruptController>();
}

}  // namespace

namespace kernel {
void RaiseInterrupt(std::uint32_t line) { Controller().Raise(line); }
bool InterruptPending(std::uint32_t line) { return Controller().Pending(line); }
}  // namespace kernel

NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                            PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql, KIRQL synchronizeIrql,
                            KINTERRUPT_MODE mode, BOOLEAN shareVector, KAFFINITY, BOOLEAN) {
  if (!interruptObject || !serviceRoutine || synchronizeIrql < irql) return STATUS_INVALID_PARAMETER;
  auto* interrupt = new KINTERRUPT{};
  interrupt->Routine = serviceRoutine;
  interrupt->Context = serviceContext;
  KeInitializeSpinLock(&interrupt->OwnLock);
  interrupt->Lock = spinLock ? spinLock : &interrupt->OwnLock;
  interrupt->Line = vector;
  // Service routines run above DISPATCH_LEVEL, whatever the caller asked.
  interrupt->Irql = std::max<KIRQL>(irql, DISPATCH_LEVEL + 1);
  interrupt->SynchronizeIrql = std::max<KIRQL>(synchronizeIrql, interrupt->Irql);
  interrupt->Mode = mode;
  interrupt->Shared = shareVector;
  interrupt->Driver = kernel::detail::CurrentDriver();
  const NTSTATUS status = Controller().Connect(interrupt);
  if (!NT_SUCCESS(status)) {
    delete interrupt;
    *interruptObject = nullptr;
    return status;
  }
  *interruptObject = interrupt;
  return STATUS_SUCCESS;
}

void IoDisconnectInterrupt(PKINTERRUPT interruptObject) {
  if (!interruptObject) return;
  Controller().Disconnect(interruptObject);
  delete interruptObject;
}

KIRQL KeAcquireInterruptSpinLock(PKINTERRUPT interrupt) {
  KIRQL old;
  KeRaiseIrql(interrupt->SynchronizeIrql, &old);
  KeAcquireSpinLockAtDpcLevel(interrupt->Lock);
  return old;
}

void KeReleaseInterruptSpinLock(PKINTERRUPT interrupt, KIRQL oldIrql) {
  KeReleaseSpinLockFromDpcLevel(interrupt->Lock);
  KeLowerIrql(oldIrql);
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context) {
  const KIRQL old = KeAcquireInterruptSpinLock(interrupt);
  const BOOLEAN result = routine(context);
  KeReleaseInterruptSpinLock(interrupt, old);
  return result;
}
