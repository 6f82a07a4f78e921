#include "config/config.h"

#include "base/create.h"
#include "com/guarded.h"
#include "config/scan_rate_text.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

HRESULT Fail(HRESULT code, std::string_view text) { return ReportModelError(code, CLSID_Config, IConfig::iid, text); }
HRESULT Fail(HRESULT code) { return ReportModelError(code, CLSID_Config, IConfig::iid); }

template <class F>
HRESULT Guard(F&& body) noexcept {
  return com::Guarded(CLSID_Config, IConfig::iid, std::forward<F>(body));
}

constexpr FLOAT kHighestScanRate = 1e9f;

// The ObjectType a start or stop must have, and the text for another object.
struct ConditionCheck {
  ObjectType type;
  const char* notOne;
};
constexpr ConditionCheck kStartCheck{otStart, "The specified object is not a start condition"};
constexpr ConditionCheck kStopCheck{otStop, "The object specified is not a stop condition."};

// `object` as condition interface I, when it is a condition of the checked kind.
template <class I>
HRESULT AsCondition(IUnknown* object, const ConditionCheck& check, CComPtr<I>& condition) {
  if (!object) return Fail(VYX_E_NULL_POINTER);
  CComPtr<IVyxBase> base;
  RETURN_IF_FAILED(object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)));
  ObjectType type = otUnknown;
  const HRESULT read = base->get_ObjectType(&type);
  if (read == E_NOINTERFACE || (SUCCEEDED(read) && type != check.type)) return Fail(VYX_E_INVALID_VALUE, check.notOne);
  RETURN_IF_FAILED(read);
  if (FAILED(object->QueryInterface(I::iid, reinterpret_cast<void**>(&condition)))) {
    return Fail(VYX_E_INVALID_VALUE, check.notOne);
  }
  return S_OK;
}

bool SameObject(IUnknown* a, IUnknown* b) { return CComPtr<IUnknown>(a).IsEqualObject(b); }

}  // namespace

HRESULT Config::Init() {
  return com::Guarded(CLSID_Config, _IIntBase::iid, [&] {
    SetObjectType(otConfig);
    RETURN_IF_FAILED(SetName(u"Acq. Configuration"));
    CComPtr<ScanList> list;
    const HRESULT made = CreateChild<ScanList>(GetUnknown(), &list);
    const std::lock_guard lock(ObjectLock());
    scanList_ = std::move(list);
    return made;
  });
}

void Config::FinalRelease() noexcept {
  CComPtr<IStop> stop;
  CComPtr<IStart> start;
  CComPtr<ScanList> list;
  {
    const std::lock_guard lock(ObjectLock());
    stop.Swap(selectedStop_);
    start.Swap(selectedStart_);
    list.Swap(scanList_);
  }
  // Released in this order, outside the lock.
  stop.Release();
  start.Release();
  list.Release();
}

HRESULT Config::IntScanList(_IIntScanList** list) {
  const std::lock_guard lock(ObjectLock());
  if (!scanList_) return Fail(VYX_E_NULL_POINTER);
  return scanList_->QueryInterface(_IIntScanList::iid, reinterpret_cast<void**>(list));
}

// ---- scan list and conditions ----

HRESULT Config::get_ScanList(IScanList** scanList) {
  if (!scanList) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *scanList = nullptr;
  if (!scanList_) return Fail(VYX_E_NULL_POINTER);
  return scanList_->QueryInterface(IScanList::iid, reinterpret_cast<void**>(scanList));
}

HRESULT Config::get_SelectedStart(IStart** start) {
  if (!start) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  return selectedStart_.CopyTo(start);
}

HRESULT Config::get_SelectedStop(IStop** stop) {
  if (!stop) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  return selectedStop_.CopyTo(stop);
}

