/*
 * Passes an expansion's calls on to its part; a missing part is an error when asked for, but
 * saving and loading both skip it with S_OK, so the two stay in step.
 */
#include "channels/part_node.h"

#include "com/com_ptr.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "quendo/errors.h"

namespace quendo {

HRESULT QueryPart(IUnknown* part, REFIID iid, void** out) noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  *out = nullptr;
  // *out is already null here, so the caller is left with no stale pointer.
  if (!part) return VYX_E_NULL_POINTER;
  return part->QueryInterface(iid, out);
}

HRESULT AppendPartNode(IUnknown* document, IQvnPersistNode* node, IUnknown* part) noexcept {
  if (!part) return S_OK;
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(part->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  CComPtr<IQvnPersistNode> child;
  // The child is written before it is attached, so a failed write appends nothing to node.
  RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
  return node->AppendNode(child);
}

HRESULT ConsumePartNode(const SavedElement& saved, UINT childKey, IUnknown* part) noexcept {
  if (!part) return S_OK;
  CComPtr<IQvnPersistNode> child;
  RETURN_IF_FAILED(saved.ReadChild(childKey, &child));
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(part->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  return persist->ConsumeOwnNode(child);
}

}  // namespace quendo
