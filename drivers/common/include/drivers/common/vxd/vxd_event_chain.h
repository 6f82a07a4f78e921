// The 9x drivers' stand-in for an engine's worker thread: a chain of
// asynchronous time-outs and global events. A kick starts the chain; each
// time-out schedules a global event that runs one step of the engine while
// its transfer runs, and the step's answer says whether the chain goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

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
  // Stops the chain and waits until none of its events is left.
  ~VxdEventChain();
  VxdEventChain(const VxdEventChain&) = delete;
  VxdEventChain& operator=(const VxdEventChain&) = delete;

  // Starts a new chain and ends the one still active without waiting for
  // it: its pending event is dropped, and a step of it that runs now
  // schedules nothing when it returns. Events run one at a time, so that
  // step still ends before the new chain's first one begins. False when
  // the manager schedules nothing; the chain is then not active.
  bool kick();
  // Asks the chain to stop and waits up to 10,000 x 100 us until none of
  // its events, an old chain's step included, is pending or running; true
  // when none is.
  bool stop();
  // Asks the chain to stop without waiting (a step's own request: the chain
  // ends once the step returns).
  void requestStop();

  bool active() const { return active_.load(); }
  // True while a step runs, of this chain or of one a kick ended.
  bool stepBusy() const { return stepBusy_.load(); }

 private:
  using Generation = std::uint64_t;

  bool waitForEnd(std::uint32_t tries, std::uint32_t microseconds);
  // Under mutex_: schedules the chain's next time-out.
  void arm(std::uint32_t milliseconds);
  void onTimeOut(Generation generation);
  void onGlobalEvent(Generation generation);
  // Under mutex_: one scheduled callback has run or was dropped.
  void settle() { --outstanding_; }

  const Timing timing_;
  const std::function<bool()> isRunning_;
  const std::function<bool()> step_;
  // Guards the fields below it; never held while a step runs.
  std::mutex mutex_;
  // The current chain's; a callback of an older chain ends quietly.
  Generation generation_ = 0;
  vmm::EventHandle pending_ = 0;  // the current chain's next callback
  bool stopRequest_ = false;
  // Callbacks scheduled and not yet run or dropped, of any chain: the
  // object is in use until this is 0.
  std::uint32_t outstanding_ = 0;
  std::atomic<bool> active_{false};
  std::atomic<bool> stepBusy_{false};
};

}  // namespace drivers::common
