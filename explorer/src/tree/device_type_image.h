// The picture of a device in the configuration tree, by its DeviceType.
#pragma once

#include "quendo/enums.h"

namespace explorer::tree {

// The image index of a device kind: 2 Tremolux, 4 Pelmora, Kelthorn and
// Tqm40/41, 20 Ostrane boards, 24 PC cards; 1 for every other value, which
// the tree shows as an unknown kind of hardware.
int DeviceTypeImage(DeviceType type);

// Whether an image index names a kind of device the tree can show.
bool IsDeviceImage(int image);

}  // namespace explorer::tree
