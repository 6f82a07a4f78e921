#include "channels/fixed_collection_persist.h"

#include "com/error_info.h"
#include "persist/load_refusal.h"
#include "quendo/channels.h"
#include "quendo/persist.h"

namespace quendo {

HRESULT ConsumeFixedCollectionNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items,
                                   UINT itemKey) noexcept {
  const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
  if (!own) return VYX_E_NULL_POINTER;
  // The items the writer writes, each to its own element in order.
  std::vector<CComPtr<IQvnPersist>> saved;
  for (const CComPtr<IDispatch>& item : items) {
    if (CComPtr<IQvnPersist> persist = item ? item.As<IQvnPersist>() : nullptr) saved.push_back(persist);
  }
  const SavedElement collection(own, CLSID_Scannable, IQvnPersist::iid);
  std::vector<CComPtr<IQvnPersistNode>> elements;
  RETURN_IF_FAILED(collection.ReadItems(itemKey, &elements));
  // An element lost or written twice would hand every later one to its neighbour.
  if (elements.size() != saved.size()) return collection.RefuseItemCount(elements.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) RETURN_IF_FAILED(saved[i]->ConsumeOwnNode(elements[i]));
  return S_OK;
}

}  // namespace quendo
