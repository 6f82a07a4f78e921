// The free-place catalogues. PlaceCollection holds what the five share
// (lookup, removal and addition by value, applying the occupancy rules);
// each catalogue maps its interface's names onto it.
#pragma once

#include <type_traits>
#include <vector>

#include "base/collection.h"
#include "base/create.h"
#include "channels/channel_owner.h"
#include "channels/place_items.h"
#include "channels/place_rules.h"
#include "errors/report.h"
#include "quendo/catalogues.h"

namespace quendo {

// What a catalogue learns from its device (its parent) before it fills itself.
struct OwnerFacts {
  DeviceType device = dtUnknown;
  bool diffMode = false;
  PlacesTaken taken;
};
// E_NOINTERFACE when `device` does not answer _IIntChannelOwner.
HRESULT FetchOwnerFacts(IUnknown* device, OwnerFacts* facts);

// `ItemClass` is the item's C++ class, `ItemInterface` the interface the
// collection's Item answers.
template <class ItemClass, class ItemInterface, class... Interfaces>
class PlaceCollection : public Collection<Interfaces...> {
 protected:
  // The item of that value (first match), or null.
  ItemClass* Find(LONG value, CComPtr<ItemInterface>& holder) const {
    for (const CComPtr<IDispatch>& entry : this->Items()) {
      CComPtr<ItemInterface> item = entry.template As<ItemInterface>();
      if (!item) continue;
      ItemClass* place = static_cast<ItemClass*>(item.Get());
      if (place->Value() != value) continue;
      holder = std::move(item);
      return place;
    }
    return nullptr;
  }

  // ItemByType: S_FALSE and null when no item has that value.
  HRESULT LookupValue(LONG value, ItemInterface** out) const {
    if (!out) return VYX_E_NULL_POINTER;
    *out = nullptr;
    CComPtr<ItemInterface> holder;
    if (!Find(value, holder)) return S_FALSE;
    *out = holder.Detach();
    return S_OK;
  }

  // The GetBy* operations: an empty collection answers S_FALSE at once.
  HRESULT GetByValue(LONG value, ItemInterface** out) const {
    if (!out) return VYX_E_NULL_POINTER;
    *out = nullptr;
    if (this->Count() == 0) return S_FALSE;
    return LookupValue(value, out);
  }

  // Removes the first item of that value; none: success without change.
  HRESULT RemoveValue(LONG value) {
    const std::vector<CComPtr<IDispatch>> items = this->Items();
    for (LONG index = 1; index <= static_cast<LONG>(items.size()); ++index) {
      const CComPtr<ItemInterface> item = items[index - 1].template As<ItemInterface>();
      if (item && static_cast<ItemClass*>(item.Get())->Value() == value) return RemovePosition(index);
    }
    return S_OK;
  }

  // Internal removal by 1-based position.
  HRESULT RemovePosition(LONG index) {
    if (index < 1 || index > this->Count())
      return ReportModelError(VYX_E_INDEX_OUT_OF_RANGE, this->ClassId(), ItemInterface::iid);
    return Collection<Interfaces...>::RemoveAt(index);
  }

  // A new item of that value, appended (no check for duplicates).
  HRESULT AddValue(LONG value) {
    CComPtr<ItemClass> item;
    return AddValue(value, item);
  }
  HRESULT AddValue(LONG value, CComPtr<ItemClass>& added) {
    RETURN_IF_FAILED(CreateChild<ItemClass>(this->GetParent().Get(), &added));
    RETURN_IF_FAILED(added->SetValue(value));
    return this->AppendItem(added->GetUnknown());
  }

  // Removes every item, one at a time from the front.
  void RemoveEverything() {
    while (this->Count() > 0)
      if (FAILED(Collection<Interfaces...>::RemoveAt(1))) break;
  }

  // Appends each offered place with its module positions.
  HRESULT AddPlaces(const std::vector<OfferedPlace>& places) {
    for (const OfferedPlace& place : places) {
      CComPtr<ItemClass> item;
      RETURN_IF_FAILED(AddValue(place.value, item));
      if constexpr (std::is_base_of_v<PlaceWithModules, ItemClass>) {
        auto* positions = item->ModulePositions();
        if (!positions) return E_UNEXPECTED;
        for (const LONG position : place.modulePositions)
          RETURN_IF_FAILED(positions->Add(static_cast<DeviceModulePosition>(position)));
      }
    }
    return S_OK;
  }

  // Removes module position `position` of `place`; *empty tells whether none is left.
  static HRESULT RemoveModuleOf(ItemClass& place, LONG position, bool* empty);

