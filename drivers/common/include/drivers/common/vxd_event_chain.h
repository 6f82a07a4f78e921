// The 9x drivers' stand-in for an engine's worker thread: a chain of
// asynchronous time-outs and global events. A kick starts the chain; each
// time-out schedules a global event that runs one step of the engine while
// its transfer runs, and the step's answer says whether the chain goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "vmm/events.h"

namespace drivers::common {

class VxdEventChain {
 public:
  struct Timing {
    std::uint32_t firstMilliseconds;  // kick to first step
    std::uint32_t nextMilliseconds;   // between steps
  };

  // isRunning: whether the engine's transfer runs (no step otherwise);
  // step: one pass of the work, true while the transfer still runs.
  VxdEventChain(Timing timing, std::function<bool()> isRunning, std::function<bool()> step);
  // Stops the chain and waits until it has ended.
  ~VxdEventChain();
  VxdEventChain(const VxdEventChain&) = delete;
  VxdEventChain& operator=(const VxdEventChain&) = delete;

  // Starts a new chain. A chain still active is asked to stop first and
  // given up to 10,000 yields of 10 us to end; when it does not, the stop
  // request stays set, nothing starts and the answer is false, so that the
  // caller never reports a start that will not run.
  bool kick();
  // Asks the chain to stop and waits up to 10,000 x 100 us for it to end;
  // true when it has.
  bool stop();
  // Asks the chain to stop without waiting (a step's own request: the chain
  // ends once the step returns).
  void requestStop() { stopRequest_ = true; }

  bool active() const { return active_.load(); }
  // True while a step runs: the engine's status routines then skip the
  // mutex the step does not take.
  bool stepBusy() const { return stepBusy_.load(); }

 private:
  bool waitForEnd(std::uint32_t tries, std::uint32_t microseconds);
  void arm(std::uint32_t milliseconds);
  void onTimeOut();
  void onGlobalEvent();
  void end();

  const Timing timing_;
  const std::function<bool()> isRunning_;
  const std::function<bool()> step_;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> stepBusy_{false};
  std::atomic<vmm::EventHandle> pending_{0};
};

}  // namespace drivers::common
