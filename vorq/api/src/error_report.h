// Where a failure goes: the caller's last-error slot, then the error
// handler (by default a line on standard error).
#pragma once

#include <string>
#include <string_view>

#include "vorq/vorq.h"

namespace vorq::api {

// What a library error number means; "" for a number the library does not
// define (a driver's).
std::string_view errorMeaning(LONG errorNumber);

// Records `errorNumber` as the handle's last error (for -1 or a handle not
// open: this thread's, with `reason`, what the library knows beyond the
// number), reports it and returns it. `function` names the failing export.
LONG fail(const char* function, LONG handle, LONG errorNumber, const std::string& reason = {});

// This thread's last failure outside an open handle, and its reason.
LONG threadLastError();
const std::string& threadLastReason();

void setErrorHandler(VyxErrorHandler handler);

// Runs an export's body; an exception (out of memory, a store failure)
// becomes VYX_ERROR_INTERNAL, so none crosses the C boundary.
template <typename Body>
LONG guarded(const char* function, LONG handle, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fail(function, handle, VYX_ERROR_INTERNAL);
  }
}

}  // namespace vorq::api
