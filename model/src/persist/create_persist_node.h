// The one way every persistence writer and reader obtains a node.
#pragma once

#include "quendo/persist.h"

namespace quendo {

// A new, empty XML persistence node with one reference for the caller;
// VYX_E_NULL_POINTER for a null out-parameter.
HRESULT CreatePersistNode(IQvnPersistNode** node) noexcept;

}  // namespace quendo
