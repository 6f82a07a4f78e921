// The applet's tables on plain values: network addresses, the type lists of
// each system, the lines of the present-device list.
#include <gtest/gtest.h>

#include "applet/hardware_test.h"
#include "applet/ip_address.h"
#include "applet/present_devices.h"
#include "applet/type_lists.h"

namespace applet {
namespace {

TEST(IpAddressTest, TheAutomaticAddressComesFromTheSerialNumber) {
  EXPECT_EQ(automaticIpAddress("5"), "10.00.00.05");
  EXPECT_EQ(automaticIpAddress("1193046"), "10.18.52.86");
  EXPECT_EQ(automaticIpAddress("0"), "10.00.00.00");
}

TEST(IpAddressTest, PackingPutsTheFirstOctetLowestAndRefusesWhatWouldSpill) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> packed;
  };
  const Case cases[] = {
      {"10.00.00.05", 0x0500000Au},
      {"10.18.52.86", 0x5634120Au},
      {"127 0\t0.1", 0x0100007Fu},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"10.0.0.256", std::nullopt},   // an octet over 255 would carry into the next
      {"1.2.3.4.5", std::nullopt},    // a fifth part would shift by 32
      {"1.2.3", std::nullopt},
      {"1.2.x.4", std::nullopt},
      {"", std::nullopt},
      {"1.2.3.0004", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(packIpAddress(c.text), c.packed) << c.text;
}

TEST(TypeListTest, EachSystemOffersItsModels) {
  EXPECT_EQ(typeList(TypeListKind::Windows2000).size(), 33u);
  EXPECT_EQ(typeList(TypeListKind::WindowsNT4).size(), 30u);
  EXPECT_EQ(typeList(TypeListKind::Windows9x).size(), 30u);
  const std::vector<TypeEntry> children = typeList(TypeListKind::NetworkChild);
  const std::vector<TypeEntry> expected = {
      {"Pelmora200/260", 3}, {"Pelmora216", 4},   {"Pelmora2000A/2000X", 23}, {"Tremolux512", 11},
      {"Tremolux512A", 29},  {"Tremolux512H", 16}, {"Tremolux516", 12},       {"Tremolux516A", 30},
      {"Tqm40", 32},         {"Tqm41", 33}};
  EXPECT_EQ(children, expected);
  EXPECT_EQ(typeList(TypeListKind::Windows2000).front(), (TypeEntry{"Pelmora100", 0}));
  EXPECT_EQ(typeListKindFor(4126), TypeListKind::NetworkChild);
  EXPECT_EQ(typeListKindFor(-1), TypeListKind::Windows2000);
}

TEST(PresentDeviceLineTest, ABoardShowsItsPlaceSerialAndModel) {
  PresentDevice board{"Ostrne2K0", 17, (2 << 16) | 5, 20001u, 400};
  EXPECT_EQ(formatPresentDevice(board), "Bus 2, Slot 5, S/N 20001*, Model 2000 ");
  board.protocol = 500;
  EXPECT_EQ(formatPresentDevice(board), "Bus 2, Slot 5, S/N 20001*, Model 2000 cPCI");
  board.serialNumber.reset();
  EXPECT_EQ(formatPresentDevice(board), "Ostrne2K0 - invalid device info");
  board.deviceType = 5;
  EXPECT_EQ(formatPresentDevice(board), "Ostrne2K0 - unknown device type");
  EXPECT_EQ(formatPresentDevice(PresentDevice{"Ostrne2K0", 18, 5, 1u, 400}, 10), "Bus 0, Slo");
}

// A speed test's row shows a rate only when one was measured: the drivers
// answer 0 when their measurement could not be made (a unit too late to
// stream its samples), which the row shows as a failure.
TEST(SpeedTextTest, ARateIsShownOnlyWhenOneWasMeasured) {
  struct Case {
    const char* format;
    std::uint32_t rate;
    const char* shown;
  } cases[] = {
      {"--> %7u samples/sec\r\n", 0, "--> Failed\r\n"},
      {"--> %7u samples/sec\r\n", 1, "-->       1 samples/sec\r\n"},
      {"--> %7u samples/sec\r\n", 2841530, "--> 2841530 samples/sec\r\n"},
      {"--> %7u bytes/sec\r\n", 0, "--> Failed\r\n"},
      {"--> %7u bytes/sec\r\n", 1, "-->       1 bytes/sec\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(speedText(c.format, c.rate), c.shown) << c.format << " " << c.rate;
}

}  // namespace
}  // namespace applet
