#include "conditions/parameters.h"

#include "base/create.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

// ---- Parameter ----

HRESULT Parameter::Init() {
  SetObjectType(otParam);
  return SetName(u"NeedToSetParamName!");
}

HRESULT Parameter::get_Value(FLOAT* value) {
  if (!value) return VYX_E_NULL_POINTER;
  CComPtr<_IIntCondition> condition;
  RETURN_IF_FAILED(GetParentAs(&condition));
  return condition->GetParamValue(Id(), value);
}

HRESULT Parameter::put_Value(FLOAT value) {
  CComPtr<_IIntCondition> condition;
  RETURN_IF_FAILED(GetParentAs(&condition));
  return condition->SetParamValue(Id(), value);
}

HRESULT Parameter::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT Parameter::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_Parameter, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    FLOAT value = 0;
    RETURN_IF_FAILED(get_Value(&value));
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkParameter, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkValue, CComVariant(value)));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Parameter::ConsumeOwnNode(IUnknown* node) {
  CComPtr<IQvnPersistNode> own;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Through the condition's setter: a value it refuses (or no number) this
  // system never wrote.
  const SavedElement saved(own, CLSID_Parameter, IQvnPersist::iid);
  const HRESULT hr = saved.Apply<FLOAT>(pkValue, SavedDomain::Any(), [&](FLOAT value) { return put_Value(value); });
  return FAILED(hr) ? hr : S_OK;
}

// ---- Parameters ----

HRESULT Parameters::Init() {
  SetCollectionType(ctParameters);
  return SetName(u"Parameter Collection");
}

HRESULT Parameters::Add(BSTR name, LONG id) {
  // The parameter belongs to the condition, not to the collection.
  CComPtr<Parameter> parameter;
  RETURN_IF_FAILED(CreateChild<Parameter>(GetParent().Get(), &parameter));
  RETURN_IF_FAILED(parameter->put_Name(name));
  RETURN_IF_FAILED(parameter->put_ID(id));
  return AppendItem(parameter->GetUnknown());
}

HRESULT Parameters::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_Parameters, IQvnPersist::iid,
                      [&] { return WriteItemsNode(document, pkParameters, Items(), node); });
}

HRESULT Parameters::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Parameters, IQvnPersist::iid, [&] {
    HRESULT failure = S_OK;
    const HRESULT walked = ForEachChild(node, [&](IQvnPersistNode* child) {
      if (FAILED(failure)) return;
      const SavedElement saved(child, CLSID_Parameters, IQvnPersist::iid);
      CComBSTR name;
      if (IgnoreFailure(saved.ReadText(pkName, &name))) return;  // the text between elements
      CComPtr<IQvnPersist> parameter;
      if (IgnoreFailure(LookupItemByName(name, IQvnPersist::iid, reinterpret_cast<void**>(&parameter)))) {
        failure = saved.RefuseReference({pkName});
        return;
      }
      failure = parameter->ConsumeOwnNode(child);
    });
    return FAILED(walked) ? walked : failure;
  });
}

}  // namespace quendo
