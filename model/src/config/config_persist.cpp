// The configuration in a saved acquisition. The selected start and stop are
// saved by where they live: the acquisition (owner type otAcq) or a channel
// (its type and its device, expansion and channel indices), and their index
// in the owner's Starts or Stops.
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "config/config.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/errors.h"
#include "scan_list/scan_place.h"
#include "scan_list/scan_place_persist.h"

namespace quendo {

namespace {

// The element of a selected condition and how a broken one is reported.
struct SelectedElement {
  UINT element;
  UINT ownerTypeKey;
  UINT indexKey;
  HRESULT invalid;
  const char* invalidText;
};
constexpr SelectedElement kSelectedStop{pkSelectedStop, pkStopType, pkStopID, VYX_E_INVALID_STOP,
                                        "Cannot create persistence file -- invalid stop condition."};
constexpr SelectedElement kSelectedStart{pkSelectedStart, pkStartType, pkStartID, VYX_E_INVALID_START,
                                         "Cannot create persistence file -- invalid start condition."};

// Where `condition` lives and its index there.
HRESULT PlaceOfCondition(IUnknown* condition, ScanPlace* place, LONG* index) {
  CComPtr<ICondition> base = CComPtr<IUnknown>(condition).As<ICondition>();
  if (!base) return E_NOINTERFACE;
  RETURN_IF_FAILED(base->get_Index(index));
  const CComPtr<IVyxBase> owner = ParentOf(condition).As<IVyxBase>();
  if (!owner) return E_NOINTERFACE;
  RETURN_IF_FAILED(owner->get_ObjectType(&place->type));
  if (place->type == otAcq) return S_OK;
  if (!IsSavedChannelType(place->type)) return E_INVALIDARG;
  return FetchScanPlace(owner, place);
}

}  // namespace

HRESULT Config::WriteSelected(IUnknown* document, IQvnPersistNode* parent, bool stop) {
  const SelectedElement& kind = stop ? kSelectedStop : kSelectedStart;
  CComPtr<IUnknown> condition;
  {
    const std::lock_guard lock(ObjectLock());
    condition = stop ? selectedStop_.As<IUnknown>() : selectedStart_.As<IUnknown>();
  }
  ScanPlace place;
  LONG index = 0;
  if (!condition || FAILED(PlaceOfCondition(condition, &place, &index))) {
    return ReportModelError(kind.invalid, CLSID_Config, IConfig::iid, kind.invalidText);
  }
  CComPtr<IQvnPersistNode> node;
  RETURN_IF_FAILED(CreateKeyNode(document, kind.element, &node));
  RETURN_IF_FAILED(WriteScanPlace(node, kind.ownerTypeKey, place));
  RETURN_IF_FAILED(WriteKeyProperty(node, kind.indexKey, CComVariant(index)));
  return parent->AppendNode(node);
}

HRESULT Config::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_Config, IQvnPersist::iid, [&] {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkConfig, &own));
    CComPtr<ScanList> list;
    VARIANT_BOOL simulated = VARIANT_FALSE;
    FLOAT rate = 0.0f;
    LONG preStart = 0;
    {
      const std::lock_guard lock(ObjectLock());
      list = scanList_;
      simulated = simulatedMode_;
      rate = scanRate_;
      preStart = preStartScanCount_;
    }
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkSimulatedMode, CComVariant(static_cast<LONG>(simulated ? -1 : 0))));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkScanRate, CComVariant(rate)));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkPreStartScanCount, CComVariant(preStart)));
    if (!list) return ReportModelError(VYX_E_NULL_POINTER, CLSID_Config, IConfig::iid);
    CComPtr<IQvnPersistNode> listNode;
    RETURN_IF_FAILED(list->CreateOwnNode(document, &listNode));
    RETURN_IF_FAILED(own->AppendNode(listNode));
    RETURN_IF_FAILED(WriteSelected(document, own, true));
    RETURN_IF_FAILED(WriteSelected(document, own, false));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Config::ReadSelected(IQvnPersistNode* own, bool stop) {
  const SelectedElement& kind = stop ? kSelectedStop : kSelectedStart;
  CComPtr<IQvnPersistNode> node;
  RETURN_IF_FAILED(SavedElement(own, CLSID_Config, IQvnPersist::iid).ReadChild(kind.element, &node));
  const SavedElement saved(node, CLSID_Config, IQvnPersist::iid);
  ScanPlace place;
  RETURN_IF_FAILED(ReadScanPlace(saved, kind.ownerTypeKey, kSavedOwnerTypes, &place));
  LONG index = 0;
  RETURN_IF_FAILED(saved.Read(kind.indexKey, SavedDomain::Between(1, 0x7FFFFFFF), &index));
  // The owner's Starts and Stops: the acquisition's or the channel's.
  CComPtr<IStarts> starts;
  CComPtr<IStops> stops;
  if (place.type == otAcq) {
    const CComPtr<IAcq> acq = ParentAs<IAcq>();
    if (!acq) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(stop ? acq->get_Stops(&stops) : acq->get_Starts(&starts));
  } else {
    const CComPtr<_IIntScannableLookup> lookup = FindAcquisition(GetUnknown()).As<_IIntScannableLookup>();
    CComPtr<IScannable> channel;
    if (!lookup || FAILED(lookup->FindScannable(place.type, place.deviceIndex, place.expansionIndex,
                                                place.channelIndex, &channel))) {
      return RefuseScanPlace(saved, kind.ownerTypeKey, place);
    }
    const CComPtr<_IIntScannableConditions> conditions = channel.As<_IIntScannableConditions>();
    if (!conditions) return E_NOINTERFACE;
    RETURN_IF_FAILED(stop ? conditions->get_Stops(&stops) : conditions->get_Starts(&starts));
  }
  SetErrorInfo(0, nullptr);
  HRESULT used = S_OK;
  if (stop) {
    CComPtr<IStop> selected;
    if (FAILED(stops->get_Item(index, &selected))) return RefuseScanPlace(saved, kind.ownerTypeKey, place, kind.indexKey);
    used = selected->UseAsAcqStop();
  } else {
    CComPtr<IStart> selected;
    if (FAILED(starts->get_Item(index, &selected)))
      return RefuseScanPlace(saved, kind.ownerTypeKey, place, kind.indexKey);
    used = selected->UseAsAcqStart();
  }
  return FAILED(used) ? RefuseLoadAsReported(used, CLSID_Config, IQvnPersist::iid) : S_OK;
}

