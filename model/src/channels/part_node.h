// An expansion's part (its channel or port collection): handed out as the
// interface asked for, and its element inside the expansion's own element,
// written after the expansion's attributes and read back by handing the
// part its child element.
#pragma once

#include "com/automation.h"
#include "quendo/base_interfaces.h"
#include "quendo/persist.h"

namespace quendo {

class SavedElement;

// `part` as interface `iid` into *out (null first). VYX_E_NULL_POINTER for
// a null `out` or no part.
HRESULT QueryPart(IUnknown* part, REFIID iid, void** out) noexcept;

// Appends the element `part` writes of itself (through IQvnPersist) to
// `node`. Nothing for a null part; a part that cannot persist or write
// fails the append.
HRESULT AppendPartNode(IUnknown* document, IQvnPersistNode* node, IUnknown* part) noexcept;

// Hands `part` the child of `saved` named by key `childKey`, which the
// writer always writes: a missing or repeated one refuses the load. S_OK
// when there is no part; a part that cannot persist and the part's own
// answer are returned.
HRESULT ConsumePartNode(const SavedElement& saved, UINT childKey, IUnknown* part) noexcept;

}  // namespace quendo
