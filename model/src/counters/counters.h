// Counters: the device's collection of counter expansions. Add creates the
// counter class of the type at a free position; removal also takes the
// counter out of the acquisition's scan list.
#pragma once

#include "base/collection.h"
#include "channels/channel_owner.h"
#include "quendo/counters_timers.h"

namespace quendo {

class Counters final : public Collection<ICounters, _IIntCounters> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Counters; }
  HRESULT Init() override;

  // ICounters
  HRESULT Add(DeviceCounterType type, DeviceCounterPosition position, ICounter** counter) override;
  // IVyxCollFull
  HRESULT RemoveAll();
  HRESULT RemoveByIndex(LONG index);
  HRESULT RemoveByName(BSTR name);
  // _IIntCounters
  HRESULT UpdateACPs() override;

  // IQvnPersist: element "Counters"; the reader adds each saved counter
  // again and hands it its element. The first failure ends the reading.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  HRESULT RemoveFromScanList(IExpansion* expansion);
  HRESULT RemoveOne(LONG index);
};

// The device's counter collection, with `device` as its parent.
HRESULT CreateCounterCollection(IUnknown* device, ICounters** out) noexcept;

// Appends the position and type of every counter of `counters` to places->counters.
HRESULT AppendCounterPlaces(ICounters* counters, PlacesTaken* places) noexcept;

}  // namespace quendo
