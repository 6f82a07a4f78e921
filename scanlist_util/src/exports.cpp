// The library's four exports. Each takes the caller's object as a scan list,
// builds its working record on its own stack, runs its work and turns any
// model error that reaches it into a box and its error result; nothing
// thrown ever leaves an export.
#include <cstdint>
#include <exception>

#include "abs_number.h"
#include "auto_range.h"
#include "error_display.h"
#include "exported.h"
#include "message_box.h"
#include "com/model_call.h"
#include "scanlist_util/message_box_service.h"
#include "scanlist_util/scanlist_util.h"

namespace scanlist_util {
using com::Query;
using com::Use;
namespace {

// The caller's object as a scan list; empty (after the box) when it is not
// one. The same text serves every export.
CComPtr<IScanList> ScanListOf(IUnknown* object) {
  CComPtr<IScanList> scanList;
  if (!object || FAILED(object->QueryInterface(IScanList::iid, reinterpret_cast<void**>(&scanList)))) {
    ShowMessageBox("AutoRangeItem: QI failed to get ScanList", "ERROR");
    return CComPtr<IScanList>();
  }
  return scanList;
}

// Runs `work`; a model error, or anything else thrown, is shown and gives
// `onError`.
template <class Work>
std::int32_t Guarded(std::int32_t onError, Work work) noexcept {
  try {
    return work();
  } catch (const com::ComError& error) {
    dump_quendo_error(error);
  } catch (const std::exception& error) {
    ShowMessageBox(error.what(), "Quendo error", ui::MessageBoxIcon::Stop);
  }
  return onError;
}

std::int32_t AutoRange(IUnknown* object, float rate, std::int32_t timeMs, std::int32_t position) {
  return Guarded(kAutoRangeComError, [&] {
    const CComPtr<IScanList> scanList = ScanListOf(object);
    const AutoRangeArgs args = NormaliseAutoRangeArgs(rate, timeMs);
    AutoRangeContext context;
    context.scanList = Query<IScanList>(scanList);
    context.rate = args.rate;
    context.scans = args.scans;
    context.timeoutMs = args.timeoutMs;
    return RunAutoRange(context, position);
  });
}

}  // namespace
}  // namespace scanlist_util

using namespace scanlist_util;

SCANLIST_UTIL_EXPORT std::int32_t AutoRangeItems(IUnknown* scanList, float rate, std::int32_t timeMs) {
  return AutoRange(scanList, rate, timeMs, 0);
}

SCANLIST_UTIL_EXPORT std::int32_t AutoRangeItem(IUnknown* scanList, float rate, std::int32_t timeMs,
                                                std::int32_t position) {
  return AutoRange(scanList, rate, timeMs, position);
}

SCANLIST_UTIL_EXPORT std::int32_t SortScanList(IUnknown* object) {
  return Guarded(0, [&] {
    const CComPtr<IScanList> scanList = ScanListOf(object);
    AbsNumberContext context;
    context.scanList = Query<IScanList>(scanList);
    CollectAbsNumbers(context);
    return 0;
  });
}

SCANLIST_UTIL_EXPORT std::int32_t GetAbsNumber(IUnknown* object, std::int32_t position) {
  return Guarded(0, [&] {
    const CComPtr<IScanList> scanList = ScanListOf(object);
    AbsNumberContext context;
    context.scanList = Query<IScanList>(scanList);
    context.position = position;
    return ComputeAbsNumber(context);
  });
}

SCANLIST_UTIL_EXPORT ui::MessageBoxService* SetMessageBoxService(ui::MessageBoxService* service) {
  return InstallMessageBoxService(service);
}
