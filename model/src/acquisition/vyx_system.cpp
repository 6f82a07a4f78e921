#include "acquisition/vyx_system.h"

#include <algorithm>

#include "acquisition/acq.h"
#include "acquisition/keep_error_info.h"
#include "acquisition/system_name.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "module/module_info.h"

namespace quendo {

namespace {

void Unsubscribe(IDispatch* item) noexcept {
  CComPtr<_IIntAcq> acq;
  if (item && SUCCEEDED(item->QueryInterface(_IIntAcq::iid, reinterpret_cast<void**>(&acq)))) acq->Unsubscribe();
}

}  // namespace

HRESULT VyxSystem::FinalConstruct() {
  RETURN_IF_FAILED(Collection::FinalConstruct());
  SetObjectType(otSystem);
  SetCollectionType(ctAcquisitions);
  return com::Guarded([&] { return SetName(SystemName(ComputerName())); });
}

HRESULT VyxSystem::get_Parent(IVyxBase** parent) {
  if (!parent) return VYX_E_NULL_POINTER;
  *parent = nullptr;
  return ReportModelError(VYX_E_NOT_SUPPORTED, CLSID_VyxSystem, IID_IVyxSystem,
                          "This is a top level object.  As such, it has no parent.");
}

// ---- acquisitions in and out ----

HRESULT VyxSystem::Add(IAcq** acq) {
  if (!acq) return VYX_E_NULL_POINTER;
  *acq = nullptr;
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    // The hardware API library's default error handler is switched off here
    // once the model drives devices.
    CComPtr<IAcq> added;
    RETURN_IF_FAILED(AddAcquisition(added));
    *acq = added.Detach();
    return S_OK;
  });
}

HRESULT VyxSystem::AddAcquisition(CComPtr<IAcq>& acq) {
  CComPtr<Acq> made(new Acq);
  RETURN_IF_FAILED(made->FinalConstruct());
  RETURN_IF_FAILED(made->SetParent(GetUnknown()));
  RETURN_IF_FAILED(AppendAndInit(made->GetUnknown()));
  acq = static_cast<IAcq*>(made.Get());
  return S_OK;
}

HRESULT VyxSystem::AppendAndInit(IUnknown* item) {
  if (!item) return VYX_E_NULL_POINTER;
  CComPtr<_IIntBase> init;
  RETURN_IF_FAILED(item->QueryInterface(_IIntBase::iid, reinterpret_cast<void**>(&init)));
  // In the collection before Init, which counts it.
  RETURN_IF_FAILED(AppendItem(item));
  const HRESULT hr = init->Init();
  if (FAILED(hr)) Discard(item);
  return hr;
}

void VyxSystem::Discard(IUnknown* item) noexcept {
  const KeepErrorInfo keep;
  const LONG count = Count();
  for (LONG index = 1; index <= count; ++index) {
    if (ItemAt(index).IsEqualObject(item)) {
      RemoveAt(index);
      break;
    }
  }
  CComPtr<IDispatch> dispatch;
  if (SUCCEEDED(item->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)))) Unsubscribe(dispatch);
}

void VyxSystem::LetGoOfRemoved(const std::vector<CComPtr<IDispatch>>& before) noexcept {
  std::vector<CComPtr<IDispatch>> after;
  try {
    after = Items();
  } catch (...) {
    return;  // out of memory: the acquisitions unsubscribe as they go
  }
  for (const CComPtr<IDispatch>& item : before) {
    if (std::ranges::find(after, item) == after.end()) Unsubscribe(item);
  }
}

void VyxSystem::LetGoOfAll() noexcept {
  std::vector<CComPtr<IDispatch>> items;
  try {
    items = Items();
  } catch (...) {
  }
  for (const CComPtr<IDispatch>& item : items) Unsubscribe(item);
  ClearItems();
}

HRESULT VyxSystem::RemoveAll() {
  LetGoOfAll();
  return S_OK;
}

HRESULT VyxSystem::RemoveByIndex(LONG index) {
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    const auto before = Items();
    RETURN_IF_FAILED(Collection::RemoveByIndex(index));
    LetGoOfRemoved(before);
    return S_OK;
  });
}

HRESULT VyxSystem::RemoveByName(BSTR name) {
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    const auto before = Items();
    const HRESULT hr = Collection::RemoveByName(name);
    LetGoOfRemoved(before);
    return hr;
  });
}

HRESULT VyxSystem::Close() {
  // The remote-device collection is released here too once it exists.
  LetGoOfAll();
  // Left nameless, but still able to add acquisitions.
  return SetName(u"");
}

void VyxSystem::FinalRelease() noexcept { LetGoOfAll(); }

// ---- settings ----

HRESULT VyxSystem::get_Version(BSTR* version) {
  if (!version) return VYX_E_NULL_POINTER;
  *version = com::AllocBstr(ModuleVersion());
  return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT VyxSystem::get_HighSecurityEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return VYX_E_NULL_POINTER;
  *enabled = highSecurity_.load();
  return S_OK;
}

HRESULT VyxSystem::put_HighSecurityEnabled(VARIANT_BOOL enabled) {
  highSecurity_ = enabled ? 1 : 0;
  return S_OK;
}

HRESULT VyxSystem::get_RemoteDevices(IRemoteDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  return E_NOTIMPL;
}

HRESULT VyxSystem::MyInstalledDevices(IAcq*, IUnknown*, IInstalledDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  return E_NOTIMPL;
}

}  // namespace quendo
