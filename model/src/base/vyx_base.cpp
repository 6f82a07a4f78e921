// The answers every model object shares: which interfaces report errors, and
// the minimal IDispatch.
#include "base/vyx_base.h"

#include <algorithm>
#include <array>

namespace quendo {

namespace {

// The interfaces whose failures carry error information.
constexpr std::array kReportingInterfaces{IVyxBase::iid, IID_IVyxSystem, IVyxColl::iid, IVyxCollFull::iid};

}  // namespace

HRESULT InterfaceReportsErrors(REFIID riid) noexcept {
  return std::ranges::find(kReportingInterfaces, riid) != kReportingInterfaces.end() ? S_OK : S_FALSE;
}

namespace minimal_dispatch {

HRESULT GetTypeInfoCount(UINT* count) noexcept {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT GetIDsOfNames(LPOLESTR*, UINT count, DISPID* ids) noexcept {
  if (ids) std::fill_n(ids, count, DISPID_UNKNOWN);
  return DISP_E_UNKNOWNNAME;
}

}  // namespace minimal_dispatch

}  // namespace quendo
