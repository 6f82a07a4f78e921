#include "persist/persist_io.h"

#include <utility>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "persist/create_persist_node.h"
#include "persist/persist_keys.h"
#include "quendo/base_interfaces.h"
#include "quendo/errors.h"

namespace quendo {
namespace {

template <class T>
HRESULT ReadAs(IQvnPersistNode* node, UINT keyId, VARTYPE vt, T VARIANT::*member, T* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  CComVariant read;
  const HRESULT hr = ReadKeyProperty(node, keyId, vt, &read);
  if (SUCCEEDED(hr)) *value = read.*member;
  return hr;
}

}  // namespace

HRESULT CreateKeyNode(IUnknown* document, UINT keyId, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  CComBSTR key;
  RETURN_IF_FAILED(LoadPersistKey(keyId, &key));
  CComPtr<IQvnPersistNode> made;
  RETURN_IF_FAILED(CreatePersistNode(&made));
  RETURN_IF_FAILED(made->Initialize(document, key));
  *node = made.Detach();
  return S_OK;
}

HRESULT WriteKeyProperty(IQvnPersistNode* node, UINT keyId, const VARIANT& value) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  CComBSTR key;
  RETURN_IF_FAILED(LoadPersistKey(keyId, &key));
  return node->WriteProperty(key, value);
}

HRESULT ReadKeyProperty(IQvnPersistNode* node, UINT keyId, VARTYPE vt, VARIANT* value) noexcept {
  if (!node || !value) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(VariantClear(value));
  CComBSTR key;
  RETURN_IF_FAILED(LoadPersistKey(keyId, &key));
  CComVariant text;
  const HRESULT found = node->LoadProperty(key, &text);
  if (FAILED(found)) return found;
  RETURN_IF_FAILED(VariantChangeType(value, &text, 0, vt));
  return found;
}

HRESULT ReadKeyShort(IQvnPersistNode* node, UINT keyId, SHORT* value) noexcept {
  return ReadAs(node, keyId, VT_I2, &VARIANT::iVal, value);
}
HRESULT ReadKeyLong(IQvnPersistNode* node, UINT keyId, LONG* value) noexcept {
  return ReadAs(node, keyId, VT_I4, &VARIANT::lVal, value);
}
HRESULT ReadKeyBool(IQvnPersistNode* node, UINT keyId, VARIANT_BOOL* value) noexcept {
  return ReadAs(node, keyId, VT_BOOL, &VARIANT::boolVal, value);
}
HRESULT ReadKeyFloat(IQvnPersistNode* node, UINT keyId, FLOAT* value) noexcept {
  return ReadAs(node, keyId, VT_R4, &VARIANT::fltVal, value);
}
HRESULT ReadKeyDouble(IQvnPersistNode* node, UINT keyId, DOUBLE* value) noexcept {
  return ReadAs(node, keyId, VT_R8, &VARIANT::dblVal, value);
}

HRESULT ReadKeyText(IQvnPersistNode* node, UINT keyId, BSTR* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  CComVariant read;
  const HRESULT hr = ReadKeyProperty(node, keyId, VT_BSTR, &read);
  if (SUCCEEDED(hr)) *value = std::exchange(read.bstrVal, nullptr);
  return hr;
}

HRESULT CreateItemsNode(IUnknown* document, UINT keyId, const std::vector<CComPtr<IDispatch>>& items,
                        IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(CreateKeyNode(document, keyId, &own));
  for (const CComPtr<IDispatch>& item : items) {
    CComPtr<IQvnPersist> persist;
    RETURN_IF_FAILED(item.QueryInterface(&persist));
    CComPtr<IQvnPersistNode> child;
    RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
    RETURN_IF_FAILED(own->AppendNode(child));
  }
  *node = own.Detach();
  return S_OK;
}

HRESULT LoadKeyChild(IQvnPersistNode* node, UINT keyId, IQvnPersistNode** child) noexcept {
  if (!node || !child) return VYX_E_NULL_POINTER;
  *child = nullptr;
  CComBSTR key;
  RETURN_IF_FAILED(LoadPersistKey(keyId, &key));
  return node->LoadChild(key, child);
}

}  // namespace quendo
