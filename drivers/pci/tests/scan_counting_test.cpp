#include <gtest/gtest.h>

#include "drivers/pci/present_devices.h"
#include "drivers/pci/scan_counting.h"

namespace drivers::pci::testing {
namespace {

TEST(ScanCountingTest, CountsStayRightAcrossBothWraps) {
  struct Case {
    std::uint32_t count;
    std::uint16_t last, value;
    std::uint32_t extended;
  };
  const Case cases[] = {
      {0x00000010, 0x0010, 0x0020, 0x00000020},
      {0x0001FFF0, 0xFFF0, 0x0005, 0x00020005},  // the 16-bit counter wrapped
      {0xFFFFFFF0, 0xFFF0, 0x0010, 0x00000010},  // and the 32-bit count with it
  };
  for (const Case& c : cases) EXPECT_EQ(extendScanCount(c.count, c.last, c.value), c.extended);
  EXPECT_EQ(scansBetween(0xFFFFFFF0, 0x00000010), 0x20u);
  EXPECT_EQ(scansBetween(100, 133), 33u);
}

TEST(PresentDeviceNamesTest, IndicesAreDecimal) {
  EXPECT_EQ(presentDeviceKeyName(0), u"Ostrne2K0");
  EXPECT_EQ(presentDeviceKeyName(12), u"Ostrne2K12");
  EXPECT_EQ(presentDeviceAliasName(10), u"Ostrane2K10");
}

}  // namespace
}  // namespace drivers::pci::testing
