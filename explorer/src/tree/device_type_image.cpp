/*
 * Chooses a device's tree picture by scanning a table of device types, with a fallback picture for
 * types not listed. IsDeviceImage works from the image number alone, so it can tell a recognised
 * device from the fallback without knowing its type.
 */
#include "tree/device_type_image.h"

#include <algorithm>
#include <array>

namespace explorer::tree {
namespace {

struct DeviceImage {
  DeviceType type;
  int image;
};

// dtTremolux516E has the value of dtPelmora112 and so shares its picture.
constexpr std::array kDeviceImages{
    DeviceImage{dtPelmora100, 4},    DeviceImage{dtPelmora120, 4},    DeviceImage{dtPelmora200, 4},
    DeviceImage{dtPelmora260, 4},    DeviceImage{dtPelmora216, 4},    DeviceImage{dtKelthorn66, 4},
    DeviceImage{dtPelmora2000, 4},   DeviceImage{dtTqm41, 4},         DeviceImage{dtPelmora112, 4},
    DeviceImage{dtTqm40, 4},         DeviceImage{dtOstrane100, 20},   DeviceImage{dtOstrane112, 20},
    DeviceImage{dtOstrane200, 20},   DeviceImage{dtOstrane216, 20},   DeviceImage{dtOstrane2000, 20},
    DeviceImage{dtOstrane2001, 20},  DeviceImage{dtOstrane2002, 20},  DeviceImage{dtOstrane2003, 20},
    DeviceImage{dtOstrane2004, 20},  DeviceImage{dtOstrane2005, 20},  DeviceImage{dtVyx112, 24},
    DeviceImage{dtVyx216, 24},       DeviceImage{dtTremolux512, 2},   DeviceImage{dtTremolux516, 2},
    DeviceImage{dtTremolux512A, 2},  DeviceImage{dtTremolux516A, 2},  DeviceImage{dtTremolux512H, 2},
};

// Must stay outside the set accepted by IsDeviceImage, or unlisted devices would pass as
// recognised ones.
constexpr int kUnknownDeviceImage = 1;

}  // namespace

int DeviceTypeImage(DeviceType type) {
  const auto* row = std::find_if(kDeviceImages.begin(), kDeviceImages.end(),
                                 [type](const DeviceImage& entry) { return entry.type == type; });
  return row == kDeviceImages.end() ? kUnknownDeviceImage : row->image;
}

// Repeats the distinct image numbers of kDeviceImages by hand. A row with a new picture needs its
// number added here too, or its devices would count as unknown.
bool IsDeviceImage(int image) { return image == 2 || image == 4 || image == 20 || image == 24; }

}  // namespace explorer::tree
