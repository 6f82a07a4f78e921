// The scan rate the devices agree on and the limits they allow.
#include "com/guarded.h"
#include "quendo/config.h"
#include "quendo/errors.h"
#include "scan_list/scan_list.h"
#include "scan_list/scan_place.h"

namespace quendo {

// Appends one entry per live device, so callers pass an empty vector. The first device that fails
// ends the collection, and the entries gathered so far are not to be used.
HRESULT ScanList::CollectRates(FLOAT desired, std::vector<DeviceRates>* rates) {
  RETURN_IF_FAILED(CheckNotArmed());
  RebuildDeviceTable();  // an item that reaches no device is simply not asked
  for (const LiveDevice& live : LiveDevices()) {
    DeviceRates r{};
    RETURN_IF_FAILED(live.device->FetchRates(desired, &r.actual, &r.minimum, &r.maximum));
    rates->push_back(r);
  }
  return S_OK;
}

// Runs in ArmDevices before the subscriptions, because CollectRates rebuilds the table in which
// Subscribe then stores its cookies.
HRESULT ScanList::AgreeOnRunRate() {
  CComPtr<_IIntConfig> config = ParentOf(GetUnknown()).As<_IIntConfig>();
  if (!config) return E_NOINTERFACE;
  FLOAT desired = 0.0f;
  RETURN_IF_FAILED(config->get_StoredScanRate(&desired));
  std::vector<DeviceRates> rates;
  RETURN_IF_FAILED(CollectRates(desired, &rates));
  const FLOAT agreed = AgreedScanRate(desired, rates);
  const std::lock_guard lock(ObjectLock());
  runRate_ = agreed;
  return S_OK;
}

// Asks again once the devices of a real run are armed and replaces the rate agreed before. It
// walks the live devices directly, since CollectRates is for an unarmed list and would rebuild the
// table that now holds the cookies. A simulated run keeps the first rate.
HRESULT ScanList::SettleRunRate() {
  CComPtr<_IIntConfig> config = ParentOf(GetUnknown()).As<_IIntConfig>();
  if (!config) return E_NOINTERFACE;
  FLOAT desired = 0.0f;
  RETURN_IF_FAILED(config->get_StoredScanRate(&desired));
  std::vector<DeviceRates> rates;
  for (const LiveDevice& live : LiveDevices()) {
    DeviceRates r{};
    RETURN_IF_FAILED(live.device->FetchRates(desired, &r.actual, &r.minimum, &r.maximum));
    rates.push_back(r);
  }
  const FLOAT agreed = AgreedScanRate(desired, rates);
  const std::lock_guard lock(ObjectLock());
  runRate_ = agreed;
  return S_OK;
}

// Answers which rate the devices would agree on and stores nothing. If they cannot be asked,
// actual still holds the desired rate.
HRESULT ScanList::SetScanRate(FLOAT desired, FLOAT* actual) {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] {
    if (!actual) return VYX_E_NULL_POINTER;
    *actual = desired;
    // During a run the devices are not asked again: they run at the rate
    // agreed when they were armed, whatever rate is asked about.
    if (IsArmed()) {
      const std::lock_guard lock(ObjectLock());
      // With no agreed rate yet, control falls through to CollectRates and its CheckNotArmed.
      if (runRate_) {
        *actual = *runRate_;
        return S_OK;
      }
    }
    std::vector<DeviceRates> rates;
    RETURN_IF_FAILED(CollectRates(desired, &rates));
    *actual = AgreedScanRate(desired, rates);
    return S_OK;
  });
}

// Goes through CollectRates, so it is subject to the same armed check, and rate is left untouched
// on failure.
HRESULT ScanList::FetchMaxScanRate(FLOAT* rate) {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] {
    if (!rate) return VYX_E_NULL_POINTER;
    std::vector<DeviceRates> rates;
    RETURN_IF_FAILED(CollectRates(100.0f, &rates));
    *rate = MaxScanRateOf(rates);
    return S_OK;
  });
}

HRESULT ScanList::FetchMinScanRate(FLOAT* rate) {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] {
    if (!rate) return VYX_E_NULL_POINTER;
    std::vector<DeviceRates> rates;
    RETURN_IF_FAILED(CollectRates(100.0f, &rates));
    *rate = MinScanRateOf(rates);
    return S_OK;
  });
}

}  // namespace quendo
