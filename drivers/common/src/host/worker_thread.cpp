#include "drivers/common/host/worker_thread.h"

#include "kernel/clock.h"
#include "kernel/object.h"
#include "kernel/timing.h"

namespace drivers::common {
namespace {

bool waitObject(void* object, std::int64_t timeoutTicks) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -timeoutTicks;
  PLARGE_INTEGER bound = timeoutTicks == WorkerThread::kNoTimeout ? nullptr : &timeout;
  return KeWaitForSingleObject(object, Executive, KernelMode, FALSE, bound) == STATUS_SUCCESS;
}

// Marks the body as running for as long as it runs, also when it ends the
// thread with PsTerminateSystemThread (which unwinds its stack).
class RunningScope {
 public:
  explicit RunningScope(std::atomic<bool>& running) : running_(running) { running_ = true; }
  ~RunningScope() { running_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  std::atomic<bool>& running_;
};

}  // namespace

WorkerThread::WorkerThread() {
  KeInitializeEvent(&wake_, SynchronizationEvent, FALSE);
  KeInitializeEvent(&begun_, NotificationEvent, FALSE);
}

WorkerThread::~WorkerThread() { stop(); }

bool WorkerThread::joinEndedLocked() {
  if (thread_ == nullptr) return true;
  // Not yet begun, or still in its body: a second worker is refused.
  if (KeReadStateEvent(&begun_) == 0 || running_.load()) return false;
  // The body has returned; its thread is about to end.
  waitObject(thread_, kNoTimeout);
  ObDereferenceObject(thread_);
  std::lock_guard state(state_);
  thread_ = nullptr;
  launched_ = false;
  return true;
}

bool WorkerThread::start(Body body, KPRIORITY priority) {
  if (!body) return false;
  std::lock_guard control(control_);
  if (!joinEndedLocked()) return false;
  body_ = std::move(body);
  priority_ = priority;
  self_ = nullptr;
  KeResetEvent(&wake_);
  KeResetEvent(&begun_);
  {
    std::lock_guard state(state_);
    stopRequested_ = false;
    launched_ = true;
  }

  HANDLE handle = nullptr;
  if (!NT_SUCCESS(
          PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, &WorkerThread::routine, this))) {
    std::lock_guard state(state_);
    launched_ = false;
    body_ = nullptr;
    return false;
  }
  // The thread object itself is kept, so that stop can wait for the thread
  // to end.
  PVOID object = nullptr;
  const NTSTATUS referenced =
      ObReferenceObjectByHandle(handle, SYNCHRONIZE, PsThreadType, KernelMode, &object, nullptr);
  ZwClose(handle);
  if (!NT_SUCCESS(referenced)) {
    // Cannot happen for a handle just made. Without the object the thread
    // could not be joined, so it is told to end and waited for here.
    {
      std::lock_guard state(state_);
      stopRequested_ = true;
    }
    KeSetEvent(&wake_, 0, FALSE);
    waitObject(&begun_, kNoTimeout);
    while (running_.load()) {
      LARGE_INTEGER pause;
      pause.QuadPart = -kernel::kTicksPerMillisecond;
      KeDelayExecutionThread(KernelMode, FALSE, &pause);
    }
    std::lock_guard state(state_);
    launched_ = false;
    body_ = nullptr;
    return false;
  }
  std::lock_guard state(state_);
  thread_ = object;
  return true;
}

void WorkerThread::routine(void* self) {
  auto& worker = *static_cast<WorkerThread*>(self);
  worker.self_ = KeGetCurrentThread();
  RunningScope running(worker.running_);
  KeSetEvent(&worker.begun_, 0, FALSE);
  KeSetPriorityThread(KeGetCurrentThread(), worker.priority_);
  worker.body_();
}

bool WorkerThread::waitUntilRunning(std::int64_t timeoutTicks) {
  if (timeoutTicks == kNoTimeout) return waitObject(&begun_, kNoTimeout);
  // A launch is the host system's work, which a faster host clock does not
  // speed up: the bound is that many ticks of real time.
  return waitObject(&begun_, static_cast<std::int64_t>(static_cast<double>(timeoutTicks) * kernel::TimeScale()));
}

bool WorkerThread::stop(const StillRunning& stillRunning) {
  {
    std::lock_guard state(state_);
    if (!launched_) return false;
    stopRequested_ = true;
  }
  KeSetEvent(&wake_, 0, FALSE);
  if (self_.load() == KeGetCurrentThread()) return false;
  // A start still under way holds this until it has the thread's object.
  std::lock_guard control(control_);
  if (thread_ == nullptr) return false;  // another stop joined it meanwhile
  while (!waitObject(thread_, kernel::kTicksPerSecond)) {
    if (stillRunning) stillRunning();
  }
  ObDereferenceObject(thread_);
  {
    std::lock_guard state(state_);
    thread_ = nullptr;
    launched_ = false;
  }
  body_ = nullptr;
  return true;
}

void WorkerThread::wake() { KeSetEvent(&wake_, 0, FALSE); }

bool WorkerThread::stopRequested() const {
  std::lock_guard state(state_);
  return stopRequested_;
}

bool WorkerThread::waitForWake(std::int64_t timeoutTicks) { return waitObject(&wake_, timeoutTicks); }

bool WorkerThread::launched() const {
  std::lock_guard state(state_);
  return launched_;
}

}  // namespace drivers::common
