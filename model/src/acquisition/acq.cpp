#include "acquisition/acq.h"

#include <new>
#include <string>
#include <vector>

#include "base/deliver.h"
#include "conditions/acquisition_conditions.h"
#include "acquisition/keep_error_info.h"
#include "base/create.h"
#include "com/guarded.h"
#include "config/config.h"
#include "data/data_store.h"
#include "devices/device.h"
#include "devices/local_computer.h"
#include "devices/remote_client/remote_gateway.h"
#include "errors/report.h"
#include "quendo/events.h"
#include "quendo/system.h"

namespace quendo {

namespace {

using BuildStep = HRESULT (Acq::*)();

HRESULT ReportAcqError(HRESULT code, std::string_view text) {
  return ReportModelError(code, CLSID_Acq, IAcq::iid, text);
}

template <class I, class Child>
HRESULT AnswerChild(const CComPtr<Child>& child, I** out) {
  if (!out) return VYX_E_NULL_POINTER;
  *out = nullptr;
  if (!child) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return child->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

}  // namespace

Acq::Acq()
    : events_(AddConnectionPoint(DIID__IAcqEvents, com::SourceLock(ObjectLock()))),
      relay_(std::make_shared<AcqStateRelay>(this)) {}

// ---- building ----

HRESULT Acq::Init() {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    SetObjectType(otAcq);
    LONG count = 0;
    const CComPtr<IVyxSystem> system = ParentAs<IVyxSystem>();
    const HRESULT counted = system ? system->get_Count(&count) : VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(SetName(u"Acquisition" + com::Utf8ToUtf16(std::to_string(count))));
    RETURN_IF_FAILED(counted);
    SetId(count);

    // The children in the order they are built: the data store listens to
    // the configuration's scan list.
    static constexpr BuildStep kBuildSteps[] = {&Acq::BuildConfig,  &Acq::BuildDataStore, &Acq::BuildInstalledDevices,
                                                &Acq::BuildSupportedDevices, &Acq::BuildDevices,
                                                &Acq::BuildStops,   &Acq::BuildStarts};
    for (const BuildStep step : kBuildSteps) RETURN_IF_FAILED((this->*step)());
    return Subscribe();
  });
}

HRESULT Acq::BuildConfig() { return CreateChild<Config>(GetUnknown(), &config_); }

HRESULT Acq::BuildDataStore() { return CreateDataStore(GetUnknown(), &dataStore_); }

// The devices of this computer, read once, now.
HRESULT Acq::BuildInstalledDevices() { return CreateChild<InstalledDevices>(GetUnknown(), &installedDevices_); }

HRESULT Acq::BuildSupportedDevices() {
  return CreateChild<SupportedDevices>(GetUnknown(), &supportedDevices_, LONG{dtUnknown});
}

HRESULT Acq::BuildDevices() { return CreateChild<Devices>(GetUnknown(), &devices_); }

HRESULT Acq::BuildStops() {
  RETURN_IF_FAILED(CreateChild<Stops>(GetUnknown(), &stops_));
  return AddAcquisitionStops(*stops_);
}

HRESULT Acq::BuildStarts() {
  RETURN_IF_FAILED(CreateChild<Starts>(GetUnknown(), &starts_));
  return AddAcquisitionStarts(*starts_);
}

HRESULT Acq::Subscribe() {
  CComPtr<IScanList> scanList;
  RETURN_IF_FAILED(FetchPublicScanList(&scanList));
  CComPtr<IConnectionPointContainer> container;
  RETURN_IF_FAILED(scanList.QueryInterface(&container));
  CComPtr<IConnectionPoint> point;
  RETURN_IF_FAILED(container->FindConnectionPoint(DIID__IScanListStateEvents, &point));
  DWORD cookie = 0;
  RETURN_IF_FAILED(point->Advise(AcqStateRelay::MakeSink(relay_), &cookie));
  cookie_ = cookie;
  return S_OK;
}

HRESULT Acq::Unsubscribe() {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    if (!config_) return S_OK;
    // A second call finds nothing left to remove.
    const DWORD cookie = cookie_.exchange(kNoCookie);
    if (cookie == kNoCookie) return S_OK;
    CComPtr<IScanList> scanList;
    RETURN_IF_FAILED(FetchPublicScanList(&scanList));
    CComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(scanList.QueryInterface(&container));
    CComPtr<IConnectionPoint> point;
    RETURN_IF_FAILED(container->FindConnectionPoint(DIID__IScanListStateEvents, &point));
    return point->Unadvise(cookie);
  });
}