  // The device's facts; a catalogue without a device offers nothing.
  HRESULT Facts(OwnerFacts* facts) { return FetchOwnerFacts(this->GetParent().Get(), facts); }
};

class AvailableModulePositions final
    : public PlaceCollection<ModulePosition, IModulePosition, IAvailableModulePositions,
                             _IIntAvailableModulePositions> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AvailableModulePositions; }
  HRESULT Init() override;

  HRESULT get_ItemByType(DeviceModulePosition position, IModulePosition** item) override;
  HRESULT Add(DeviceModulePosition position) override;
  HRESULT RemoveByDmp(DeviceModulePosition position) override;
  HRESULT GetByDmp(DeviceModulePosition position, IModulePosition** item) override;
};

template <class ItemClass, class ItemInterface, class... Interfaces>
HRESULT PlaceCollection<ItemClass, ItemInterface, Interfaces...>::RemoveModuleOf(ItemClass& place, LONG position,
                                                                                  bool* empty) {
  auto* positions = place.ModulePositions();
  if (!positions) return E_UNEXPECTED;
  RETURN_IF_FAILED(positions->RemoveByDmp(static_cast<DeviceModulePosition>(position)));
  *empty = positions->Count() == 0;
  return S_OK;
}

class AvailableBaseChannels final : public PlaceCollection<BaseChannel, IBaseChannel, IAvailableBaseChannels,
                                                           _IIntAvailableBaseChannels> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AvailableBaseChannels; }
  HRESULT Init() override;

  // IAvailableBaseChannels
  HRESULT get_AnalogIOType(AnalogIOType* type) override;
  HRESULT put_AnalogIOType(AnalogIOType type) override;
  HRESULT get_ItemByType(DeviceBaseChannel channel, IBaseChannel** item) override;
  // _IIntAvailableBaseChannels
  HRESULT Populate() override;
  HRESULT Depopulate() override;
  HRESULT RemoveByDbc(DeviceBaseChannel channel) override;
  HRESULT GetByDbc(DeviceBaseChannel channel, IBaseChannel** item) override;
  HRESULT Update() override;

  // Removes module position `position` of `channel`, and the channel when it has none left.
  HRESULT RemoveModulePosition(LONG channel, LONG position);

 private:
  std::atomic<AnalogIOType> filter_{aiotUnknown};
};

class AvailableBaseAddresses final : public PlaceCollection<BaseAddress, IBaseAddress, IAvailableBaseAddresses,
                                                            _IIntAvailableBaseAddresses> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AvailableBaseAddresses; }
  HRESULT Init() override;

  // IAvailableBaseAddresses
  HRESULT get_DigitalIOType(DigitalIOType* type) override;
  HRESULT put_DigitalIOType(DigitalIOType type) override;
  HRESULT get_ItemByType(DeviceBaseAddress address, IBaseAddress** item) override;
  // _IIntAvailableBaseAddresses
  HRESULT Update() override;
  HRESULT GetByDba(DeviceBaseAddress address, IBaseAddress** item) override;
  HRESULT Populate() override;
  HRESULT Depopulate() override;

  HRESULT RemoveByDba(LONG address) { return RemoveValue(address); }
  HRESULT RemoveModulePosition(LONG address, LONG position);

 private:
  std::atomic<DigitalIOType> filter_{diotUnknown};
};

class AvailableCounterPositions final
    : public PlaceCollection<CounterPosition, ICounterPosition, IAvailableCounterPositions,
                             _IIntAvailableCounterPositions> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AvailableCounterPositions; }
  HRESULT Init() override;

  // IAvailableCounterPositions
  HRESULT get_CounterType(DeviceCounterType* type) override;
  HRESULT put_CounterType(DeviceCounterType type) override;
  HRESULT get_ItemByType(DeviceCounterPosition position, ICounterPosition** item) override;
  // _IIntAvailableCounterPositions
  HRESULT Update() override;
  HRESULT Populate() override;
  HRESULT Depopulate() override;
  HRESULT RemoveByDcp(DeviceCounterPosition position) override;
  HRESULT GetByDcp(DeviceCounterPosition position, ICounterPosition** item) override;

 private:
  std::atomic<DeviceCounterType> filter_{dctDirect16bit};
};

class AvailableTimerPositions final
    : public PlaceCollection<TimerPosition, ITimerPosition, IAvailableTimerPositions,
                             _IIntAvailableTimerPositions> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AvailableTimerPositions; }
  HRESULT Init() override;

  // IAvailableTimerPositions
  HRESULT get_ItemByType(DeviceTimerPosition position, ITimerPosition** item) override;
  // _IIntAvailableTimerPositions
  HRESULT Add(DeviceTimerPosition position) override;
  HRESULT Update() override;
  HRESULT RemoveByDtp(DeviceTimerPosition position) override;
  HRESULT GetByDtp(DeviceTimerPosition position, ITimerPosition** item) override;
  HRESULT Depopulate() override;
  HRESULT Populate() override;
};

}  // namespace quendo
