#include "drivers/common/engine/event_task.h"

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "kernel/clock.h"
#include "vmm/events.h"

namespace drivers::common {
namespace {

constexpr std::int64_t kOneSecond = kernel::kTicksPerSecond;
constexpr std::int64_t kSuspendWait = 10 * kOneSecond;

}  // namespace

EventTask::~EventTask() { destroy(); }

bool EventTask::waitIdle() {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -kSuspendWait;
  return KeWaitForSingleObject(&idle_, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

void EventTask::log(const char* text) const {
  if (log_ != nullptr) log_->print(logcat::kEventTaskInfo, "%s", text);
}

bool EventTask::create(Step step, std::uint32_t periodMs, DebugLog* log) {
  if (!step || created()) return false;
  step_ = std::move(step);
  periodMs_ = periodMs;
  log_ = log;
  running_ = false;
  started_ = false;
  kick_ = false;
  if (chainForm_) return createChain();
  KeInitializeEvent(&idle_, NotificationEvent, FALSE);
  if (!worker_.start([this] { loop(); }, HIGH_PRIORITY)) {
    step_ = nullptr;
    return false;
  }
  worker_.waitUntilRunning(kOneSecond);
  return true;
}

void EventTask::loop() {
  const std::int64_t period = std::int64_t{periodMs_} * kernel::kTicksPerMillisecond;
  while (!worker_.stopRequested()) {
    if (!running_) {
      KeSetEvent(&idle_, 0, FALSE);
      worker_.waitForWake(WorkerThread::kNoTimeout);
      continue;
    }
    if (!kick_.exchange(false)) {
      worker_.waitForWake(period);
      kick_ = false;  // a kick that came during the wait ended it early
    }
    if (worker_.stopRequested() || !running_) continue;
    ++steps_;
    const std::uint64_t resumesBefore = resumes_;
    // The step only ever ends the loop: a suspend that cleared the flag
    // meanwhile is not undone by a step that wants to go on, and a step that
    // ends does not undo a resume (the next transfer's start) that came
    // while it ran.
    if (!step_()) {
      std::lock_guard guard(resumeMutex_);
      if (resumes_ == resumesBefore) running_ = false;
    }
  }
  KeSetEvent(&idle_, 0, FALSE);
}

bool EventTask::createChain() {
  // The step runs at once on resume and then once per period while it
  // answers true.
  chain_ = std::make_unique<VxdEventChain>(
      VxdEventChain::Timing{0, periodMs_}, [] { return true; },
      [this] {
        ++steps_;
        return step_();
      });
  return true;
}

void EventTask::suspendChain() {
  // A step that suspends its own task only asks: the chain ends when the
  // step returns.
  if (vmm::InEventCallback()) return chain_->requestStop();
  while (!chain_->stop()) {
    if (log_ != nullptr) log_->print(logcat::kAcquisition | logcat::kError, "adcEventTaskSuspend: ERROR...step still running, waiting");
  }
}

void EventTask::resumeLoop(bool kick) {
  if (chain_ != nullptr) {
    if (!chain_->kick()) {
      started_ = false;
      if (log_ != nullptr) log_->print(logcat::kAcquisition | logcat::kError, "SignalVyxThread: ERROR...unable to schedule vyx event");
    }
    return;
  }
  KeResetEvent(&idle_);
  kick_ = kick;
  {
    std::lock_guard guard(resumeMutex_);
    ++resumes_;
    running_ = true;
  }
  worker_.wake();
}

void EventTask::resume() { resumeLoop(false); }

void EventTask::suspend() {
  if (chain_ != nullptr) return suspendChain();
  if (!running_) return;
  waitIdle();
  if (!running_) return;
  KeResetEvent(&idle_);
  running_ = false;
  worker_.wake();
  waitIdle();
}

bool EventTask::destroy() {
  if (chain_ != nullptr) {
    if (vmm::InEventCallback()) {
      chain_->requestStop();
      return false;
    }
    suspendChain();
    chain_.reset();
    started_ = false;
    step_ = nullptr;
    return true;
  }
  running_ = false;
  // On the task's own thread (a step) this only tells the loop to end.
  const bool joined = worker_.stop([this] {
    if (log_ != nullptr) {
      log_->print(logcat::kAcquisition | logcat::kError, "adcDestroyAdcEventTask: ERROR...step still running, waiting");
    }
  });
  if (!joined) return false;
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
  resumeLoop(true);  // the first step runs at once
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
