// What a transfer thread shares with its device beyond the device's own
// interface: its idle sleep, which setting ExitThread cuts short, and the
// sign that the thread has let the device go. The thread keeps its own
// reference to this, so it never touches the device after releasing it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quendo {

class TransferWake {
 public:
  // Sleeps up to `interval`; false when woken to exit.
  bool Sleep(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, interval, [&] { return exit_; });
  }
  void Exit() {
    {
      const std::lock_guard lock(mutex_);
      exit_ = true;
    }
    changed_.notify_all();
  }
  void MarkDone() {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  bool Done() const {
    const std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool exit_ = false;
  bool done_ = false;
};

}  // namespace quendo
