#include "drivers/common/event_task.h"

#include "drivers/common/debug_log.h"
#include "drivers/common/log_categories.h"
#include "kernel/clock.h"
#include "kernel/thread.h"

namespace drivers::common {
namespace {

constexpr std::int64_t kOneSecond = kernel::kTicksPerSecond;
constexpr std::int64_t kSuspendWait = 10 * kOneSecond;
constexpr std::int64_t kNoTimeout = -1;

}  // namespace

EventTask::~EventTask() { destroy(); }

bool EventTask::waitFor(KEVENT& event, std::int64_t timeoutTicks) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -timeoutTicks;
  PLARGE_INTEGER bound = timeoutTicks == kNoTimeout ? nullptr : &timeout;
  return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, bound) == STATUS_SUCCESS;
}

void EventTask::log(const char* text) const {
  if (log_ != nullptr) log_->print(logcat::kEventTaskInfo, "%s", text);
}

bool EventTask::create(Step step, std::uint32_t periodMs, DebugLog* log) {
  if (!step || thread_ != nullptr) return false;
  step_ = std::move(step);
  periodMs_ = periodMs;
  log_ = log;
  running_ = false;
  quit_ = false;
  started_ = false;
  for (KEVENT* event : {&startedEvent_, &run_, &idle_, &exit_, &kick_})
    KeInitializeEvent(event, SynchronizationEvent, FALSE);

  HANDLE handle = nullptr;
  if (!NT_SUCCESS(
          PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, &EventTask::threadBody, this))) {
    step_ = nullptr;
    return false;
  }
  // Keep the thread object itself, so destroy can wait for the thread to end.
  PVOID object = nullptr;
  const NTSTATUS referenced =
      ObReferenceObjectByHandle(handle, SYNCHRONIZE, PsThreadType, KernelMode, &object, nullptr);
  ZwClose(handle);
  if (!NT_SUCCESS(referenced)) {
    // Cannot happen for a handle just made; without the object the thread
    // could not be joined, so it is told to end at once.
    quit_ = true;
    KeSetEvent(&run_, 0, FALSE);
    return false;
  }
  thread_ = object;
  waitFor(startedEvent_, kOneSecond);
  return true;
}

void EventTask::threadBody(void* self) { static_cast<EventTask*>(self)->loop(); }

void EventTask::loop() {
  KeSetEvent(&startedEvent_, 0, FALSE);
  KeSetPriorityThread(KeGetCurrentThread(), HIGH_PRIORITY);
  const std::int64_t period = std::int64_t{periodMs_} * kernel::kTicksPerMillisecond;
  while (!quit_) {
    waitFor(run_, kNoTimeout);
    while (!quit_ && running_) {
      waitFor(kick_, period);
      if (quit_ || !running_) break;
      ++steps_;
      // The step only ever ends the loop: a suspend that cleared the flag
      // meanwhile is not undone by a step that wants to go on.
      if (!step_()) running_ = false;
    }
    KeSetEvent(&idle_, 0, FALSE);
  }
  KeSetEvent(&exit_, 0, FALSE);
}

void EventTask::resume() {
  running_ = true;
  KeResetEvent(&idle_);
  KeResetEvent(&kick_);
  KeSetEvent(&run_, 0, FALSE);
}

void EventTask::suspend() {
  if (!running_) return;
  waitFor(idle_, kSuspendWait);
  if (!running_) return;
  running_ = false;
  KeSetEvent(&kick_, 0, FALSE);
  waitFor(idle_, kSuspendWait);
}

bool EventTask::destroy() {
  if (thread_ == nullptr) return false;
  quit_ = true;
  running_ = false;
  KeSetEvent(&kick_, 0, FALSE);
  KeSetEvent(&run_, 0, FALSE);
  // A step cannot wait for its own thread; the loop ends when it returns.
  if (thread_ == KeGetCurrentThread()) return false;
  LARGE_INTEGER second;
  second.QuadPart = -kOneSecond;
  while (KeWaitForSingleObject(thread_, Executive, KernelMode, FALSE, &second) != STATUS_SUCCESS) {
    if (log_ != nullptr) {
      log_->print(logcat::kAcquisition | logcat::kError, "adcDestroyAdcEventTask: ERROR...step still running, waiting");
    }
  }
  ObDereferenceObject(thread_);
  thread_ = nullptr;
  started_ = false;
  step_ = nullptr;
  return true;
}

void EventTask::start(bool acquisitionActive, bool transferActive) {
  if (started_) {
    log("StartAdcEvent: Info...adcEvent already started");
    return;
  }
  if (!acquisitionActive || !transferActive) {
    log("StartAdcEvent: Info...not starting adcEvent, acquisition and transfer need to be active");
    return;
  }
  log("StartAdcEvent: Info...starting adcEvent");
  started_ = true;
  resume();
  KeSetEvent(&kick_, 0, FALSE);
}

void EventTask::stop(bool acquisitionActive, bool transferActive, bool wait) {
  if (!started_) {
    log("StopAdcEvent: Info...adcEvent not started");
    return;
  }
  if (acquisitionActive || transferActive) {
    log("StopAdcEvent: Info...not stopping adcEvent, acquisition or transfer still active");
    return;
  }
  log("StopAdcEvent: Info...stopping adcEvent");
  started_ = false;
  if (wait) suspend();
}

}  // namespace drivers::common
