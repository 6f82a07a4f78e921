// VyxSystem: the system object, a collection of acquisitions. Whatever way
// an acquisition leaves it (Close, a removal, the system's final release),
// the acquisition stops listening to its scan list first.
#pragma once

#include <atomic>
#include <vector>

#include "base/collection.h"
#include "quendo/devices.h"
#include "quendo/system.h"

namespace quendo {

class Acq;

class VyxSystem final : public Collection<IVyxSystem, _IIntSystem> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_VyxSystem; }
  // Names the system after the computer.
  HRESULT FinalConstruct() override;

  // IVyxBase, IVyxColl, _IIntBase: the system has no parent.
  HRESULT get_Parent(IVyxBase** parent) override;

  // IVyxCollFull: the collection base's removals, letting go of what they remove.
  HRESULT RemoveAll() override;
  HRESULT RemoveByIndex(LONG index) override;
  HRESULT RemoveByName(BSTR name) override;

  // IVyxSystem
  HRESULT Add(IAcq** acq) override;
  HRESULT Close() override;
  HRESULT get_Version(BSTR* version) override;
  HRESULT get_HighSecurityEnabled(VARIANT_BOOL* enabled) override;
  HRESULT put_HighSecurityEnabled(VARIANT_BOOL enabled) override;
  // system_files.cpp
  HRESULT LoadAcq(BSTR fileName, IAcq** acq) override;
  HRESULT SaveAcq(LONG index, BSTR fileName) override;

  // _IIntSystem, what other computers' models ask of this one. The
  // remote-device collection is made with the system, let go by Close, and
  // made anew when it is asked for after that.
  HRESULT get_RemoteDevices(IRemoteDevices** devices) override;
  // A new list of this computer's installed devices for `parent`, keeping
  // `server` alive as long as it lives.
  HRESULT MyInstalledDevices(IAcq* parent, IUnknown* server, IInstalledDevices** devices) override;

  // ---- for the model's own code ----

  // Appends `item` (a model object whose parent is already this system) and
  // runs its Init, which names it after the new count. When Init fails the
  // item is taken out again and unsubscribed, and Init's error comes back.
  HRESULT AppendAndInit(IUnknown* item);

 protected:
  void FinalRelease() noexcept override;

 private:
  // Appends a new acquisition and builds it; on failure nothing is left.
  HRESULT AddAcquisition(CComPtr<IAcq>& acq);
  // Takes `item` out again, unsubscribed, keeping the thread's error object.
  void Discard(IUnknown* item) noexcept;
  // Unsubscribes the acquisitions of `before` that are no longer items.
  // Every one is unsubscribed; the first failure comes back, reported.
  HRESULT LetGoOfRemoved(const std::vector<CComPtr<IDispatch>>& before) noexcept;
  // Unsubscribes every acquisition and empties the collection, the same way.
  HRESULT LetGoOfAll() noexcept;
  // Whether `item` is one of the acquisitions now.
  bool Holds(IDispatch* item) const noexcept;

  // The remote-device collection, made when absent; under ObjectLock.
  HRESULT RemoteDeviceCollection(CComPtr<IRemoteDevices>& devices);

  std::atomic<VARIANT_BOOL> highSecurity_{0};
  CComPtr<IRemoteDevices> remoteDevices_;
};

}  // namespace quendo
