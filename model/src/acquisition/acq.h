// Acq: one acquisition. It holds little state of its own: the run goes to
// the scan list of its configuration, and the scan list's state events come
// back to the acquisition's clients as _IAcqEvents (acq_state_relay.h).
//
// Children are built in a fixed order (BuildSteps in acq.cpp); the data
// store comes right after the configuration, whose scan list it listens to.
#pragma once

#include <atomic>
#include <memory>

#include "acquisition/acq_state_relay.h"
#include "base/vyx_base.h"
#include "com/event_source.h"
#include "conditions/condition_collections.h"
#include "devices/devices_collection.h"
#include "devices/installed_devices.h"
#include "devices/supported_catalogue.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"

namespace quendo {

class Acq final : public VyxBase<IAcq, IQvnPersist, _IIntAcq, _IIntConditionHost, _IIntScannableLookup,
                                 com::ConnectionPointContainer> {
 public:
  Acq();

  const CLSID& ClassId() const noexcept override { return CLSID_Acq; }

  // _IIntBase: names the acquisition after the system's count, builds its
  // children, selects the default start and stop and listens to the scan list.
  HRESULT Init() override;
  // Stops listening to the scan list; always S_OK.
  HRESULT UnInit() override;

  // IAcq
  HRESULT Arm() override;
  HRESULT Disarm() override;
  HRESULT Abort() override;
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT get_Active(BOOL* active) override;
  HRESULT get_AcquiredScans(DOUBLE* scans) override;
  HRESULT get_AcqState(AcqState* state) override;
  HRESULT get_CompletionStatus(AcqCompletionStatus* status) override;
  HRESULT get_Index(LONG* index) override;
  HRESULT get_InstalledDevices(VARIANT computerName, IInstalledDevices** devices) override;
  HRESULT get_Devices(IDevices** devices) override;
  HRESULT get_Config(IConfig** config) override;
  HRESULT get_Stops(IStops** stops) override;
  HRESULT get_Starts(IStarts** starts) override;
  HRESULT get_DataStore(IDataStore** store) override;
  HRESULT get_SupportedDevices(ISupportedDevices** devices) override;
  HRESULT Test() override;

  // IQvnPersist (acq_persist.cpp)
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  // _IIntAcq
  HRESULT Unsubscribe() override;

  // _IIntConditionHost: the configuration's selection and the scan list.
  HRESULT get_SelectedStart(IStart** start) override;
  HRESULT put_SelectedStart(IStart* start) override;
  HRESULT get_SelectedStop(IStop** stop) override;
  HRESULT put_SelectedStop(IStop* stop) override;
  HRESULT IsInScanList(IUnknown* channel, VARIANT_BOOL* found) override;
  HRESULT FetchFirstScanned(IUnknown** channel) override;

  // _IIntScannableLookup: the acquisition has no devices yet, so no channel
  // is found (VYX_E_NAME_NOT_FOUND).
  HRESULT FindScannable(ObjectType type, LONG deviceIndex, LONG expansionIndex, LONG channelIndex,
                        IScannable** channel) override;

  // ---- for the relay ----

  // Fires _IAcqEvents `id` with `value` to every client sink.
  void FireAcqEvent(DISPID id, const VARIANT& value) noexcept;

 protected:
  void FinalRelease() noexcept override;

 private:
  // The children, in build order.
  HRESULT BuildConfig();
  HRESULT BuildDataStore();
  HRESULT BuildInstalledDevices();
  HRESULT BuildSupportedDevices();
  HRESULT BuildDevices();
  HRESULT BuildStops();
  HRESULT BuildStarts();
  HRESULT Subscribe();
  // Ends the runs its devices still hold (final release).
  void EndDeviceRuns() noexcept;

  HRESULT FetchScanList(_IIntScanList** scanList);
  // Runs `call` (taking the scan list) inside the exported-method guard.
  template <class F>
  HRESULT OnScanList(F&& call);
  HRESULT FetchPublicScanList(IScanList** scanList);
  // Arm's own work; `refused` tells whether the acquisition was not idle.
  HRESULT TryArm(bool& refused);

  static constexpr DWORD kNoCookie = 0xfefefefe;

  com::ConnectionPoint& events_;
  std::shared_ptr<AcqStateRelay> relay_;
  std::atomic<DWORD> cookie_{kNoCookie};
  // Set once by Init, released by FinalRelease.
  CComPtr<IConfig> config_;
  CComPtr<InstalledDevices> installedDevices_;
  CComPtr<SupportedDevices> supportedDevices_;
  CComPtr<Devices> devices_;
  CComPtr<IDataStore> dataStore_;
  CComPtr<Stops> stops_;
  CComPtr<Starts> starts_;
};

}  // namespace quendo
