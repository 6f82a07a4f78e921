#include "conditions/acquisition_conditions.h"

#include <array>

namespace quendo {

HRESULT AddAcquisitionStops(Stops& stops) {
  RETURN_IF_FAILED(stops.Add(sptManual, nullptr));
  CComPtr<IStop> scanCount;
  RETURN_IF_FAILED(stops.Add(sptScanCount, &scanCount));
  CComPtr<IStopScans> scans;
  RETURN_IF_FAILED(scanCount.QueryInterface(&scans));
  RETURN_IF_FAILED(scans->put_ScanCount(100));
  return scanCount->UseAsAcqStop();
}

HRESULT AddAcquisitionStarts(Starts& starts) {
  CComPtr<IStart> immediate;
  RETURN_IF_FAILED(starts.Add(sttImmediate, &immediate));
  RETURN_IF_FAILED(immediate->UseAsAcqStart());
  constexpr std::array kOthers{sttManual, sttTTLRising, sttTTLFalling, sttTTLHigh, sttTTLLow, sttMultipleChannel};
  for (const StartType kind : kOthers) RETURN_IF_FAILED(starts.Add(kind, nullptr));
  return S_OK;
}

}  // namespace quendo
