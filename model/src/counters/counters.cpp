/*
 * Keeps a device's counters: adds them, saves them and loads them again. Loading goes through Add
 * as well, so a saved counter meets the same device checks as one a client adds. Add asks the
 * device about type and position before it creates anything, then gives the new counter its
 * parent, initialises it, appends it and places it. A loaded counter reads the rest of its element
 * only after that.
 */
#include "counters/counters.h"

#include <new>

#include "base/create.h"
#include "base/names.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "counters/counter_kinds.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
HRESULT Counters::Init() {
  SetCollectionType(ctCounters);
  return SetName(u"Counter Collection");
}

HRESULT Counters::Add(DeviceCounterType type, DeviceCounterPosition position, ICounter** counter) {
  if (!counter) return VYX_E_NULL_POINTER;
  *counter = nullptr;
  return com::Guarded(ClassId(), ICounters::iid, [&]() -> HRESULT {
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    BOOL answer = FALSE;
    // A device that fails to answer counts as one that says no: its own error code is replaced by
    // this refusal.
    if (FAILED(device->VerifyExpansionType(otCounter, type, &answer)) || !answer)
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, "This device does not support that counter type.");
    // The answer is read the other way round here: true means that the position is taken. The type
    // is passed too, since a 32-bit counter needs a second hardware counter.
    if (FAILED(device->IsCounterPositionOccupied(position, type, &answer)) || answer)
      return Report(VYX_E_POSITION_OCCUPIED);
    CComPtr<ICounter> made;
    RETURN_IF_FAILED(CreateCounterExpansion(type, &made));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(made.QueryInterface(&inner));
    // The parent comes before Init, so that the counter can already reach its device while it
    // initialises.
    RETURN_IF_FAILED(inner->put_Parent(device));
    RETURN_IF_FAILED(inner->Init());
    RETURN_IF_FAILED(AppendItem(made));
    CComPtr<_IIntCounter> place;
    RETURN_IF_FAILED(made.QueryInterface(&place));
    // A failure here leaves the counter in the collection.
    RETURN_IF_FAILED(place->SetCounterPosition(position));
    *counter = made.Detach();
    return S_OK;
  });
}

// ---- removal ----

bool Counters::NameMatches(BSTR itemName, BSTR wanted) const noexcept {
  return NamesEqual(com::BstrView(itemName), com::BstrView(wanted));
}

HRESULT Counters::UpdateACPs() {
  return UpdateDevicePlaces<_IIntAvailableCounterPositions>(&IDevice::get_AvailableCounterPositions);
}

// ---- persistence ----

HRESULT Counters::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid,
                      [&]() -> HRESULT { return CreateItemsNode(document, pkCounters, Items(), node); });
}

HRESULT Counters::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    // The callback returns nothing and so cannot stop the walk. The first failure is kept here,
    // and the callback returns at once for the children after it.
    HRESULT failure = S_OK;
    // A position is noted only after its Add succeeded. If two saved counters both name position 1
    // and Add refuses the second, Taken(1) is true and the refusal can tell that an earlier
    // element holds the place.
    SavedPlaces places;
    const HRESULT walked = ForEachSavedItem(node, pkCounter, ClassId(), [&](IQvnPersistNode* child) {
      if (FAILED(failure)) return;
      const SavedElement saved(child, ClassId(), IQvnPersist::iid);
      LONG type = 0;
      LONG position = 0;
      const HRESULT typeRead = saved.Read(pkCounterType, SavedDomain::Any(), &type);
      if (FAILED(typeRead)) {
        failure = typeRead;
        return;
      }
      const HRESULT positionRead = saved.Read(pkCounterPosition, SavedDomain::Any(), &position);
      if (FAILED(positionRead)) {
        failure = positionRead;
        return;
      }
      CComPtr<ICounter> counter;
      const HRESULT added =
          Add(static_cast<DeviceCounterType>(type), static_cast<DeviceCounterPosition>(position), &counter);
      if (FAILED(added)) {
        failure = saved.RefuseAdded(added, pkCounterType, pkCounterPosition, places.Taken(position));
        return;
      }
      places.Take(position);
      CComPtr<IQvnPersist> persist;
      failure = counter.QueryInterface(&persist);
      if (SUCCEEDED(failure)) failure = persist->ConsumeOwnNode(child);
    });
    // A failure of the walk itself goes before one met in an element.
    return FAILED(walked) ? walked : failure;
  });
}

HRESULT CreateCounterCollection(IUnknown* device, ICounters** out) noexcept {
  return CreateChild<Counters>(device, out);
}

HRESULT AppendCounterPlaces(ICounters* counters, PlacesTaken* places) noexcept {
  if (!counters || !places) return VYX_E_NULL_POINTER;
  LONG count = 0;
  RETURN_IF_FAILED(counters->get_Count(&count));
  // Items are numbered from 1, so the last index is count itself. On a failure, the places
  // appended so far stay in the list.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ICounter> counter;
    RETURN_IF_FAILED(counters->get_Item(i, &counter));
    CounterPlaceTaken place;
    RETURN_IF_FAILED(counter->get_CounterPosition(&place.position));
    RETURN_IF_FAILED(counter->get_CounterType(&place.type));
    try {
      places->counters.push_back(place);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

}  // namespace quendo
