// The reader every fixed-membership collection of channels or ports shares
// (input channels, ports, counter and timer channels): the collection's
// items exist already, so the saved elements are handed to them in order.
#pragma once

#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch.h"

namespace quendo {

// Hands the i-th child element of `node` to the ConsumeOwnNode of the i-th
// item that persists (non-element children, such as text between elements,
// are passed over). Every item's writer names its element by `itemKey`
// (pkScannable for channels and ports, whose writers all start from the
// scannable's element): another element refuses the load. Elements and items
// match one for one: another number of elements refuses the load. The first
// item that fails ends the walk and its failure is returned.
HRESULT ConsumeFixedCollectionNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items,
                                   UINT itemKey) noexcept;

}  // namespace quendo
