// What the types area knows about each VARTYPE: which are valid in a VARIANT,
// which may be SAFEARRAY elements, and their storage size.
#pragma once

#include "com/automation.h"

namespace com::detail {

// Storage of one element of type vt (no VT_ARRAY/VT_BYREF bits); 0 when vt
// may not be an array element.
ULONG ElementSize(VARTYPE vt);

// The feature flag an array of vt carries (FADF_BSTR, ...), or 0.
USHORT ElementFeature(VARTYPE vt);

// True when a VARIANT may hold vt (with its VT_ARRAY and VT_BYREF bits).
bool IsValidVariantType(VARTYPE vt);

}  // namespace com::detail
