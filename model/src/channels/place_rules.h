// The occupancy rules of the free-place catalogues, apart from COM: which
// places a device model offers for a filter ("populate") and which of them
// the device's expansions, counters and timer outputs take ("depopulate"),
// as a list of removals the catalogue applies in order.
#pragma once

#include <vector>

#include "channels/channel_owner.h"
#include "wintypes/wintypes.h"

namespace quendo {

// A place with the module positions it offers (empty for counter and timer
// positions).
struct OfferedPlace {
  LONG value;
  std::vector<LONG> modulePositions;
};

// Removes module position `modulePosition` of place `place` (and the place
// when it has none left), or the whole place when `modulePosition` is kWholePlace.
struct PlaceRemoval {
  static constexpr LONG kWholePlace = -1;
  LONG place;
  LONG modulePosition = kWholePlace;
};

std::vector<OfferedPlace> OfferedBaseChannels(DeviceType device, AnalogIOType filter);
std::vector<PlaceRemoval> TakenBaseChannels(DeviceType device, bool diffMode, AnalogIOType filter,
                                            const PlacesTaken& taken);

std::vector<OfferedPlace> OfferedBaseAddresses(DeviceType device, DigitalIOType filter);
std::vector<PlaceRemoval> TakenBaseAddresses(DigitalIOType filter, const PlacesTaken& taken);

std::vector<OfferedPlace> OfferedCounterPositions(DeviceType device, DeviceCounterType filter);
std::vector<PlaceRemoval> TakenCounterPositions(DeviceCounterType filter, const PlacesTaken& taken);

std::vector<OfferedPlace> OfferedTimerPositions(DeviceType device);
std::vector<PlaceRemoval> TakenTimerPositions(const PlacesTaken& taken);

}  // namespace quendo
