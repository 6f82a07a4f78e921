#include "ranges/ranges.h"

#include <mutex>

#include "base/create.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "ranges/range.h"
#include "ranges/range_table.h"

namespace quendo {

namespace {

// Start of the closest-maximum search; a range farther off than this is
// never preferred to the first one.
constexpr FLOAT kItemByMaxStartDistance = 1000.0f;

}  // namespace

HRESULT Ranges::Init() {
  SetCollectionType(ctRanges);
  return SetName(u"Range Collection");
}

HRESULT Ranges::get_AutoRange(FLOAT, FLOAT, UnitType, IRange** range) {
  if (range) *range = nullptr;
  return E_NOTIMPL;
}

HRESULT Ranges::put_AutoRange(FLOAT, FLOAT, UnitType, IRange*) { return E_NOTIMPL; }

HRESULT Ranges::get_ItemByType(RangeType type, IRange** range) {
  return com::Guarded(CLSID_Ranges, IRanges::iid, [&]() -> HRESULT {
    if (!range) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Ranges, IRanges::iid);
    *range = nullptr;
    for (const CComPtr<IDispatch>& entry : Items()) {
      CComPtr<IRange> candidate = entry.As<IRange>();
      if (!candidate) continue;
      RangeType candidateType = rtUnknown;
      RETURN_IF_FAILED(candidate->get_RangeType(&candidateType));
      if (candidateType == type) {
        *range = candidate.Detach();
        return S_OK;
      }
    }
    return ReportModelError(VYX_E_NAME_NOT_FOUND, CLSID_Ranges, IRanges::iid);
  });
}

HRESULT Ranges::get_ItemByMax(FLOAT value, IRange** range) {
  return com::Guarded(CLSID_Ranges, IRanges::iid, [&]() -> HRESULT {
    if (!range) return VYX_E_NULL_POINTER;
    *range = nullptr;
    const auto items = Items();
    if (items.empty())
      return ReportModelError(VYX_E_NAME_NOT_FOUND, CLSID_Ranges, IRanges::iid,
                              "get_ItemByMax: The ranges collection is empty.");
    CComPtr<IRange> best;
    FLOAT bestDistance = kItemByMaxStartDistance;
    for (const CComPtr<IDispatch>& entry : items) {
      CComPtr<IRange> candidate = entry.As<IRange>();
      if (!candidate) return E_NOINTERFACE;
      if (!best) best = candidate;
      FLOAT minimum = 0.0f;
      FLOAT maximum = 0.0f;
      RETURN_IF_FAILED(candidate->get_Minimum(&minimum));
      if (minimum == 0.0f) continue;
      RETURN_IF_FAILED(candidate->get_Maximum(&maximum));
      const FLOAT distance = maximum > value ? maximum - value : value - maximum;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = candidate;
      }
    }
    *range = best.Detach();
    return S_OK;
  });
}

HRESULT Ranges::AddRange(FLOAT minimum, FLOAT maximum, UnitType units, RangeType type, std::u16string_view name,
                         IRange** range) {
  return com::Guarded(CLSID_Ranges, IRanges::iid, [&]() -> HRESULT {
    if (!range) return VYX_E_NULL_POINTER;
    *range = nullptr;
    // Ranges belong to the channel, not to the collection.
    CComPtr<Range> created;
    RETURN_IF_FAILED(CreateChild<Range>(GetParent().Get(), &created));
    RETURN_IF_FAILED(created->Assign(minimum, maximum, units, type, name));
    {
      std::lock_guard guard(ObjectLock());
      RETURN_IF_FAILED(AppendItem(created->GetUnknown()));
      created->SetId(Count());
    }
    *range = created.Detach();
    return S_OK;
  });
}

HRESULT Ranges::AddRangeOfType(RangeType type, IRange** range) {
  if (!range) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Ranges, IRanges::iid);
  const RangeRow& row = RangeRowOf(type);
  return AddRange(row.minimum, row.maximum, row.units, type, row.name, range);
}

}  // namespace quendo
