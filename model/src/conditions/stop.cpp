#include "conditions/stop.h"

#include "base/deliver.h"
#include "errors/report.h"

namespace quendo {

HRESULT Stop::get_StopType(StopType* type) {
  return Deliver(type, static_cast<StopType>(Core().Kind()));
}

HRESULT Stop::put_StopType(StopType type) {
  if (type == Core().Kind()) return S_OK;
  return ReportModelError(VYX_E_INVALID_VALUE, ClassId(), _IIntStop::iid);
}

HRESULT Stop::UseAsAcqStop() {
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(Core().FindHost(&host));
  CComPtr<IStop> self;
  RETURN_IF_FAILED(QueryInterface(IStop::iid, reinterpret_cast<void**>(&self)));
  return host->put_SelectedStop(self);
}

HRESULT Stop::IsSelectedStop(VARIANT_BOOL* selected) {
  if (!selected) return VYX_E_NULL_POINTER;
  *selected = 0;
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(Core().FindHost(&host));
  CComPtr<IStop> current;
  RETURN_IF_FAILED(host->get_SelectedStop(&current));
  if (Core().IsSelf(current)) *selected = 1;
  return S_OK;
}

HRESULT Stop::get_ScanCount(LONG* scans) { return Core().GetInteger(ConditionProperty::ScanCount, scans); }

HRESULT Stop::put_ScanCount(LONG scans) { return Core().SetInteger(ConditionProperty::ScanCount, scans); }

LONG Stop::FetchScanCount() const noexcept {
  LONG scans = -1;
  return SUCCEEDED(Core().GetInteger(ConditionProperty::ScanCount, &scans)) ? scans : -1;
}

}  // namespace quendo