// What the configuration's own attributes hold when this system writes them.
constexpr SavedDomain kSavedScanRate = SavedDomain::Above(0, 1e10);  // 1e10: the devices disagree
constexpr SavedDomain kSavedPreStartCount = SavedDomain::Between(0, 0x7FFFFFFF);

HRESULT Config::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Config, IQvnPersist::iid, [&] {
    const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    const SavedElement saved(own, CLSID_Config, IQvnPersist::iid);
    CComBSTR name;
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    RETURN_IF_FAILED(SetName(name.View()));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkSimulatedMode, kSavedBool, [&](LONG simulated) {
      return put_SimulatedMode(simulated != 0 ? VARIANT_TRUE : VARIANT_FALSE);
    }));
    // The rate is stored as saved: reading ScanRate fits it to the devices.
    RETURN_IF_FAILED(saved.Apply<FLOAT>(pkScanRate, kSavedScanRate, [&](FLOAT rate) {
      const std::lock_guard lock(ObjectLock());
      scanRate_ = rate;
      return S_OK;
    }));
    CComPtr<ScanList> list;
    {
      const std::lock_guard lock(ObjectLock());
      list = scanList_;
    }
    CComPtr<IQvnPersistNode> listNode;
    RETURN_IF_FAILED(saved.ReadChild(pkScanList, &listNode));
    if (!list) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(list->ConsumeOwnNode(listNode));
    RETURN_IF_FAILED(ReadSelected(own, true));
    RETURN_IF_FAILED(ReadSelected(own, false));
    // Pre-start scans only with the ScanCount stop, as the setter checks: a
    // count the stop refuses is no wrong count but a wrong pair.
    LONG preStart = 0;
    RETURN_IF_FAILED(saved.Read(pkPreStartScanCount, kSavedPreStartCount, &preStart));
    const HRESULT put = put_PreStartScanCount(preStart);
    if (put == VYX_E_INVALID_STOP) {
      SetErrorInfo(0, nullptr);
      return saved.RefuseBecause(pkPreStartScanCount, "but pre-start scans need the ScanCount stop, and element "
                                                     "\"SelectedStop\" selects another");
    }
    if (FAILED(put)) return saved.Refuse(pkPreStartScanCount);
    SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

}  // namespace quendo
