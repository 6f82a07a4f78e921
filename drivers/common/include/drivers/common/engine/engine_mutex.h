// The mutex of an engine's state, shared by its command handlers and its
// step. The NT drivers lock a plain mutex; under a VxD shell the engine's
// start-up makes it the manager's mutex (os_sync.h) and its shut-down
// destroys it. Either form is taken through std::lock_guard and
// std::unique_lock.
#pragma once

#include <mutex>

#include "drivers/common/host/os_sync.h"

namespace drivers::common {

class EngineMutex {
 public:
  EngineMutex() = default;
  ~EngineMutex() { osNoOp(vmm_); }
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  // Before any thread takes it; made once however often it is asked. False
  // when the manager gives no mutex.
  bool useVmmForm() { return osMutexInit(vmm_, OsForm::Vmm); }
  // Destroys the manager's mutex (nothing in the plain form); a mutex still
  // held stays until the destructor.
  void release() { osNoOp(vmm_); }

  void lock() {
    if (vmm_.form == OsForm::Vmm) {
      osMutexWait(vmm_);
    } else {
      plain_.lock();
    }
  }
  void unlock() {
    if (vmm_.form == OsForm::Vmm) {
      osMutexRelease(vmm_);
    } else {
      plain_.unlock();
    }
  }

 private:
  std::mutex plain_;
  OsMutex vmm_;
};

}  // namespace drivers::common
