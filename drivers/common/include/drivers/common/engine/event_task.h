// The event task: a unit's own thread that runs the engine's acquisition
// step once per period while an acquisition and its transfer are both
// active. A portable unit has no interrupt line, so this step is what moves
// samples from the unit to the caller's buffer.
//
//   create   adcCreateAdcEventTask   the worker starts and waits to be resumed
//   resume   adcEventTaskResume      the step loop starts
//   suspend  adcEventTaskSuspend     waits for the loop to end, forces it after 10 s
//   destroy  adcDestroyAdcEventTask  stops the worker (joins its thread)
//   start    StartAdcEvent           resumes when acquisition and transfer are active
//   stop     StopAdcEvent            ends the acquisition's claim on the task
//
// A VxD build runs the same task as an event chain instead of a thread
// (runAsEventChain before create): resume schedules a global event that runs
// the step, and while the step wants to go on a time-out of the period
// schedules the next one; suspend waits until no event or time-out is
// pending. The start needs no kick: the first step follows at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "drivers/common/vxd/vxd_event_chain.h"
#include "drivers/common/host/worker_thread.h"
#include "kernel/event.h"

namespace drivers::common {

class DebugLog;

class EventTask {
 public:
  // The step's result keeps the loop running (true) or ends it (false).
  using Step = std::function<bool()>;

  EventTask() = default;
  // Joins the thread if it still runs.
  ~EventTask();
  EventTask(const EventTask&) = delete;
  EventTask& operator=(const EventTask&) = delete;

  // The VxD form; before create.
  void runAsEventChain() { chainForm_ = true; }
  bool eventChainForm() const { return chainForm_; }

  // False for an empty step or when the thread cannot be started. Waits up
  // to 1 s for the thread to come up. `log` may be null.
  bool create(Step step, std::uint32_t periodMs, DebugLog* log);
  void resume();
  void suspend();
  // Stops the loop and waits for the thread to end, however long that takes
  // (a thread that still runs would use this object after it is gone); logs
  // each second it waits beyond the first. True when there was a thread.
  bool destroy();

  void start(bool acquisitionActive, bool transferActive);
  void stop(bool acquisitionActive, bool transferActive, bool wait);

  bool created() const { return chain_ != nullptr || worker_.launched(); }
  bool started() const { return started_.load(); }  // the acquisition's view
  bool running() const { return chain_ != nullptr ? chain_->active() : running_.load(); }  // the loop's view
  std::uint64_t steps() const { return steps_.load(); }

 private:
  void loop();
  void resumeLoop(bool kick);
  bool waitIdle();
  void log(const char* text) const;
  bool createChain();
  void suspendChain();

  Step step_;
  std::uint32_t periodMs_ = 0;
  DebugLog* log_ = nullptr;
  // Set while the loop waits to be resumed; suspend waits for it.
  KEVENT idle_{};
  std::atomic<bool> running_{false};
  std::atomic<bool> started_{false};
  // The next step runs without waiting out the period (a start's kick).
  std::atomic<bool> kick_{false};
  std::atomic<std::uint64_t> steps_{0};
  // Counts the resumes, so that a step ending the loop can tell whether
  // one came while it ran; the mutex makes that look and its end one.
  std::mutex resumeMutex_;
  std::atomic<std::uint64_t> resumes_{0};
  bool chainForm_ = false;
  std::unique_ptr<VxdEventChain> chain_;
  // Last, so that it is stopped before the rest goes.
  WorkerThread worker_;
};

}  // namespace drivers::common
