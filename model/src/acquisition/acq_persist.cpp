// The acquisition's element of a saved-acquisition file: its name and the
// elements of its children.
#include <array>

#include "acquisition/acq.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/data_store.h"

namespace quendo {

namespace {

struct PersistedChild {
  UINT key;  // the child's element
  IUnknown* child;
};

// The child's own element, appended to `parent`.
HRESULT AppendChildNode(IUnknown* document, IUnknown* child, IQvnPersistNode* parent) {
  if (!child) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  CComPtr<IQvnPersistNode> node;
  RETURN_IF_FAILED(persist->CreateOwnNode(document, &node));
  return parent->AppendNode(node);
}

// Hands the child element named `key`, when there is one, to `child`.
void ConsumeChildNode(IQvnPersistNode* node, const PersistedChild& entry) {
  CComPtr<IQvnPersistNode> element;
  if (FAILED(LoadKeyChild(node, entry.key, &element)) || !element || !entry.child) return;
  CComPtr<IQvnPersist> persist;
  // A child's refusal is not the acquisition's: its error object goes too.
  if (FAILED(entry.child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist))) ||
      FAILED(persist->ConsumeOwnNode(element))) {
    SetErrorInfo(0, nullptr);
  }
}

}  // namespace

HRESULT Acq::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAcquisition, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    const std::array<IUnknown*, 5> children{devices_ ? devices_->GetUnknown() : nullptr,
                                            starts_ ? starts_->GetUnknown() : nullptr,
                                            stops_ ? stops_->GetUnknown() : nullptr, dataStore_.Get(), config_.Get()};
    for (IUnknown* child : children) RETURN_IF_FAILED(AppendChildNode(document, child, own));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Acq::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    if (ReadKeyText(own, pkName, &name) == S_OK) RETURN_IF_FAILED(SetName(name.View()));
    // The devices come first so that the configuration, read last, finds the
    // channels it names.
    const PersistedChild children[] = {
        {pkDevices, devices_ ? devices_->GetUnknown() : nullptr},
        {pkDataStore, dataStore_.Get()},
        {pkStops, stops_ ? stops_->GetUnknown() : nullptr},
        {pkStarts, starts_ ? starts_->GetUnknown() : nullptr},
        {pkConfig, config_.Get()},
    };
    for (const PersistedChild& child : children) ConsumeChildNode(own, child);
    return S_OK;
  });
}

}  // namespace quendo
