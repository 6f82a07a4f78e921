/*
 * Keeps the lists of places that are still free on a device: base channels, base addresses,
 * counter and timer positions, plus the module positions of one place. The four device-level
 * catalogues rebuild in a fixed order in Update: empty the list, let Populate add what the
 * Offered* rules give, then let Depopulate take out what the Taken* rules derive from the places
 * in use. Both steps read the device through the parent. Nothing here listens to the device, so a
 * change there shows up at the next Update or through an explicit Add or RemoveBy call.
 */
#include "channels/place_collections.h"

#include "base/deliver.h"
#include "channels/available_places.h"
#include "com/guarded.h"
#include "errors/report.h"

namespace quendo {


// Stops at the first failing call, so `facts` may be partly filled after an error; callers must
// use it only on success.
HRESULT FetchOwnerFacts(IUnknown* device, OwnerFacts* facts) {
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<_IIntChannelOwner> owner;
  RETURN_IF_FAILED(device->QueryInterface(_IIntChannelOwner::iid, reinterpret_cast<void**>(&owner)));
  RETURN_IF_FAILED(owner->get_DeviceType(&facts->device));
  VARIANT_BOOL diffMode = VARIANT_FALSE;
  RETURN_IF_FAILED(owner->get_DiffMode(&diffMode));
  // VARIANT_TRUE is -1, so the test is against zero and not against 1 or true.
  facts->diffMode = diffMode != 0;
  return owner->GetPlacesTaken(&facts->taken);
}

// ---- AvailableModulePositions ----

HRESULT AvailableModulePositions::Init() {
  // The list starts empty and is not derived from a device: the parent here is the base channel or
  // base address that owns it, and AddPlaces fills it through Add.
  SetCollectionType(ctAvailableModulePositions);
  return S_OK;
}

// A missing position gives S_FALSE, which SUCCEEDED accepts, so a caller must test the returned
// pointer as well.
HRESULT AvailableModulePositions::get_ItemByType(DeviceModulePosition position, IModulePosition** item) {
  return com::Guarded(ClassId(), IAvailableModulePositions::iid, [&] { return LookupValue(position, item); });
}

HRESULT AvailableModulePositions::Add(DeviceModulePosition position) {
  return com::Guarded(ClassId(), _IIntAvailableModulePositions::iid, [&] { return AddValue(position); });
}

// Takes out one matching item per call; since Add accepts duplicates, a position added twice needs
// two removals.
HRESULT AvailableModulePositions::RemoveByDmp(DeviceModulePosition position) {
  return com::Guarded(ClassId(), _IIntAvailableModulePositions::iid, [&] { return RemoveValue(position); });
}

HRESULT AvailableModulePositions::GetByDmp(DeviceModulePosition position, IModulePosition** item) {
  return com::Guarded(ClassId(), _IIntAvailableModulePositions::iid, [&] { return GetByValue(position, item); });
}

// ---- AvailableBaseChannels ----

HRESULT AvailableBaseChannels::Init() {
  SetCollectionType(ctAvailableBaseChannels);
  // The filter must be set before Update, because Populate and Depopulate both read it. Update
  // also needs the parent: with none, FetchOwnerFacts returns VYX_E_NULL_POINTER and Init fails
  // with it.
  filter_.store(aiotUnknown);
  return Update();
}

HRESULT AvailableBaseChannels::get_AnalogIOType(AnalogIOType* type) {
  return Deliver(type, filter_.load());
}

// Changing the filter rebuilds the whole list, with new item objects even for channels that were
// there before. The new filter stays in force when Update fails.
HRESULT AvailableBaseChannels::put_AnalogIOType(AnalogIOType type) {
  filter_.store(type);
  return Update();
}

HRESULT AvailableBaseChannels::get_ItemByType(DeviceBaseChannel channel, IBaseChannel** item) {
  return com::Guarded(ClassId(), IAvailableBaseChannels::iid, [&] { return LookupValue(channel, item); });
}

// Only adds. Called on its own, without the emptying done in Update, it appends a second set of
// channels to those already listed.
HRESULT AvailableBaseChannels::Populate() {
  return com::Guarded(ClassId(), _IIntAvailableBaseChannels::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    return AddPlaces(OfferedBaseChannels(facts.device, filter_.load()));
  });
}

HRESULT AvailableBaseChannels::Depopulate() {
  return com::Guarded(ClassId(), _IIntAvailableBaseChannels::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    // The rules may name a channel that is not offered, or the same channel twice. That is no
    // error, because removing an absent value succeeds without change.
    for (const PlaceRemoval& removal : TakenBaseChannels(facts.device, facts.diffMode, filter_.load(), facts.taken)) {
      if (removal.modulePosition == PlaceRemoval::kWholePlace)
        RETURN_IF_FAILED(RemoveValue(removal.place));
      else
        RETURN_IF_FAILED(RemoveModulePosition(removal.place, removal.modulePosition));
    }
    return S_OK;
  });
}

