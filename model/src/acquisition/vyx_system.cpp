#include "acquisition/vyx_system.h"

#include <algorithm>

#include "acquisition/acq.h"
#include "acquisition/keep_error_info.h"
#include "acquisition/system_name.h"
#include "base/deliver.h"
#include "com/guarded.h"
#include "base/create.h"
#include "devices/hardware_api.h"
#include "devices/installed_devices.h"
#include "devices/remote_devices.h"
#include "errors/report.h"
#include "module/module_info.h"

namespace quendo {

namespace {

// Stops `item` listening to its scan list. A failure is reported as the
// system's when the acquisition gave no text of its own.
HRESULT Unsubscribe(IDispatch* item) noexcept {
  CComPtr<_IIntAcq> acq;
  HRESULT hr = item ? item->QueryInterface(_IIntAcq::iid, reinterpret_cast<void**>(&acq)) : VYX_E_NULL_POINTER;
  if (SUCCEEDED(hr)) hr = acq->Unsubscribe();
  if (SUCCEEDED(hr)) return hr;
  CComPtr<IErrorInfo> info;
  GetErrorInfo(0, &info);
  if (info) {
    SetErrorInfo(0, info);
    return hr;
  }
  return ReportModelError(hr, CLSID_VyxSystem, IID_IVyxSystem,
                          "An acquisition could not stop listening to its scan list.");
}

// The first failure of several steps that all run, with its error object.
class FirstFailure {
 public:
  void Note(HRESULT hr) noexcept {
    if (SUCCEEDED(hr) || FAILED(first_)) return;
    first_ = hr;
    GetErrorInfo(0, &info_);
  }
  HRESULT Result() noexcept {
    if (FAILED(first_)) SetErrorInfo(0, info_);
    return first_;
  }

 private:
  HRESULT first_ = S_OK;
  CComPtr<IErrorInfo> info_;
};

}  // namespace

HRESULT VyxSystem::FinalConstruct() {
  RETURN_IF_FAILED(Collection::FinalConstruct());
  SetObjectType(otSystem);
  SetCollectionType(ctAcquisitions);
  RETURN_IF_FAILED(com::Guarded([&] { return SetName(SystemName(ComputerName())); }));
  CComPtr<IRemoteDevices> remote;
  return RemoteDeviceCollection(remote);
}

HRESULT VyxSystem::RemoteDeviceCollection(CComPtr<IRemoteDevices>& devices) {
  const std::lock_guard lock(ObjectLock());
  if (!remoteDevices_) RETURN_IF_FAILED(CreateChild<RemoteDevicesCollection>(GetUnknown(), &remoteDevices_));
  devices = remoteDevices_;
  return S_OK;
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
    // The model reports every library failure itself: the library's own
    // report (a message box) stays off.
    if (Hardware().vyxSetDefaultErrorHandler(nullptr) != VYX_ERROR_NONE) {
      return ReportModelError(VYX_E_HARDWARE_CALL, CLSID_VyxSystem, IID_IVyxSystem,
                              "Failed to set default error handler.");
    }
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

bool VyxSystem::Holds(IDispatch* item) const noexcept {
  const LONG count = Count();
  for (LONG index = 1; index <= count; ++index) {
    if (ItemAt(index).Get() == item) return true;
  }
  return false;
}

HRESULT VyxSystem::LetGoOfRemoved(const std::vector<CComPtr<IDispatch>>& before) noexcept {
  FirstFailure failure;
  for (const CComPtr<IDispatch>& item : before) {
    if (!Holds(item)) failure.Note(Unsubscribe(item));
  }
  return failure.Result();
}

HRESULT VyxSystem::LetGoOfAll() noexcept {
  FirstFailure failure;
  const LONG count = Count();
  for (LONG index = 1; index <= count; ++index) failure.Note(Unsubscribe(ItemAt(index)));
  ClearItems();
  return failure.Result();
}

HRESULT VyxSystem::RemoveAll() { return LetGoOfAll(); }

HRESULT VyxSystem::RemoveByIndex(LONG index) {
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    const auto before = Items();
    RETURN_IF_FAILED(Collection::RemoveByIndex(index));
    return LetGoOfRemoved(before);
  });
}

HRESULT VyxSystem::RemoveByName(BSTR name) {
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    const auto before = Items();
    const HRESULT hr = Collection::RemoveByName(name);
    const HRESULT unsubscribed = LetGoOfRemoved(before);
    return FAILED(hr) ? hr : unsubscribed;
  });
}

HRESULT VyxSystem::Close() {
  const HRESULT unsubscribed = LetGoOfAll();
  {
    const std::lock_guard lock(ObjectLock());
    remoteDevices_.Release();
  }
  // Left nameless, but still able to add acquisitions.
  const HRESULT named = SetName(u"");
  return FAILED(unsubscribed) ? unsubscribed : named;
}

// Nobody is left to hear of a failure here.
void VyxSystem::FinalRelease() noexcept {
  LetGoOfAll();
  remoteDevices_.Release();
}

// ---- settings ----

HRESULT VyxSystem::get_Version(BSTR* version) {
  if (!version) return VYX_E_NULL_POINTER;
  *version = com::AllocBstr(ModuleVersion());
  return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT VyxSystem::get_HighSecurityEnabled(VARIANT_BOOL* enabled) {
  return Deliver(enabled, highSecurity_.load());
}

HRESULT VyxSystem::put_HighSecurityEnabled(VARIANT_BOOL enabled) {
  highSecurity_ = enabled ? 1 : 0;
  return S_OK;
}

HRESULT VyxSystem::get_RemoteDevices(IRemoteDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  CComPtr<IRemoteDevices> remote;
  RETURN_IF_FAILED(RemoteDeviceCollection(remote));
  *devices = remote.Detach();
  return S_OK;
}

HRESULT VyxSystem::MyInstalledDevices(IAcq* parent, IUnknown* server, IInstalledDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  CComPtr<IUnknown> acquisition;
  if (parent) RETURN_IF_FAILED(parent->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&acquisition)));
  // Init enumerates this computer's devices; its failure is the answer.
  CComPtr<IInstalledDevices> made;
  RETURN_IF_FAILED(CreateChild<InstalledDevices>(acquisition, &made));
  if (auto* list = dynamic_cast<InstalledDevices*>(made.Get())) list->KeepServer(server);
  *devices = made.Detach();
  return S_OK;
}

}  // namespace quendo
