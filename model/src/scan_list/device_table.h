// The scan list's device table: one entry per device that has items in the
// list, in the order of each device's first item. Devices are told apart by
// identity and held weakly: the acquisition's device collection owns them.
#pragma once

#include <mutex>
#include <span>
#include <vector>

#include "com/com_ptr.h"
#include "quendo/scan_list.h"
#include "scan_list/weak_object_ref.h"

namespace quendo {

// No subscription to the device's events is held.
inline constexpr DWORD kNoCookie = 0xfefefefe;

struct DeviceTableEntry {
  WeakObjectRef device;         // answers _IIntScanListDevice while it lives
  LONG count = 0;               // the device's scan-list items
  std::vector<LONG> positions;  // their 0-based list positions, ascending
  DWORD cookie = kNoCookie;     // the scan list's subscription to the device
};

// A new table for `items` (in list order). For each item reached through
// its expansion to its device, the device hears ClearVector when its entry
// is made and AddToVector for every one of its items. An item whose
// expansion or device cannot be reached is left out. `result` is the status
// of the last item processed (S_OK for no item).
std::vector<DeviceTableEntry> BuildDeviceTable(std::span<const CComPtr<IDispatch>> items, HRESULT* result);

// Appends `item`, at list position `position` after every item `table` was
// built for, as BuildDeviceTable would have: the device hears ClearVector
// when it gets its entry, then AddToVector; the answer is the item's status.
// `lock` guards `table` and is not held while the device is called. So
// appending to a list costs the same whatever the list's length.
HRESULT AppendToDeviceTable(std::vector<DeviceTableEntry>& table, std::recursive_mutex& lock, IDispatch* item,
                            LONG position);

}  // namespace quendo
