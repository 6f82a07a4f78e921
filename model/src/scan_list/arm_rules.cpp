#include "scan_list/arm_rules.h"

#include "com/com_ptr.h"
#include "errors/kind_predicates.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace quendo {

HRESULT CheckPreStartRules(IConfig* config, const CLSID& source, const IID& iid) noexcept {
  if (!config) return VYX_E_NULL_POINTER;
  LONG preStart = 0;
  RETURN_IF_FAILED(config->get_PreStartScanCount(&preStart));
  if (preStart <= 0) return S_OK;
  CComPtr<IStop> stop;
  RETURN_IF_FAILED(config->get_SelectedStop(&stop));
  StopType stopType = sptScanCount;
  if (!stop) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(stop->get_StopType(&stopType));
  if (stopType != sptScanCount) {
    return ReportModelError(
        VYX_E_INVALID_STOP, source, iid,
        "Invalid stop condition.  When collecting pre-start scans, the only valid stop condition is ScanCount.");
  }
  CComPtr<IStart> start;
  RETURN_IF_FAILED(config->get_SelectedStart(&start));
  StartType startType = sttImmediate;
  if (!start) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(start->get_StartType(&startType));
  if (startType == sttImmediate) {
    return ReportModelError(
        VYX_E_INVALID_START, source, iid,
        "Invalid start condition.  When collecting pre-start scans, Immediate is not a valid start condition.");
  }
  if (IsHardwareStartType(startType)) {
    return ReportModelError(VYX_E_INVALID_START, source, iid,
                            "Invalid start condition.  When collecting pre-start scans, hardware starts may not be "
                            "used.  Use a software start condition.");
  }
  return S_OK;
}

}  // namespace quendo
