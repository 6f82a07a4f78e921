// A channel's place as saved-acquisition elements carry it: a kind
// attribute (ScannableType, StopType or StartType, holding the channel's
// ObjectType) and, for channels, DeviceID, ExpansionID and ScannableID.
#pragma once

#include "quendo/persist.h"
#include "scan_list/scan_place.h"

namespace quendo {

// Input channels, ports and counter channels: the channels a reader finds again.
bool IsSavedChannelType(ObjectType type) noexcept;

// Writes `typeKey` and, for a saved channel type, the three indices.
HRESULT WriteScanPlace(IQvnPersistNode* node, UINT typeKey, const ScanPlace& place) noexcept;

// Reads `typeKey` and, for a saved channel type, the three indices: S_OK when
// all of them are there and are whole numbers, S_FALSE when one is missing,
// a failure when one cannot be read.
HRESULT ReadScanPlace(IQvnPersistNode* node, UINT typeKey, ScanPlace* place) noexcept;

}  // namespace quendo
