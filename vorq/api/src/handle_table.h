// The open devices by handle. Handles count up from 0 and are never given
// twice, so a closed handle stays invalid for good.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "kernel/file_lock.h"
#include "kernel/nt_types.h"
#include "session.h"
#include "vorq/vorq.h"

namespace vorq::api {

struct OpenDevice {
  std::unique_ptr<kernel::CrossProcessLock> lock;  // held while open
  std::shared_ptr<Session> session;                // the host device and what the calls gathered
  LONG lastError = VYX_ERROR_NONE;
};

class HandleTable {
 public:
  HandleTable() = default;
  // Sessions still open when the process exits are closed as vyxClose
  // would, so no driver writes into a buffer that is gone.
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // The new handle, or nullopt when every handle has been used.
  std::optional<LONG> add(OpenDevice device);
  // Takes the device out; nullopt when the handle is not open.
  std::optional<OpenDevice> remove(LONG handle);
  // The open device's session, kept alive for the caller even if another
  // thread closes the handle meanwhile; null when the handle is not open.
  std::shared_ptr<Session> session(LONG handle) const;
  bool setLastError(LONG handle, LONG errorNumber);
  std::optional<LONG> lastError(LONG handle) const;

 private:
  mutable std::mutex lock_;
  std::map<LONG, OpenDevice> open_;
  LONG next_ = 0;
};

HandleTable& handles();

}  // namespace vorq::api
