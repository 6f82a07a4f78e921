// The pictures of the device kinds in the configuration tree.
#include <gtest/gtest.h>

#include "tree/device_type_image.h"

namespace {

using explorer::tree::DeviceTypeImage;
using explorer::tree::IsDeviceImage;

struct ImageCase {
  DeviceType type;
  int image;
};

TEST(DeviceTypeImageTest, EachFamilyHasItsPictureAndEveryOtherValueIsUnknown) {
  // Picture 1 stands for unknown. The types dtPelmora2001 to dtPelmora2004 belong there although
  // dtPelmora2000 has picture 4, and so does a bare number cast to the type.
  const ImageCase cases[] = {
      {dtPelmora100, 4},   {dtPelmora216, 4},   {dtKelthorn66, 4},    {dtPelmora2000, 4},   {dtTqm41, 4},
      {dtTqm40, 4},        {dtPelmora112, 4},   {dtTremolux516E, 4},  {dtOstrane100, 20},   {dtOstrane216, 20},
      {dtOstrane2000, 20}, {dtOstrane2005, 20}, {dtVyx112, 24},       {dtVyx216, 24},       {dtTremolux512, 2},
      {dtTremolux516A, 2}, {dtTremolux512H, 2}, {dtUnknown, 1},       {dtPelmora2001, 1},   {dtPelmora2002, 1},
      {dtPelmora2003, 1},  {dtPelmora2004, 1},  {static_cast<DeviceType>(12345), 1},
  };
  for (const ImageCase& c : cases) {
    EXPECT_EQ(DeviceTypeImage(c.type), c.image) << "type " << c.type;
    // Only picture 1 is not a device's: dtVyx112 gives 24, so true is expected, while dtUnknown
    // gives 1 and expects false.
    EXPECT_EQ(IsDeviceImage(DeviceTypeImage(c.type)), c.image != 1) << "type " << c.type;
  }
}

}  // namespace
