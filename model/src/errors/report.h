// Reporting a failure of the model: the code's text, the reporting class and
// the failing interface go into the thread's error information, and the
// code comes back for the caller to return.
#pragma once

#include <string_view>

#include "com/guid.h"
#include "wintypes/wintypes.h"

namespace quendo {

// Sets the model's text for `code` (or "An unknown error occurred." for a
// code it does not know) and returns `code` unchanged.
HRESULT ReportModelError(HRESULT code, const CLSID& source, const IID& iid) noexcept;
// The same with a text of the caller's own (UTF-8).
HRESULT ReportModelError(HRESULT code, const CLSID& source, const IID& iid, std::string_view text) noexcept;

// The failure another object just reported on this thread for work it did
// on the caller's behalf, named anew as `source`/`iid` with the same text, so
// that the client finds it on the interface it called. Without a pending
// error object nothing is reported. Returns `code`.
HRESULT ReportAsCalled(HRESULT code, const CLSID& source, const IID& iid) noexcept;

// Translates a hardware-API error number into a model code with its text.
// 0 is S_OK and leaves the error information alone; a number without an
// entry of its own gives E_INVALIDARG with "Configuration error (VqxError n).".
// When memory is short: VYX_E_OUT_OF_MEMORY and no error information.
HRESULT ReportHardwareError(LONG apiError, const CLSID& source, const IID& iid) noexcept;

// The model's text for a code; "An unknown error occurred." when it has none.
std::string_view ModelErrorText(HRESULT code) noexcept;
// The message table of the module (ids 100 to 116; those raised directly by
// device and card code); empty for an id without text.
std::string_view MessageText(UINT id) noexcept;

}  // namespace quendo