// Affects this list only: the next Update brings the channel back unless the device reports it as
// taken.
HRESULT AvailableBaseChannels::RemoveByDbc(DeviceBaseChannel channel) {
  return com::Guarded(ClassId(), _IIntAvailableBaseChannels::iid, [&] { return RemoveValue(channel); });
}

HRESULT AvailableBaseChannels::GetByDbc(DeviceBaseChannel channel, IBaseChannel** item) {
  return com::Guarded(ClassId(), _IIntAvailableBaseChannels::iid, [&] { return GetByValue(channel, item); });
}

// If Populate fails, Depopulate is skipped and the old contents are not restored; the error goes
// to the caller.
HRESULT AvailableBaseChannels::Update() {
  return com::Guarded(ClassId(), _IIntAvailableBaseChannels::iid, [&]() -> HRESULT {
    RemoveEverything();
    RETURN_IF_FAILED(Populate());
    return Depopulate();
  });
}

HRESULT AvailableBaseChannels::RemoveModulePosition(LONG channel, LONG position) {
  // `place` is a plain pointer into the item, so `holder` must live until RemoveModuleOf is done
  // with it.
  CComPtr<IBaseChannel> holder;
  BaseChannel* place = Find(channel, holder);
  if (!place) return S_OK;
  bool empty = false;
  RETURN_IF_FAILED(RemoveModuleOf(*place, position, &empty));
  // A channel with module positions 0 and 1 stays after 0 is removed and goes after 1 is removed.
  // One offered without module positions counts as empty at once, so it goes on the first call.
  return empty ? RemoveValue(channel) : S_OK;
}

// ---- AvailableBaseAddresses ----

HRESULT AvailableBaseAddresses::Init() {
  SetCollectionType(ctAvailableBaseAddresses);
  filter_.store(diotUnknown);
  return Update();
}

HRESULT AvailableBaseAddresses::get_DigitalIOType(DigitalIOType* type) {
  return Deliver(type, filter_.load());
}

// As with the analog filter, the store comes before Update so that the rebuild uses the new type
// for both the addresses and their module positions.
HRESULT AvailableBaseAddresses::put_DigitalIOType(DigitalIOType type) {
  filter_.store(type);
  return Update();
}

HRESULT AvailableBaseAddresses::get_ItemByType(DeviceBaseAddress address, IBaseAddress** item) {
  return com::Guarded(ClassId(), IAvailableBaseAddresses::iid, [&] { return LookupValue(address, item); });
}

HRESULT AvailableBaseAddresses::Update() {
  return com::Guarded(ClassId(), _IIntAvailableBaseAddresses::iid, [&]() -> HRESULT {
    // Emptying comes first because AddPlaces does not look for duplicates.
    RemoveEverything();
    RETURN_IF_FAILED(Populate());
    return Depopulate();
  });
}

HRESULT AvailableBaseAddresses::GetByDba(DeviceBaseAddress address, IBaseAddress** item) {
  return com::Guarded(ClassId(), _IIntAvailableBaseAddresses::iid, [&] { return GetByValue(address, item); });
}

HRESULT AvailableBaseAddresses::Populate() {
  return com::Guarded(ClassId(), _IIntAvailableBaseAddresses::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    return AddPlaces(OfferedBaseAddresses(facts.device, filter_.load()));
  });
}

HRESULT AvailableBaseAddresses::Depopulate() {
  return com::Guarded(ClassId(), _IIntAvailableBaseAddresses::iid, [&]() -> HRESULT {
    // The facts are fetched again rather than handed over from Populate, so each of the two steps
    // can also be called by itself.
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    for (const PlaceRemoval& removal : TakenBaseAddresses(filter_.load(), facts.taken)) {
      if (removal.modulePosition == PlaceRemoval::kWholePlace)
        RETURN_IF_FAILED(RemoveByDba(removal.place));
      else
        RETURN_IF_FAILED(RemoveModulePosition(removal.place, removal.modulePosition));
    }
    return S_OK;
  });
}

// An address that is already gone counts as success, since several cards can take the same address
// or its partner.
HRESULT AvailableBaseAddresses::RemoveModulePosition(LONG address, LONG position) {
  CComPtr<IBaseAddress> holder;
  BaseAddress* place = Find(address, holder);
  if (!place) return S_OK;
  bool empty = false;
  RETURN_IF_FAILED(RemoveModuleOf(*place, position, &empty));
  return empty ? RemoveByDba(address) : S_OK;
}

// ---- AvailableCounterPositions ----

HRESULT AvailableCounterPositions::Init() {
  SetCollectionType(ctAvailableCounterPositions);
  // This filter starts at 16-bit and not at unknown. A Series 2000 device therefore first offers
  // four positions, while a device of the Tremolux 516 family offers none until another type is
  // set.
  filter_.store(dctDirect16bit);
  return Update();
}

