// DigitalIOs: the device's collection of digital I/O cards. Add creates the
// card class of the type at a free base address and module position;
// removal also takes the card out of the acquisition's scan list; every
// change refreshes the device's AvailableBaseAddresses.
#pragma once

#include <vector>

#include "channels/expansion_collection.h"
#include "channels/channel_owner.h"
#include "quendo/digital_io.h"

namespace quendo {

class DigitalIOs final : public ExpansionCollection<IDigitalIOs, _IIntDigitalIOs, &_IIntDigitalIOs::UpdateABAs> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_DigitalIOs; }
  HRESULT Init() override;

  // IDigitalIOs (modulePosition optional: position 0)
  HRESULT Add(DigitalIOType type, DeviceBaseAddress baseAddress, VARIANT modulePosition, IDigitalIO** card) override;
  // _IIntDigitalIOs
  HRESULT UpdateABAs() override;

  // IQvnPersist: element DigitalIOs; the reader adds each saved card again
  // and hands it its element.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

// The place each card of `cards` takes, in the collection's order.
HRESULT ReadDigitalPlaces(IDigitalIOs* cards, std::vector<DigitalPlaceTaken>& places) noexcept;

// The device's digital I/O collection, with `device` as its parent.
HRESULT CreateDigitalIOCollection(IUnknown* device, IDigitalIOs** out) noexcept;

}  // namespace quendo
