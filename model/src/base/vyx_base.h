// VyxBase: the implementation base of every model object. A class names its
// interfaces once, the identity first (IAcq, IVyxSystem, ...);
// VyxBase adds _IIntBase and ISupportErrorInfo and implements IVyxBase (or
// IVyxBaseReadOnly), _IIntBase, ISupportErrorInfo and a minimal IDispatch:
//
//   class Config : public quendo::VyxBase<IConfig, IQvnPersist> {
//    public:
//     const CLSID& ClassId() const noexcept override { return CLSID_Config; }
//     HRESULT Init() override;           // sets type and name, builds children
//    protected:
//     void FinalRelease() noexcept override;  // releases the children
//   };
//
// Objects are made with CreateChild (create.h), never with new alone.
#pragma once

#include "base/vyx_object.h"
#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/unknown.h"
#include "quendo/base_interfaces.h"

namespace quendo {

// The shared answer of ISupportErrorInfo: S_OK for IVyxBase, IVyxSystem,
// IVyxColl and IVyxCollFull, S_FALSE for every other interface.
HRESULT InterfaceReportsErrors(REFIID riid) noexcept;

// The minimal IDispatch of model objects: no type information and no members
// by name or identifier. A class that is really called through IDispatch
// overrides GetIDsOfNames and Invoke.
namespace minimal_dispatch {
HRESULT GetTypeInfoCount(UINT* count) noexcept;                            // 0
HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept;  // DISP_E_UNKNOWNNAME
}  // namespace minimal_dispatch

template <class... Interfaces>
class VyxBase : public com::Object<Interfaces..., _IIntBase, ISupportErrorInfo>, public VyxObject {
 public:
  // IVyxBase, IVyxBaseReadOnly (whichever the class offers)
  HRESULT get_ObjectType(ObjectType* type) { return ObjectTypeForClient(type); }
  HRESULT get_Parent(IVyxBase** parent) override { return ParentForClient(parent); }
  HRESULT get_Name(BSTR* name) { return CopyName(name); }
  HRESULT put_Name(BSTR name) { return PutName(name); }

  // _IIntBase
  HRESULT put_ID(LONG id) override {
    SetId(id);
    return S_OK;
  }
  HRESULT put_Parent(IUnknown* parent) override { return SetParent(parent); }
  HRESULT Init() override { return S_OK; }
  HRESULT UnInit() override { return S_OK; }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return InterfaceReportsErrors(riid); }

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override { return minimal_dispatch::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return minimal_dispatch::GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // The creation step after the constructor: the object is not yet in a
  // collection.
  virtual HRESULT FinalConstruct() {
    SetId(-1);
    return S_OK;
  }

  IUnknown* IdentityNoRef() noexcept override { return this->GetUnknown(); }

 protected:
  // Releases what the object holds (its children). Runs once, as the last
  // reference goes, after its children can no longer reach it; it must not
  // take references to the object itself.
  virtual void FinalRelease() noexcept {}

  bool TryAddRefIdentity() noexcept override { return this->TryAddRef(); }

 private:
  void OnFinalRelease() override {
    CutLifeLink();
    FinalRelease();
    ClearBase();
  }
};

}  // namespace quendo
