// Counters: the device's collection of counter expansions. Add creates the
// counter class of the type at a free position; removal also takes the
// counter out of the acquisition's scan list.
#pragma once

#include "channels/expansion_collection.h"
#include "channels/channel_owner.h"
#include "quendo/counters_timers.h"

namespace quendo {

class Counters final : public ExpansionCollection<ICounters, _IIntCounters, &_IIntCounters::UpdateACPs> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Counters; }
  HRESULT Init() override;

  // ICounters
  HRESULT Add(DeviceCounterType type, DeviceCounterPosition position, ICounter** counter) override;
  // _IIntCounters
  HRESULT UpdateACPs() override;

  // IQvnPersist: element "Counters"; the reader adds each saved counter
  // again and hands it its element. The first failure ends the reading.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  // Counter names compare with the model's case folding.
  bool NameMatches(BSTR itemName, BSTR wanted) const noexcept override;
};

// The device's counter collection, with `device` as its parent.
HRESULT CreateCounterCollection(IUnknown* device, ICounters** out) noexcept;

// Appends the position and type of every counter of `counters` to places->counters.
HRESULT AppendCounterPlaces(ICounters* counters, PlacesTaken* places) noexcept;

}  // namespace quendo
