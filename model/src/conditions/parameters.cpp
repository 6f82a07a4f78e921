#include "conditions/parameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/create.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

// ---- Parameter ----

HRESULT Parameter::Init() {
  SetObjectType(otParam);
  return SetName(u"NeedToSetParamName!");
}

HRESULT Parameter::put_Name(BSTR) {
  return ReportModelError(VYX_E_NOT_SUPPORTED, CLSID_Parameter, IVyxBase::iid,
                          "A parameter's Name is read-only: it names its condition's property.");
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
  // The condition checks the value; its refusal is this parameter's.
  const HRESULT hr = condition->SetParamValue(Id(), value);
  return FAILED(hr) ? ReportAsCalled(hr, CLSID_Parameter, IParameter::iid) : hr;
}

HRESULT Parameter::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT Parameter::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_Parameter, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    const CComPtr<IUnknown> parent = GetParent();
    auto* host = dynamic_cast<ParameterHost*>(parent.Get());
    if (!host) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Parameter, IQvnPersist::iid);
    CComVariant value;
    RETURN_IF_FAILED(host->SavedParamValue(Id(), &value));
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkParameter, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkValue, value));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Parameter::ConsumeOwnNode(IUnknown* node) {
  CComPtr<IQvnPersistNode> own;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Through the condition's setter: a value it refuses, changes, or cannot
  // hold (or no number) this system never wrote.
  const SavedElement saved(own, CLSID_Parameter, IQvnPersist::iid);
  const CComPtr<IUnknown> parent = GetParent();
  auto* host = dynamic_cast<ParameterHost*>(parent.Get());
  if (!host) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Parameter, IQvnPersist::iid);
  DOUBLE value = 0;
  bool whole = false;
  RETURN_IF_FAILED(saved.ReadNumber(pkValue, &value, &whole));
  if (FAILED(host->LoadParamValue(Id(), value, whole))) {
    SetErrorInfo(0, nullptr);
    return saved.Refuse(pkValue);
  }
  return S_OK;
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
  RETURN_IF_FAILED(parameter->Rename(name));
  RETURN_IF_FAILED(parameter->put_ID(id));
  return AppendItem(parameter->GetUnknown());
}

HRESULT Parameters::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_Parameters, IQvnPersist::iid,
                      [&] { return WriteItemsNode(document, pkParameters, Items(), node); });
}

HRESULT Parameters::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Parameters, IQvnPersist::iid, [&]() -> HRESULT {
    const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    const SavedElement collection(own, CLSID_Parameters, IQvnPersist::iid);
    std::vector<CComPtr<IQvnPersistNode>> elements;
    RETURN_IF_FAILED(collection.ReadItems(pkParameter, &elements));
    // Each of the condition's parameters once, by name.
    std::vector<std::u16string> read;
    for (const CComPtr<IQvnPersistNode>& child : elements) {
      const SavedElement saved(child, CLSID_Parameters, IQvnPersist::iid);
      CComBSTR name;
      RETURN_IF_FAILED(saved.ReadText(pkName, &name));
      const std::u16string text(name.View());
      if (std::ranges::find(read, text) != read.end()) return saved.RefuseRepeated(pkName);
      read.push_back(text);
      CComPtr<IQvnPersist> parameter;
      if (IgnoreFailure(LookupItemByName(name, IQvnPersist::iid, reinterpret_cast<void**>(&parameter))))
        return saved.RefuseReference({pkName});
      RETURN_IF_FAILED(parameter->ConsumeOwnNode(child));
    }
    if (read.size() != static_cast<std::size_t>(Count()))
      return collection.RefuseItemCount(read.size(), static_cast<std::size_t>(Count()));
    return S_OK;
  });
}

}  // namespace quendo
