// The library's part of giving a run's hardware back: the disarm, the stop
// of the transfer and, at the handle's last use, its close. On a network
// unit each of these is an exchange with the unit, and a close sends the
// unit's whole teardown, so at a run's end and at an Abort they run on a
// thread of their own: the thread that ends the run (the owner's message
// loop, the caller of Abort) does not wait on a slow unit. Whoever needs the
// device next (an open, a new run, the device's release) waits for the work
// to be done first: the handle must be closed before the device opens again.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/hardware_api.h"
#include "wintypes/wintypes.h"

namespace quendo {

class HardwareRelease {
 public:
  // What is given back on `handle`.
  struct Work {
    LONG handle;
    bool disarm;  // the run's disarm and stop of the transfer
    bool close;   // the handle's close: the use given back was its last
  };

  HardwareRelease() = default;
  // Work still running is let go: it holds nothing of the device.
  ~HardwareRelease();
  HardwareRelease(const HardwareRelease&) = delete;
  HardwareRelease& operator=(const HardwareRelease&) = delete;

  // Does `work` through `api` on the calling thread; false when the library
  // refused a step.
  static bool Run(const HardwareApi& api, const Work& work) noexcept;
  // Starts `work` on a thread of its own, after the work started before is
  // done; done here when no thread can be made.
  void Start(const HardwareApi& api, const Work& work);
  // Whether work started is not yet done.
  bool Pending() const noexcept;
  // Waits until the work started is done, serving the calling thread's
  // apartment meanwhile. The driver bounds each exchange by the unit's
  // silence; `bound` only guards against a call that never returns.
  void Wait(std::chrono::milliseconds bound = kWaitBound) noexcept;

  static constexpr std::chrono::milliseconds kWaitBound = std::chrono::minutes(5);

  // Whether any device of this process is giving hardware back now: two
  // acquisitions may hold devices of one unit, and the one that opens next
  // finds the unit locked until the other's close is done.
  static bool AnyPendingInProcess() noexcept;
  // Waits until none is, serving the calling thread's apartment meanwhile.
  static void WaitForEveryPendingInProcess(std::chrono::milliseconds bound = kWaitBound) noexcept;

 private:
  struct State;
  mutable std::mutex mutex_;  // over the two below, never while waiting
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quendo
