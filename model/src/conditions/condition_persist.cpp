#include "conditions/condition_persist.h"

#include "com/error_info.h"
#include "persist/persist_io.h"
#include "quendo/base_interfaces.h"

namespace quendo {

bool IgnoreFailure(HRESULT hr) noexcept {
  if (SUCCEEDED(hr)) return false;
  SetErrorInfo(0, nullptr);
  return true;
}

HRESULT WriteItemsNode(IUnknown* document, UINT elementKey, const std::vector<CComPtr<IDispatch>>& items,
                       IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(CreateKeyNode(document, elementKey, &own));
  for (const CComPtr<IDispatch>& item : items) {
    CComPtr<IQvnPersist> persist;
    CComPtr<IQvnPersistNode> child;
    RETURN_IF_FAILED(item.QueryInterface(&persist));
    RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
    RETURN_IF_FAILED(own->AppendNode(child));
  }
  *node = own.Detach();
  return S_OK;
}

}  // namespace quendo
