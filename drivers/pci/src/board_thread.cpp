#include "drivers/pci/board_thread.h"

#include "kernel/dispatcher.h"
#include "kernel/object.h"
#include "kernel/timing.h"

namespace drivers::pci {
namespace {

constexpr LONGLONG kIdleWaitTicks = 10 * 10'000'000LL;   // 10 s
constexpr LONGLONG kActiveWaitTicks = 10 * 10'000LL;     // 10 ms
constexpr LONGLONG kLaunchPollTicks = 100 * 10'000LL;   // 100 ms
constexpr int kLaunchPolls = 20;

void sleepTicks(LONGLONG ticks) {
  LARGE_INTEGER interval{};
  interval.QuadPart = -ticks;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

}  // namespace

BoardThread::BoardThread(std::function<bool()> isRunning, std::function<void()> step)
    : isRunning_(std::move(isRunning)), step_(std::move(step)) {
  KeInitializeEvent(&wakeEvent_, NotificationEvent, FALSE);
}

BoardThread::~BoardThread() { stop(); }

bool BoardThread::start() {
  if (thread_ != nullptr) return running_.load();
  stop_ = false;
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, 0, nullptr, nullptr, nullptr, &BoardThread::routine, this))) {
    return false;
  }
  PVOID object = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(handle, 0, PsThreadType, KernelMode, &object, nullptr))) thread_ = object;
  ZwClose(handle);
  // The open waits for the thread's flag, 20 x 100 ms at most, in steps of
  // 10 ms so that a quick start is not held up.
  for (int i = 0; i < kLaunchPolls * 10 && !running_.load(); ++i) sleepTicks(kLaunchPollTicks / 10);
  return running_.load();
}

void BoardThread::stop() {
  if (thread_ == nullptr) return;
  stop_ = true;
  wake();
  LARGE_INTEGER timeout{};
  timeout.QuadPart = -kLaunchPollTicks * kLaunchPolls;
  KeWaitForSingleObject(thread_, Executive, KernelMode, FALSE, &timeout);
  ObDereferenceObject(thread_);
  thread_ = nullptr;
}

void BoardThread::routine(void* context) { static_cast<BoardThread*>(context)->run(); }

void BoardThread::run() {
  running_ = true;
  KeSetPriorityThread(KeGetCurrentThread(), HIGH_PRIORITY);
  LONGLONG waitTicks = kIdleWaitTicks;
  while (!stop_.load()) {
    LARGE_INTEGER timeout{};
    timeout.QuadPart = -waitTicks;
    KeWaitForSingleObject(&wakeEvent_, Executive, KernelMode, FALSE, &timeout);
    KeResetEvent(&wakeEvent_);
    if (stop_.load()) break;
    if (isRunning_()) {
      step_();
      waitTicks = kActiveWaitTicks;
    } else {
      waitTicks = kIdleWaitTicks;
    }
  }
  KeResetEvent(&wakeEvent_);
  running_ = false;
}

}  // namespace drivers::pci
