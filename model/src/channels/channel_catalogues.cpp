/*
 * Fills a channel's catalogues of sampling intervals and units. SamplingIntervals loads itself in
 * Init from the rule for the device type, while SupportedUnits::Init adds nothing and entries come
 * through Add. Both Add methods give the item the collection's own parent, not the collection, as
 * its parent; that is how SupportedUnit reaches the channel whose units it sets.
 */
#include "channels/channel_catalogues.h"

#include "base/create.h"
#include "base/deliver.h"
#include "channels/sampling_rules.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "errors/type_names.h"

namespace quendo {

namespace {

constexpr char kInvalidInterval[] = "Invalid value of SamplingInterval property.";

HRESULT UnitOf(const CComPtr<IDispatch>& item, UnitType* type) {
  const CComPtr<ISupportedUnit> unit = item.As<ISupportedUnit>();
  if (!unit) return E_NOINTERFACE;
  return unit->get_UnitType(type);
}

}  // namespace

// ---- SamplingInterval ----

HRESULT SamplingInterval::get_SamplingInterval(ChannelSamplingInterval* interval) {
  return Deliver(interval, interval_);
}

HRESULT SamplingInterval::get_Index(LONG* index) {
  return Deliver(index, Id());
}

// ---- SamplingIntervals ----

HRESULT SamplingIntervals::Init() {
  SetCollectionType(ctSamplingIntervals);
  RETURN_IF_FAILED(SetName(u"Sampling Interval Collection"));
  CComPtr<_IIntScannable> channel;
  RETURN_IF_FAILED(GetParentAs(&channel));
  DeviceType type = dtUnknown;
  RETURN_IF_FAILED(channel->get_DeviceType(&type));
  // The order of the rule's list becomes the order and the IDs of the entries; the first Add that
  // fails ends Init.
  for (const ChannelSamplingInterval interval : SamplingRuleFor(type).offered) RETURN_IF_FAILED(Add(interval));
  return S_OK;
}

HRESULT SamplingIntervals::Add(ChannelSamplingInterval interval) {
  return com::Guarded(CLSID_SamplingIntervals, _IIntSamplingIntervals::iid, [&]() -> HRESULT {
    const std::u16string_view name = SamplingIntervalName(interval);
    // An interval without a name is refused before an item exists, so the collection stays
    // unchanged.
    if (name.empty())
      return ReportModelError(VYX_E_INVALID_VALUE, CLSID_SamplingIntervals, _IIntSamplingIntervals::iid,
                              kInvalidInterval);
    CComPtr<SamplingInterval> item;
    RETURN_IF_FAILED(CreateChild<SamplingInterval>(GetParent().Get(), &item, interval));
    RETURN_IF_FAILED(item->SetName(name));
    RETURN_IF_FAILED(AppendItem(item->GetUnknown()));
    // The count is taken after appending, so the first entry gets ID 1, and get_Index returns that
    // ID.
    return item->put_ID(Count());
  });
}

// ---- SupportedUnit ----

HRESULT SupportedUnit::SetAsSelectedUnits() {
  CComPtr<IScannable> channel;
  RETURN_IF_FAILED(GetParentAs(&channel));
  // Goes through the channel's own setter, so a refusal there is the answer here.
  return channel->put_EngrUnits(unit_.load());
}

HRESULT SupportedUnit::get_UnitType(UnitType* type) {
  return Deliver(type, unit_.load());
}

HRESULT SupportedUnit::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT SupportedUnit::put_UnitType(UnitType type) {
  return com::Guarded(CLSID_SupportedUnit, _IIntSupportedUnit::iid, [&]() -> HRESULT {
    // The unit is stored before the name, so a failed SetName leaves the new unit under the old
    // name.
    unit_.store(type);
    return SetName(CComBSTR::FromUtf8(UnitTypeName(type)).View());
  });
}

// ---- SupportedUnits ----

HRESULT SupportedUnits::Init() {
  SetCollectionType(ctSupportedUnits);
  return SetName(u"Supported Units");
}

HRESULT SupportedUnits::get_ItemByType(UnitType type, ISupportedUnit** unit) {
  return com::Guarded(CLSID_SupportedUnits, ISupportedUnits::iid, [&]() -> HRESULT {
    if (!unit) return VYX_E_NULL_POINTER;
    *unit = nullptr;
    for (const CComPtr<IDispatch>& item : Items()) {
      UnitType itemType = utUnknown;
      if (SUCCEEDED(UnitOf(item, &itemType)) && itemType == type)
        return item->QueryInterface(ISupportedUnit::iid, reinterpret_cast<void**>(unit));
    }
    // S_FALSE passes SUCCEEDED, so a caller has to test for S_OK or a non-null pointer.
    return S_FALSE;
  });
}

HRESULT SupportedUnits::Add(UnitType type) {
  return com::Guarded(CLSID_SupportedUnits, _IIntSupportedUnits::iid, [&]() -> HRESULT {
    CComPtr<SupportedUnit> item;
    RETURN_IF_FAILED(CreateChild<SupportedUnit>(GetParent().Get(), &item));
    // Sets unit and name before the item joins the collection, so a failure here adds no entry.
    RETURN_IF_FAILED(item->put_UnitType(type));
    RETURN_IF_FAILED(AppendItem(item->GetUnknown()));
    return item->put_ID(Count());
  });
}

}  // namespace quendo
