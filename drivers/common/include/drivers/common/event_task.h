// The event task: a unit's own thread that runs the engine's acquisition
// step once per period while an acquisition and its transfer are both
// active. A portable unit has no interrupt line, so this step is what moves
// samples from the unit to the caller's buffer.
//
//   create   adcCreateAdcEventTask   the thread starts and waits for run
//   resume   adcEventTaskResume      the step loop starts
//   suspend  adcEventTaskSuspend     waits for the loop to end, forces it after 10 s
//   destroy  adcDestroyAdcEventTask  ends and joins the thread
//   start    StartAdcEvent           resumes when acquisition and transfer are active
//   stop     StopAdcEvent            ends the acquisition's claim on the task
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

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

  bool created() const { return thread_ != nullptr; }
  bool started() const { return started_.load(); }  // the acquisition's view
  bool running() const { return running_.load(); }  // the thread's view
  std::uint64_t steps() const { return steps_.load(); }

 private:
  static void threadBody(void* self);
  void loop();
  bool waitFor(KEVENT& event, std::int64_t timeoutTicks);
  void log(const char* text) const;

  Step step_;
  std::uint32_t periodMs_ = 0;
  DebugLog* log_ = nullptr;
  void* thread_ = nullptr;  // referenced thread object
  KEVENT startedEvent_{};
  KEVENT run_{};
  KEVENT idle_{};
  KEVENT exit_{};
  KEVENT kick_{};
  std::atomic<bool> quit_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> started_{false};
  std::atomic<std::uint64_t> steps_{0};
};

}  // namespace drivers::common