HRESULT Config::put_SelectedStart(IStart* start) {
  return Guard([&] {
    CComPtr<IStart> current;
    get_SelectedStart(&current);
    if (start && SameObject(start, current)) return S_OK;
    CComPtr<IStart> checked;
    RETURN_IF_FAILED(AsCondition<IStart>(start, kStartCheck, checked));
    const std::lock_guard lock(ObjectLock());
    selectedStart_.Swap(checked);
    return S_OK;
  });
}

HRESULT Config::put_SelectedStop(IStop* stop) {
  return Guard([&] {
    CComPtr<IStop> current;
    get_SelectedStop(&current);
    if (stop && SameObject(stop, current)) return S_OK;
    CComPtr<IStop> checked;
    RETURN_IF_FAILED(AsCondition<IStop>(stop, kStopCheck, checked));
    LONG preStart = 0;
    get_PreStartScanCount(&preStart);
    if (preStart > 0) {
      StopType type = sptManual;
      RETURN_IF_FAILED(checked->get_StopType(&type));
      if (type != sptScanCount) {
        return Fail(VYX_E_INVALID_STOP, "If PreStartScanCount > 0, the acquisiiton must stop on ScanCount.");
      }
    }
    const std::lock_guard lock(ObjectLock());
    selectedStop_.Swap(checked);
    return S_OK;
  });
}

// ---- scan rate ----

HRESULT Config::get_ScanRate(FLOAT* rate) {
  return Guard([&] {
    if (!rate) return VYX_E_NULL_POINTER;
    FLOAT stored = 0.0f;
    get_StoredScanRate(&stored);
    CComPtr<_IIntScanList> list;
    RETURN_IF_FAILED(IntScanList(&list));
    // What the devices would run at; the desired rate stays as it was stored.
    FLOAT actual = stored;
    RETURN_IF_FAILED(list->SetScanRate(stored, &actual));
    *rate = actual;
    return S_OK;
  });
}

HRESULT Config::put_ScanRate(FLOAT rate) {
  return Guard([&] {
    if (!(rate > 0.0f) || rate > kHighestScanRate) return Fail(VYX_E_RATE_OUT_OF_RANGE);
    FLOAT maximum = 0.0f;
    FLOAT minimum = 0.0f;
    RETURN_IF_FAILED(get_MaxScanRate(&maximum));
    RETURN_IF_FAILED(get_MinScanRate(&minimum));
    // The limits are met give or take 1 Hz, and the rate is stored as given.
    const double x = rate;
    if (x < static_cast<double>(minimum) - 1.0 || x > static_cast<double>(maximum) + 1.0) {
      return ReportRateOutsideLimits(minimum, maximum);
    }
    const std::lock_guard lock(ObjectLock());
    scanRate_ = rate;
    return S_OK;
  });
}

HRESULT Config::get_MaxScanRate(FLOAT* rate) {
  return Guard([&] {
    if (!rate) return VYX_E_NULL_POINTER;
    CComPtr<_IIntScanList> list;
    RETURN_IF_FAILED(IntScanList(&list));
    return list->FetchMaxScanRate(rate);
  });
}

HRESULT Config::get_MinScanRate(FLOAT* rate) {
  return Guard([&] {
    if (!rate) return VYX_E_NULL_POINTER;
    CComPtr<_IIntScanList> list;
    RETURN_IF_FAILED(IntScanList(&list));
    return list->FetchMinScanRate(rate);
  });
}

HRESULT Config::get_StoredScanRate(FLOAT* rate) {
  if (!rate) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *rate = scanRate_;
  return S_OK;
}

// ---- scan counts ----

HRESULT Config::get_PreStartScanCount(LONG* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *scans = preStartScanCount_;
  return S_OK;
}

HRESULT Config::put_PreStartScanCount(LONG scans) {
  return Guard([&] {
    LONG stored = 0;
    get_PreStartScanCount(&stored);
    if (scans == stored) return S_OK;
    if (scans < 0) return Fail(VYX_E_NEGATIVE_PRESTART, "Pre-trigger scan count must be >= 0.");
    if (scans > 0) {
      CComPtr<IStop> stop;
      get_SelectedStop(&stop);
      StopType type = sptManual;
      if (stop) RETURN_IF_FAILED(stop->get_StopType(&type));
      if (type != sptScanCount) {
        return Fail(VYX_E_INVALID_STOP, "To collect pre-start scans, the current stop condition must be ScanCount.");
      }
    }
    const std::lock_guard lock(ObjectLock());
    preStartScanCount_ = scans;
    return S_OK;
  });
}

