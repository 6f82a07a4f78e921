#include "scan_list/device_table.h"

#include <algorithm>
#include <new>

#include "scan_list/scan_place.h"

namespace quendo {

namespace {

// The interfaces and indices the table needs of one item.
struct ItemPlace {
  CComPtr<IScannable> channel;
  LONG channelIndex = 0;
  CComPtr<IExpansion> expansion;
  LONG expansionIndex = 0;
  CComPtr<_IIntScanListDevice> device;
};

HRESULT PlaceOf(IDispatch* item, ItemPlace& place) {
  if (!item) return E_POINTER;
  RETURN_IF_FAILED(item->QueryInterface(IScannable::iid, reinterpret_cast<void**>(&place.channel)));
  RETURN_IF_FAILED(place.channel->get_Index(&place.channelIndex));
  place.expansion = FindAncestor<IExpansion>(place.channel);
  if (!place.expansion) return E_NOINTERFACE;
  RETURN_IF_FAILED(place.expansion->get_Index(&place.expansionIndex));
  place.device = FindAncestor<_IIntScanListDevice>(place.expansion);
  return place.device ? S_OK : E_NOINTERFACE;
}

auto EntryOf(std::vector<DeviceTableEntry>& table, IUnknown* device) {
  return std::ranges::find_if(table, [&](const DeviceTableEntry& e) { return e.device.Refers(device); });
}

HRESULT AddItem(std::vector<DeviceTableEntry>& table, IDispatch* item, LONG position) {
  ItemPlace place;
  RETURN_IF_FAILED(PlaceOf(item, place));
  auto entry = EntryOf(table, place.device);
  if (entry == table.end()) {
    DeviceTableEntry fresh;
    RETURN_IF_FAILED(WeakObjectRef::Make(place.device, &fresh.device));
    RETURN_IF_FAILED(place.device->ClearVector());
    table.push_back(std::move(fresh));
    entry = table.end() - 1;
  }
  ++entry->count;
  entry->positions.push_back(position);
  return place.device->AddToVector(place.expansionIndex, place.expansion, place.channelIndex, position, place.channel);
}

}  // namespace

HRESULT AppendToDeviceTable(std::vector<DeviceTableEntry>& table, std::recursive_mutex& lock, IDispatch* item,
                            LONG position) {
  ItemPlace place;
  RETURN_IF_FAILED(PlaceOf(item, place));
  bool known = false;
  {
    const std::lock_guard guard(lock);
    known = EntryOf(table, place.device) != table.end();
  }
  WeakObjectRef fresh;
  if (!known) {
    RETURN_IF_FAILED(WeakObjectRef::Make(place.device, &fresh));
    RETURN_IF_FAILED(place.device->ClearVector());
  }
  try {
    const std::lock_guard guard(lock);
    auto entry = EntryOf(table, place.device);
    if (entry == table.end()) {
      DeviceTableEntry made;
      made.device = std::move(fresh);
      table.push_back(std::move(made));
      entry = table.end() - 1;
    }
    entry->positions.push_back(position);
    ++entry->count;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return place.device->AddToVector(place.expansionIndex, place.expansion, place.channelIndex, position, place.channel);
}

std::vector<DeviceTableEntry> BuildDeviceTable(std::span<const CComPtr<IDispatch>> items, HRESULT* result) {
  std::vector<DeviceTableEntry> table;
  HRESULT last = S_OK;
  for (std::size_t p = 0; p < items.size(); ++p) last = AddItem(table, items[p], static_cast<LONG>(p));
  if (result) *result = last;
  return table;
}

}  // namespace quendo