HRESULT Acq::UnInit() {
  Unsubscribe();
  return S_OK;
}

void Acq::FinalRelease() noexcept {
  relay_->Cut();
  {
    const KeepErrorInfo keep;
    Unsubscribe();
  }
  // The data store stops listening to the scan list before either goes.
  if (CComPtr<_IIntDataStore> store; dataStore_ && SUCCEEDED(dataStore_.QueryInterface(&store))) {
    const KeepErrorInfo keep;
    store->Unsubscribe();
  }
  EndDeviceRuns();
  dataStore_.Release();
  config_.Release();
  installedDevices_.Release();
  devices_.Release();
  stops_.Release();
  starts_.Release();
  supportedDevices_.Release();
}

// A transfer thread holds its device until the run ends, which a manual
// stop never does by itself: the runs end here, while the children the
// threads reach still live, so the devices go with the acquisition.
void Acq::EndDeviceRuns() noexcept {
  if (!devices_) return;
  const KeepErrorInfo keep;
  std::vector<CComPtr<IDispatch>> items;
  try {
    items = devices_->Items();
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const CComPtr<IDispatch>& item : items) {
    if (auto* device = dynamic_cast<Device*>(item.Get())) device->EndRunOnRelease();
  }
}

void Acq::FireAcqEvent(DISPID id, const VARIANT& value) noexcept { events_.Fire(id, {value}); }

// ---- the run ----

HRESULT Acq::FetchPublicScanList(IScanList** scanList) {
  if (!config_) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return config_->get_ScanList(scanList);
}

HRESULT Acq::FetchScanList(_IIntScanList** scanList) {
  *scanList = nullptr;
  CComPtr<IScanList> list;
  RETURN_IF_FAILED(FetchPublicScanList(&list));
  return list->QueryInterface(_IIntScanList::iid, reinterpret_cast<void**>(scanList));
}

template <class F>
HRESULT Acq::OnScanList(F&& call) {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    CComPtr<_IIntScanList> scanList;
    RETURN_IF_FAILED(FetchScanList(&scanList));
    return call(scanList.Get());
  });
}

HRESULT Acq::TryArm(bool& refused) {
  AcqState state = asIdle;
  RETURN_IF_FAILED(get_AcqState(&state));
  switch (state) {
    case asAcquiringData:
    case asTransferring:
      refused = true;
      return ReportAcqError(VYX_E_ALREADY_ARMED, "This acquisition has already been armed and started.");
    case asPreStartActive:
    case asWaitingForStart:
      refused = true;
      return ReportModelError(VYX_E_ALREADY_ARMED, CLSID_Acq, IAcq::iid);
    case asIdle:
      break;
  }
  VARIANT_BOOL simulated = VARIANT_FALSE;
  RETURN_IF_FAILED(config_->get_SimulatedMode(&simulated));
  CComPtr<_IIntScanList> scanList;
  RETURN_IF_FAILED(FetchScanList(&scanList));
  return scanList->ArmDevices(simulated);
}

HRESULT Acq::Arm() {
  bool refused = false;
  HRESULT hr = S_OK;
  try {
    hr = config_ ? TryArm(refused) : ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = ReportAcqError(E_FAIL, "An error was thrown in Acq");
  }
  // A refusal leaves the run that is going on alone; any other failure
  // disarms what was armed before it.
  if (hr != S_OK && !refused) {
    const KeepErrorInfo keep;
    Disarm();
  }
  return hr;
}

HRESULT Acq::Start() {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    CComPtr<IStart> start;
    RETURN_IF_FAILED(get_SelectedStart(&start));
    StartType type = sttImmediate;
    if (start) RETURN_IF_FAILED(start->get_StartType(&type));
    if (!start || type != sttManual) {
      return ReportAcqError(VYX_E_PRECONDITION,
                            "SelectedStart is not Manual.  You may not manually start this acquisition.");
    }
    AcqState state = asIdle;
    RETURN_IF_FAILED(get_AcqState(&state));
    CComPtr<_IIntScanList> scanList;
    RETURN_IF_FAILED(FetchScanList(&scanList));
    return scanList->TriggerDevices();
  });
}

HRESULT Acq::Stop() {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    CComPtr<IStop> stop;
    RETURN_IF_FAILED(get_SelectedStop(&stop));
    StopType type = sptScanCount;
    if (stop) RETURN_IF_FAILED(stop->get_StopType(&type));
    if (!stop || type != sptManual) {
      return ReportAcqError(VYX_E_PRECONDITION,
                            "SelectedStop is not Manual.  Change SelectedStop or call the Disarm method.");
    }
    CComPtr<_IIntScanList> scanList;
    RETURN_IF_FAILED(FetchScanList(&scanList));
    return scanList->StopDevices();
  });
}