HRESULT Config::FetchScanCountStop(IStopScans** stop) {
  CComPtr<IAcq> acq;
  RETURN_IF_FAILED(GetParentAs(&acq));
  CComPtr<IStops> stops;
  RETURN_IF_FAILED(acq->get_Stops(&stops));
  if (!stops) return Fail(VYX_E_NULL_POINTER);
  CComPtr<IStop> scanCount;
  RETURN_IF_FAILED(stops->get_ItemByType(sptScanCount, &scanCount));
  return scanCount->QueryInterface(IStopScans::iid, reinterpret_cast<void**>(stop));
}

HRESULT Config::get_ScanCount(LONG* scans) {
  return Guard([&] {
    if (!scans) return VYX_E_NULL_POINTER;
    CComPtr<IStopScans> stop;
    RETURN_IF_FAILED(FetchScanCountStop(&stop));
    return stop->get_ScanCount(scans);
  });
}

HRESULT Config::put_ScanCount(LONG scans) {
  return Guard([&] {
    CComPtr<IStopScans> stop;
    RETURN_IF_FAILED(FetchScanCountStop(&stop));
    // The stop checks the count; its refusal is this object's.
    const HRESULT hr = stop->put_ScanCount(scans);
    return FAILED(hr) ? ReportAsCalled(hr, CLSID_Config, IConfig::iid) : hr;
  });
}

// ---- simulated data ----

HRESULT Config::get_SimulatedMode(VARIANT_BOOL* simulated) {
  if (!simulated) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *simulated = simulatedMode_;
  return S_OK;
}

HRESULT Config::put_SimulatedMode(VARIANT_BOOL simulated) {
  const std::lock_guard lock(ObjectLock());
  simulatedMode_ = simulated ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT Config::get_SimulatedDataType(SimulatedDataType* type) {
  if (!type) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *type = simulatedDataType_;
  return S_OK;
}

HRESULT Config::put_SimulatedDataType(SimulatedDataType type) {
  const std::lock_guard lock(ObjectLock());
  if (type == simulatedDataType_) return S_OK;
  if (type < sdtSine || type > sdtSawtooth)
    return Fail(VYX_E_INVALID_VALUE, "The specified SimulatedDataType is invalid.");
  simulatedDataType_ = type;
  return S_OK;
}

HRESULT Config::get_SimulatedDataRange(SimulatedDataRange* range) {
  if (!range) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *range = simulatedDataRange_;
  return S_OK;
}

HRESULT Config::put_SimulatedDataRange(SimulatedDataRange range) {
  const std::lock_guard lock(ObjectLock());
  if (range == simulatedDataRange_) return S_OK;
  if (range < sdrBipolar10V || range > sdrBipolar0_01V) {
    return Fail(VYX_E_INVALID_VALUE, "The specified SimulatedDataRange is invalid.");
  }
  simulatedDataRange_ = range;
  return S_OK;
}

HRESULT Config::get_SimulatedDataFreq(FLOAT* frequency) {
  if (!frequency) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *frequency = simulatedDataFreq_;
  return S_OK;
}

HRESULT Config::put_SimulatedDataFreq(FLOAT frequency) {
  const std::lock_guard lock(ObjectLock());
  if (frequency == simulatedDataFreq_) return S_OK;
  if (!(frequency > 0.0f)) {
    return Fail(VYX_E_OUT_OF_RANGE, "The specified SimulatedDataFreq is invalid.  Frequency must be > 0.");
  }
  simulatedDataFreq_ = frequency;
  return S_OK;
}

}  // namespace quendo
