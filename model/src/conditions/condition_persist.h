// The persistence steps the condition collections share: a writer of every
// item, and a reader that hands each child node on and ignores what the
// child's object answers.
#pragma once

#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch.h"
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

// Each child node of `node` (of any kind) in order, handed to `consume`.
// The result is that of reading the child count; children that cannot be
// fetched are skipped.
template <class Consume>
HRESULT ForEachChild(IUnknown* node, Consume&& consume) {
  CComPtr<IQvnPersistNode> parent;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&parent)));
  LONG count = 0;
  RETURN_IF_FAILED(parent->get_ChildCount(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IQvnPersistNode> child;
    if (IgnoreFailure(parent->LoadChildByIndex(i, &child)) || !child) continue;
    consume(child.Get());
  }
  return S_OK;
}

}  // namespace quendo