HRESULT Acq::Disarm() {
  return OnScanList([&](_IIntScanList* scanList) { return scanList->DisarmDevices(); });
}

HRESULT Acq::Abort() {
  return OnScanList([&](_IIntScanList* scanList) { return scanList->Abort(); });
}

// ---- state, through the scan list ----

HRESULT Acq::get_Active(BOOL* active) {
  if (!active) return VYX_E_NULL_POINTER;
  *active = FALSE;
  return OnScanList([&](_IIntScanList* scanList) {
    VARIANT_BOOL listActive = VARIANT_FALSE;
    const HRESULT hr = scanList->get_Active(&listActive);
    *active = listActive ? TRUE : FALSE;
    return hr;
  });
}

HRESULT Acq::get_AcquiredScans(DOUBLE* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  *scans = 0;
  return OnScanList([&](_IIntScanList* scanList) { return scanList->get_TotalScans(scans); });
}

HRESULT Acq::get_AcqState(AcqState* state) {
  if (!state) return VYX_E_NULL_POINTER;
  return OnScanList([&](_IIntScanList* scanList) { return scanList->get_Status(state); });
}

HRESULT Acq::get_CompletionStatus(AcqCompletionStatus* status) {
  if (!status) return VYX_E_NULL_POINTER;
  return OnScanList([&](_IIntScanList* scanList) { return scanList->get_CompletionStatus(status); });
}

HRESULT Acq::get_Index(LONG* index) {
  return Deliver(index, Id());
}

// ---- children ----

// Another computer's devices: a new collection built there for this acquisition.
HRESULT Acq::get_InstalledDevices(VARIANT computerName, IInstalledDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    const BSTR computer = ComputerNameArgument(computerName);
    if (IsLocalComputer(computer)) return AnswerChild(installedDevices_, devices);
    return RemoteInstalledDevices(GetUnknown(), computer, devices);
  });
}
HRESULT Acq::get_Devices(IDevices** devices) { return AnswerChild(devices_, devices); }
HRESULT Acq::get_DataStore(IDataStore** store) { return AnswerChild(dataStore_, store); }
HRESULT Acq::get_SupportedDevices(ISupportedDevices** devices) { return AnswerChild(supportedDevices_, devices); }
HRESULT Acq::get_Config(IConfig** config) { return AnswerChild(config_, config); }
HRESULT Acq::get_Stops(IStops** stops) { return AnswerChild(stops_, stops); }
HRESULT Acq::get_Starts(IStarts** starts) { return AnswerChild(starts_, starts); }
HRESULT Acq::Test() { return E_NOTIMPL; }

// ---- what the conditions ask ----

HRESULT Acq::get_SelectedStart(IStart** start) {
  if (!start) return VYX_E_NULL_POINTER;
  *start = nullptr;
  if (!config_) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return config_->get_SelectedStart(start);
}

HRESULT Acq::put_SelectedStart(IStart* start) {
  if (!config_) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return config_->put_SelectedStart(start);
}

HRESULT Acq::get_SelectedStop(IStop** stop) {
  if (!stop) return VYX_E_NULL_POINTER;
  *stop = nullptr;
  if (!config_) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return config_->get_SelectedStop(stop);
}

HRESULT Acq::put_SelectedStop(IStop* stop) {
  if (!config_) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  return config_->put_SelectedStop(stop);
}

HRESULT Acq::IsInScanList(IUnknown* channel, VARIANT_BOOL* found) {
  if (!found) return VYX_E_NULL_POINTER;
  *found = VARIANT_FALSE;
  if (!channel) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Acq, IAcq::iid);
  CComPtr<IScannable> scannable;
  RETURN_IF_FAILED(channel->QueryInterface(IScannable::iid, reinterpret_cast<void**>(&scannable)));
  CComPtr<IScanList> scanList;
  RETURN_IF_FAILED(FetchPublicScanList(&scanList));
  return scanList->IsInScanList(scannable, found);
}

HRESULT Acq::FetchFirstScanned(IUnknown** channel) {
  if (!channel) return VYX_E_NULL_POINTER;
  *channel = nullptr;
  CComPtr<IScanList> scanList;
  RETURN_IF_FAILED(FetchPublicScanList(&scanList));
  CComPtr<IScannable> first;
  RETURN_IF_FAILED(scanList->get_Item(1, &first));
  return first->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(channel));
}

}  // namespace quendo
