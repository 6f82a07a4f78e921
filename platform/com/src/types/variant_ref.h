// Reading a VARIANT through VT_BYREF.
#pragma once

#include "com/automation.h"

namespace com::detail {

// A shallow view of what source holds: source itself when it is by value,
// else the value it points at (one VT_VARIANT level followed). The view owns
// nothing. Fails with E_POINTER for a null reference and E_INVALIDARG for a
// reference to a reference.
HRESULT ReadThroughReference(const VARIANT& source, VARIANT* value);

}  // namespace com::detail
