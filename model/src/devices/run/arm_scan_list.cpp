// The device's hardware scan list: each listed expansion in turn appends the
// entries of its channels; with `load` the list goes to the library.
#include "channels/device_expansion_ops.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "errors/report.h"

namespace quendo {

// Gathers the expansions' entries into three parallel arrays, passes them to the library when
// loading, and stores their count in samplesPerScan_, which later sizes the transfer buffer.
// CountScanEntries takes the same path without loading, to refresh that count outside a run.
HRESULT Device::LoadScanList(bool load, bool run) {
  std::vector<DWORD> channels;
  std::vector<DWORD> gains;
  std::vector<DWORD> flags;
  HRESULT hr = S_OK;
  for (IExpansion* expansion : expansions_) {
    CComPtr<_IIntExpansionScans> scans;
    hr = expansion->QueryInterface(_IIntExpansionScans::iid, reinterpret_cast<void**>(&scans));
    if (SUCCEEDED(hr)) hr = scans->BuildScanArrays(load ? handle_ : VYX_INVALID_HANDLE, run, channels, gains, flags);
    if (FAILED(hr)) break;
  }
  // The library call gets one length for all three arrays: with 8 channels but 7 gains it would
  // read past the end of gains.
  if (SUCCEEDED(hr) && (gains.size() != channels.size() || flags.size() != channels.size())) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr) && load) {
    const LONG e = Hardware().vyxSetScanList(handle_, channels.data(), gains.data(), flags.data(),
                                             static_cast<DWORD>(channels.size()));
    if (e != VYX_ERROR_NONE) {
      hr = ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid,
                                "Error setting up scan list during arm.  VqxError: %u.", static_cast<unsigned>(e));
    }
  }
  const std::lock_guard lock(ObjectLock());
  // Reached after a failure too, so the count is then whatever the arrays held when the loop
  // stopped.
  samplesPerScan_ = static_cast<LONG>(channels.size());
  return hr;
}

}  // namespace quendo

namespace quendo {

HRESULT Device::CountScanEntries() {
  {
    // The inner block ends the lock before LoadScanList, which takes it again itself.
    const std::lock_guard lock(ObjectLock());
    // During a run the count must keep matching the armed list, so nothing is recounted.
    if (run_.HoldsHandle() || run_.ThreadHeld() || run_.ThreadActive()) return S_OK;
  }
  return LoadScanList(false, false);
}

}  // namespace quendo
