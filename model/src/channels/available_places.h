// The device's catalogues of free places: base channels, base addresses,
// counter and timer positions (each base channel and base address carries
// its own free module positions). The device creates the four with itself
// as parent; it must answer _IIntChannelOwner (channels/channel_owner.h).
// Each fills itself in Init; the device's collections call
// _IIntAvailable*::Update after every change of expansions.
#pragma once

#include "quendo/catalogues.h"
#include "wintypes/wintypes.h"

namespace quendo {

HRESULT CreateAvailableBaseChannels(IUnknown* device, IAvailableBaseChannels** out) noexcept;
HRESULT CreateAvailableBaseAddresses(IUnknown* device, IAvailableBaseAddresses** out) noexcept;
HRESULT CreateAvailableCounterPositions(IUnknown* device, IAvailableCounterPositions** out) noexcept;
HRESULT CreateAvailableTimerPositions(IUnknown* device, IAvailableTimerPositions** out) noexcept;

}  // namespace quendo
