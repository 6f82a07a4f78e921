// A channel's place as saved-acquisition elements carry it: a kind
// attribute (ScannableType, StopType or StartType, holding the channel's
// ObjectType) and, for channels, DeviceID, ExpansionID and ScannableID.
#pragma once

#include "persist/load_refusal.h"
#include "quendo/persist.h"
#include "scan_list/scan_place.h"

namespace quendo {

// Input channels, ports and counter channels: the channels a reader finds again.
bool IsSavedChannelType(ObjectType type) noexcept;

// Writes `typeKey` and, for a saved channel type, the three indices.
HRESULT WriteScanPlace(IQvnPersistNode* node, UINT typeKey, const ScanPlace& place) noexcept;

// Reads `typeKey` (one of `types`) and, for a saved channel type, the three
// indices. Every one of them is written with the place: a missing one, or one
// this system never writes, refuses the load.
HRESULT ReadScanPlace(const SavedElement& saved, UINT typeKey, const SavedDomain& types, ScanPlace* place) noexcept;

// The keys that name a place read by ReadScanPlace, for the refusal of a
// place that names nothing.
HRESULT RefuseScanPlace(const SavedElement& saved, UINT typeKey, const ScanPlace& place,
                        UINT indexKey = 0) noexcept;

// Saved channel types (ScannedObject), and those with the acquisition (the
// owner of a selected condition).
extern const SavedDomain kSavedChannelTypes;
extern const SavedDomain kSavedOwnerTypes;

}  // namespace quendo
