// How an export that works on an open device runs: the handle's session,
// locked for the call, and any failure reported the library's way.
#pragma once

#include <memory>
#include <mutex>

#include "error_report.h"
#include "handle_table.h"
#include "session.h"

namespace vorq::api {

template <typename Body>
LONG withSession(const char* function, LONG handle, Body body) noexcept {
  return guarded(function, handle, [&]() -> LONG {
    const std::shared_ptr<Session> session = handles().session(handle);
    LONG error = VYX_ERROR_BAD_HANDLE;
    if (session) {
      std::lock_guard guard(session->lock);
      if (session->host != nullptr) error = body(*session);
    }
    return error == VYX_ERROR_NONE ? VYX_ERROR_NONE : fail(function, handle, error);
  });
}

}  // namespace vorq::api
