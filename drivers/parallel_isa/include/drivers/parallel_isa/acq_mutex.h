// The acquisition mutex between the command handlers, the acquisition step
// and the interrupt path. The NT drivers lock a plain mutex; under a VxD
// shell initializeAdc makes it the manager's mutex (os_sync.h), destroyed
// with the core. Either form is taken through std::lock_guard and
// std::unique_lock.
#pragma once

#include <mutex>

#include "drivers/common/os_sync.h"

namespace drivers::parallel_isa {

class AcqMutex {
 public:
  AcqMutex() = default;
  ~AcqMutex() { common::osNoOp(vmm_); }
  AcqMutex(const AcqMutex&) = delete;
  AcqMutex& operator=(const AcqMutex&) = delete;

  // Before any thread takes it; made once however often it is asked. False
  // when the manager gives no mutex.
  bool useVmmForm() { return common::osMutexInit(vmm_, common::OsForm::Vmm); }

  void lock() {
    if (vmm_.form == common::OsForm::Vmm) {
      common::osMutexWait(vmm_);
    } else {
      plain_.lock();
    }
  }
  void unlock() {
    if (vmm_.form == common::OsForm::Vmm) {
      common::osMutexRelease(vmm_);
    } else {
      plain_.unlock();
    }
  }

 private:
  std::mutex plain_;
  common::OsMutex vmm_;
};

}  // namespace drivers::parallel_isa
