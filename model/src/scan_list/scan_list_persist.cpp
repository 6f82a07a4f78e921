// The scan list in a saved acquisition: one ScannedObject element per item,
// naming the channel by its place (kind, device, expansion and channel
// indices), since the channels themselves are saved with their devices.
#include <algorithm>
#include <array>
#include <vector>

#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/errors.h"
#include "scan_list/scan_list.h"
#include "scan_list/scan_place.h"
#include "scan_list/scan_place_persist.h"

namespace quendo {

// Builds the element in a local pointer and hands it over only when complete, so after any failure
// the caller's node is null and the partial element is released.
HRESULT ScanList::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(CLSID_ScanList, IQvnPersist::iid, [&] {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkScanList, &own));
    // Elements are appended in the order of Items(), and ConsumeOwnNode adds the channels back in
    // element order.
    for (const CComPtr<IDispatch>& item : Items()) {
      ScanPlace place;
      CComPtr<IVyxBase> base = item.As<IVyxBase>();
      if (!base) return E_NOINTERFACE;
      // The type is read first because it decides whether the item can be saved at all. One item
      // of another type fails the whole save instead of being left out silently.
      RETURN_IF_FAILED(base->get_ObjectType(&place.type));
      // Only channels that a reader can find again by their place.
      if (!IsSavedChannelType(place.type)) return VYX_E_INVALID_VALUE;
      RETURN_IF_FAILED(FetchScanPlace(item, &place));
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(CreateKeyNode(document, pkScannedObject, &child));
      RETURN_IF_FAILED(WriteScanPlace(child, pkScannableType, place));
      RETURN_IF_FAILED(own->AppendNode(child));
    }
    *node = own.Detach();
    return S_OK;
  });
}

// Adds each saved channel to the list by looking up its place, so the devices and their channels
// must be there before this runs. The first refused element ends the load, and channels added
// before it are not taken out here.
HRESULT ScanList::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_ScanList, IQvnPersist::iid, [&] {
    CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    const CComPtr<_IIntScannableLookup> lookup = FindAcquisition(GetUnknown()).As<_IIntScannableLookup>();
    if (!lookup) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(SavedElement(own, CLSID_ScanList, IQvnPersist::iid)
                         .ForEachItem(pkScannedObject, SIZE_MAX, [&](IQvnPersistNode* child) -> HRESULT {
                           const SavedElement saved(child, CLSID_ScanList, IQvnPersist::iid);
                           ScanPlace place;
                           RETURN_IF_FAILED(ReadScanPlace(saved, pkScannableType, kSavedChannelTypes, &place));
                           CComPtr<IScannable> channel;
                           // A failed lookup is reported as a refusal of this saved place, not
                           // with the lookup's own code.
                           if (FAILED(lookup->FindScannable(place.type, place.deviceIndex, place.expansionIndex,
                                                            place.channelIndex, &channel))) {
                             return RefuseScanPlace(saved, pkScannableType, place);
                           }
                           // Only scannable channels are saved in the list.
                           return FAILED(channel->AddToScanList()) ? saved.Refuse(pkScannableType) : S_OK;
                         }));
    // Reached only on success: steps that failed and were recovered from may have left an error
    // object on the thread, which a caller could take for this call's.
    SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

}  // namespace quendo
