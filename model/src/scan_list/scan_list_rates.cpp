// The scan rate the devices agree on and the limits they allow.
#include "com/guarded.h"
#include "quendo/errors.h"
#include "scan_list/scan_list.h"

namespace quendo {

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

HRESULT ScanList::SetScanRate(FLOAT desired, FLOAT* actual) {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] {
    if (!actual) return VYX_E_NULL_POINTER;
    *actual = desired;
    std::vector<DeviceRates> rates;
    RETURN_IF_FAILED(CollectRates(desired, &rates));
    *actual = AgreedScanRate(desired, rates);
    return S_OK;
  });
}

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
