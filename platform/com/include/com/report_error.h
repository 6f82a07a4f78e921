// The one way a server reports a failure: at the place it is found, fill an
// error object, leave it on the thread and return the code.
#pragma once

#include <string>
#include <string_view>

#include "com/error_info.h"

namespace com {

// Finds the ProgID of a registered class ("" when it has none). Activation
// installs its registry lookup; until then error objects name the class by
// its CLSID text.
using ProgIdLookup = std::string (*)(const CLSID& clsid);
void SetProgIdLookup(ProgIdLookup lookup) noexcept;

// Creates an error object (GUID = `iid`, Source = the ProgID of `source`, or
// its CLSID text when it has none, or nothing for CLSID_NULL), sets it on the
// calling thread and returns `code`. When memory is short the thread is left
// without an error object, and `code` is still returned.
HRESULT ReportError(HRESULT code, const CLSID& source, const IID& iid, std::u16string_view description) noexcept;
HRESULT ReportError(HRESULT code, const CLSID& source, const IID& iid, std::string_view description) noexcept;

}  // namespace com
