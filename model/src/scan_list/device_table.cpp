#include "scan_list/device_table.h"

#include <algorithm>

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

HRESULT AddItem(std::vector<DeviceTableEntry>& table, IDispatch* item, LONG position) {
  ItemPlace place;
  RETURN_IF_FAILED(PlaceOf(item, place));
  auto entry = std::ranges::find_if(table, [&](const DeviceTableEntry& e) { return e.device.Refers(place.device); });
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

std::vector<DeviceTableEntry> BuildDeviceTable(std::span<const CComPtr<IDispatch>> items, HRESULT* result) {
  std::vector<DeviceTableEntry> table;
  HRESULT last = S_OK;
  for (std::size_t p = 0; p < items.size(); ++p) last = AddItem(table, items[p], static_cast<LONG>(p));
  if (result) *result = last;
  return table;
}

}  // namespace quendo
