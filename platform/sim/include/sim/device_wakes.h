// Wakes for simulated devices that work out lazily what they owe: a device
// that knows when its next interrupt falls due (a FIFO reaching half full)
// asks to be called then, so the interrupt comes on time even while the host
// does not touch the device, as on real hardware.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace sim {

class DeviceWakes {
 public:
  DeviceWakes() = default;
  ~DeviceWakes();
  DeviceWakes(const DeviceWakes&) = delete;
  DeviceWakes& operator=(const DeviceWakes&) = delete;

  // Calls `wake` on the wakes' own thread once hardware time (kernel::
  // HardwareTimeTicks) reaches `tick`; replaces what `owner` had asked for. An
  // empty tick withdraws the owner's wake without waiting. Safe to call
  // under the owner's own lock and from its wake.
  void schedule(const void* owner, std::optional<std::int64_t> tick, std::function<void()> wake = {});
  // Withdraws the owner's wake and waits until a call of it in progress has
  // ended. Not under a lock that the wake takes.
  void cancel(const void* owner);

 private:
  struct Pending {
    std::int64_t tick;
    std::function<void()> wake;
  };
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<const void*, Pending> pending_;
  const void* running_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sim
