// The persistence steps the condition collections share: a writer of every
// item, and a reader that hands each item element on.
#pragma once

#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch.h"
#include "persist/load_refusal.h"
#include "quendo/base_interfaces.h"
#include "quendo/errors.h"
#include "quendo/persist.h"

namespace quendo {

// For a failure a reader passes over: forgets its error information, so that
// a load that succeeds leaves none behind. True when `hr` failed.
bool IgnoreFailure(HRESULT hr) noexcept;

// An element named by key `elementKey` holding the element of each item, in
// order. An item that fails to write fails the whole element: its reader
// wants every item, so a file without it would not load. On failure *node
// stays null.
HRESULT WriteItemsNode(IUnknown* document, UINT elementKey, const std::vector<CComPtr<IDispatch>>& items,
                       IQvnPersistNode** node) noexcept;

// Each item element of the saved collection `node` in order, handed to
// `consume`. The items are named by `itemKey`: another element refuses the
// load, reported as `source` (SavedElement::ReadItems).
template <class Consume>
HRESULT ForEachSavedItem(IUnknown* node, UINT itemKey, const CLSID& source, Consume&& consume) {
  CComPtr<IQvnPersistNode> parent;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&parent)));
  std::vector<CComPtr<IQvnPersistNode>> items;
  RETURN_IF_FAILED(SavedElement(parent, source, IQvnPersist::iid).ReadItems(itemKey, &items));
  for (const CComPtr<IQvnPersistNode>& child : items) consume(child.Get());
  return S_OK;
}

}  // namespace quendo
