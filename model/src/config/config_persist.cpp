// The configuration in a saved acquisition. The selected start and stop are
// saved by where they live: the acquisition (owner type otAcq) or a channel
// (its type and its device, expansion and channel indices), and their index
// in the owner's Starts or Stops.
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "config/config.h"
#include "errors/report.h"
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

void Config::ReadSelected(IQvnPersistNode* own, bool stop) {
  const SelectedElement& kind = stop ? kSelectedStop : kSelectedStart;
  CComPtr<IQvnPersistNode> node;
  if (FAILED(LoadKeyChild(own, kind.element, &node)) || !node) return;
  ScanPlace place;
  LONG index = 0;
  if (ReadScanPlace(node, kind.ownerTypeKey, &place) != S_OK || ReadKeyLong(node, kind.indexKey, &index) != S_OK) {
    return;
  }
  // The owner's Starts and Stops: the acquisition's or the channel's.
  CComPtr<IStarts> starts;
  CComPtr<IStops> stops;
  if (place.type == otAcq) {
    const CComPtr<IAcq> acq = ParentAs<IAcq>();
    if (!acq || FAILED(stop ? acq->get_Stops(&stops) : acq->get_Starts(&starts))) return;
  } else if (IsSavedChannelType(place.type)) {
    const CComPtr<_IIntScannableLookup> lookup = FindAcquisition(GetUnknown()).As<_IIntScannableLookup>();
    CComPtr<IScannable> channel;
    if (!lookup || FAILED(lookup->FindScannable(place.type, place.deviceIndex, place.expansionIndex, place.channelIndex,
                                                &channel))) {
      return;
    }
    const CComPtr<_IIntScannableConditions> conditions = channel.As<_IIntScannableConditions>();
    if (!conditions || FAILED(stop ? conditions->get_Stops(&stops) : conditions->get_Starts(&starts))) return;
  } else {
    return;
  }
  if (stop) {
    CComPtr<IStop> selected;
    if (stops && SUCCEEDED(stops->get_Item(index, &selected))) selected->UseAsAcqStop();
  } else {
    CComPtr<IStart> selected;
    if (starts && SUCCEEDED(starts->get_Item(index, &selected))) selected->UseAsAcqStart();
  }
}

HRESULT Config::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Config, IQvnPersist::iid, [&] {
    const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    CComBSTR name;
    if (ReadKeyText(own, pkName, &name) == S_OK) RETURN_IF_FAILED(SetName(name.View()));
    // The three settings go through their setters, which may refuse them: a
    // refused, unreadable or missing value keeps the one there is. The rate is
    // checked against the devices of the loaded scan list and the pre-start
    // count against the loaded stop, so both come last.
    LONG simulated = 0;
    if (ReadKeyLong(own, pkSimulatedMode, &simulated) == S_OK) {
      put_SimulatedMode(simulated != 0 ? VARIANT_TRUE : VARIANT_FALSE);
    }
    CComPtr<ScanList> list;
    {
      const std::lock_guard lock(ObjectLock());
      list = scanList_;
    }
    CComPtr<IQvnPersistNode> listNode;
    bool listRead = SUCCEEDED(LoadKeyChild(own, pkScanList, &listNode));
    if (listRead && listNode && list) listRead = SUCCEEDED(list->ConsumeOwnNode(listNode));
    if (listRead) ReadSelected(own, true);
    ReadSelected(own, false);
    FLOAT rate = 0.0f;
    if (ReadKeyFloat(own, pkScanRate, &rate) == S_OK) put_ScanRate(rate);
    LONG preStart = 0;
    if (ReadKeyLong(own, pkPreStartScanCount, &preStart) == S_OK) put_PreStartScanCount(preStart);
    SetErrorInfo(0, nullptr);  // what could not be applied keeps its value; nothing to report
    return S_OK;
  });
}

}  // namespace quendo