HRESULT AvailableCounterPositions::get_CounterType(DeviceCounterType* type) {
  return Deliver(type, filter_.load());
}

HRESULT AvailableCounterPositions::put_CounterType(DeviceCounterType type) {
  filter_.store(type);
  return Update();
}

HRESULT AvailableCounterPositions::get_ItemByType(DeviceCounterPosition position, ICounterPosition** item) {
  return com::Guarded(ClassId(), IAvailableCounterPositions::iid, [&] { return LookupValue(position, item); });
}

HRESULT AvailableCounterPositions::Update() {
  return com::Guarded(ClassId(), _IIntAvailableCounterPositions::iid, [&]() -> HRESULT {
    RemoveEverything();
    RETURN_IF_FAILED(Populate());
    return Depopulate();
  });
}

HRESULT AvailableCounterPositions::Populate() {
  return com::Guarded(ClassId(), _IIntAvailableCounterPositions::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    return AddPlaces(OfferedCounterPositions(facts.device, filter_.load()));
  });
}

HRESULT AvailableCounterPositions::Depopulate() {
  return com::Guarded(ClassId(), _IIntAvailableCounterPositions::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    // Counter positions have no module positions, so a removal here is for the whole place and
    // modulePosition is not looked at.
    for (const PlaceRemoval& removal : TakenCounterPositions(filter_.load(), facts.taken))
      RETURN_IF_FAILED(RemoveValue(removal.place));
    return S_OK;
  });
}

HRESULT AvailableCounterPositions::RemoveByDcp(DeviceCounterPosition position) {
  return com::Guarded(ClassId(), _IIntAvailableCounterPositions::iid, [&] { return RemoveValue(position); });
}

HRESULT AvailableCounterPositions::GetByDcp(DeviceCounterPosition position, ICounterPosition** item) {
  return com::Guarded(ClassId(), _IIntAvailableCounterPositions::iid, [&] { return GetByValue(position, item); });
}

// ---- AvailableTimerPositions ----

HRESULT AvailableTimerPositions::Init() {
  SetCollectionType(ctAvailableTimerPositions);
  // There is no filter to set first; the device type and the timer outputs in use decide the list.
  return Update();
}

HRESULT AvailableTimerPositions::get_ItemByType(DeviceTimerPosition position, ITimerPosition** item) {
  return com::Guarded(ClassId(), IAvailableTimerPositions::iid, [&] { return LookupValue(position, item); });
}

// Appends without checking that the device has this output or that it is already listed; the next
// Update discards the addition.
HRESULT AvailableTimerPositions::Add(DeviceTimerPosition position) {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&] { return AddValue(position); });
}

HRESULT AvailableTimerPositions::Update() {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&]() -> HRESULT {
    RemoveEverything();
    RETURN_IF_FAILED(Populate());
    return Depopulate();
  });
}

HRESULT AvailableTimerPositions::RemoveByDtp(DeviceTimerPosition position) {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&] { return RemoveValue(position); });
}

HRESULT AvailableTimerPositions::GetByDtp(DeviceTimerPosition position, ITimerPosition** item) {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&] { return GetByValue(position, item); });
}

HRESULT AvailableTimerPositions::Depopulate() {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    // Takes out the outputs in use one by one; with both taken, the list ends up empty.
    for (const PlaceRemoval& removal : TakenTimerPositions(facts.taken)) RETURN_IF_FAILED(RemoveValue(removal.place));
    return S_OK;
  });
}

HRESULT AvailableTimerPositions::Populate() {
  return com::Guarded(ClassId(), _IIntAvailableTimerPositions::iid, [&]() -> HRESULT {
    OwnerFacts facts;
    RETURN_IF_FAILED(Facts(&facts));
    return AddPlaces(OfferedTimerPositions(facts.device));
  });
}

// ---- creation ----

HRESULT CreateAvailableBaseChannels(IUnknown* device, IAvailableBaseChannels** out) noexcept {
  // The device is passed as the parent that Facts later queries, and Init does the first fill, so
  // the device has to answer _IIntChannelOwner by then.
  return CreateChild<AvailableBaseChannels>(device, out);
}

HRESULT CreateAvailableBaseAddresses(IUnknown* device, IAvailableBaseAddresses** out) noexcept {
  return CreateChild<AvailableBaseAddresses>(device, out);
}

HRESULT CreateAvailableCounterPositions(IUnknown* device, IAvailableCounterPositions** out) noexcept {
  return CreateChild<AvailableCounterPositions>(device, out);
}

HRESULT CreateAvailableTimerPositions(IUnknown* device, IAvailableTimerPositions** out) noexcept {
  return CreateChild<AvailableTimerPositions>(device, out);
}

}  // namespace quendo
