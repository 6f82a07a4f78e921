// A named system mutex: programs that share one resource (a driver that keeps
// driver-wide state between requests) serialise their use of it by name,
// across processes. It is a lock file in the runtime folder (file_lock.h),
// kept apart from the other locks there by its name's prefix.
#pragma once

#include <chrono>
#include <string>

#include "kernel/file_lock.h"

namespace kernel {

class NamedMutex {
 public:
  explicit NamedMutex(const std::string& name) : lock_("mutex-" + name) {}
  NamedMutex(const std::string& name, PrivateFolder folder) : lock_("mutex-" + name, std::move(folder)) {}

  // Takes the mutex, waiting at most `timeout` while another holder has it;
  // false on time-out or when the runtime folder cannot be used.
  bool Wait(std::chrono::milliseconds timeout) { return lock_.TryAcquire(timeout); }
  void Release() { lock_.Release(); }
  bool held() const { return lock_.held(); }

 private:
  CrossProcessLock lock_;
};

// Holds a named mutex for a scope; owns() says whether it was taken.
class NamedMutexHold {
 public:
  NamedMutexHold(NamedMutex& mutex, std::chrono::milliseconds timeout) : mutex_(mutex), owns_(mutex.Wait(timeout)) {}
  ~NamedMutexHold() {
    if (owns_) mutex_.Release();
  }
  NamedMutexHold(const NamedMutexHold&) = delete;
  NamedMutexHold& operator=(const NamedMutexHold&) = delete;
  bool owns() const { return owns_; }

 private:
  NamedMutex& mutex_;
  bool owns_;
};

}  // namespace kernel
