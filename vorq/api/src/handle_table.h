// The open devices by handle. Handles count up from 0 and are never given
// twice, so a closed handle stays invalid for good.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "kernel/file_lock.h"
#include "kernel/nt_types.h"
#include "vorq/vorq.h"

namespace vorq::api {

struct OpenDevice {
  std::unique_ptr<kernel::CrossProcessLock> lock;  // held while open
  HANDLE host = nullptr;                           // the driver host's device handle
  LONG lastError = VYX_ERROR_NONE;
};

class HandleTable {
 public:
  // The new handle, or nullopt when every handle has been used.
  std::optional<LONG> add(OpenDevice device);
  // Takes the device out; nullopt when the handle is not open.
  std::optional<OpenDevice> remove(LONG handle);
  bool setLastError(LONG handle, LONG errorNumber);
  std::optional<LONG> lastError(LONG handle) const;

 private:
  mutable std::mutex lock_;
  std::map<LONG, OpenDevice> open_;
  LONG next_ = 0;
};

HandleTable& handles();

}  // namespace vorq::api
