// Vyxtherm boards: Ostrane/2000 keys that carry their Vyxtherm code.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"

namespace vorq::config_store {
namespace {

using testing::Dword;

class VyxthermTest : public testing::StoreTest {};

TEST_F(VyxthermTest, ANewBoardIsStoredWithItsBoardCodeAndStaysAVyxthermAfterReload) {
  const std::pair<std::int32_t, std::int32_t> codes[] = {{256, 22}, {512, 17}, {1024, 22}, {2048, 18}};
  for (const auto& [vyxtherm, board] : codes) {
    DeviceStore devices;
    ASSERT_TRUE(devices.removeAllDevices().ok());
    ASSERT_TRUE(devices.addDevice(vyxtherm).ok());
    EXPECT_TRUE(devices.vyxthermCreated());
    EXPECT_EQ(devices.vyxthermCode(), vyxtherm);
    EXPECT_EQ(devices.currentType(), vyxtherm);
    EXPECT_EQ(devices.currentFamily(), Family::Ostrne2K);
    EXPECT_EQ(devices.currentDevice().deviceType, board);
    EXPECT_EQ(devices.currentDevice().aliasName, "Vyxtherm0");
    EXPECT_TRUE(devices.boardsChanged());

    // Saved as the sheet opens, before a present board is chosen.
    ASSERT_TRUE(devices.saveCurrentDevice().ok());
    EXPECT_TRUE(devices.rebootAdvised());
    EXPECT_EQ(ReadKey("Ostrne2K0").at("DeviceType"), Dword(board));
    EXPECT_EQ(ReadKey("Ostrne2K0").at("InterruptLevel"), Dword(vyxtherm));

    devices.loadDevices();
    ASSERT_TRUE(devices.findDeviceByName("Vyxtherm0"));
    EXPECT_EQ(vyxthermCodeOf(devices.currentDevice()), vyxtherm);
    EXPECT_EQ(devices.currentType(), vyxtherm);
    EXPECT_FALSE(devices.vyxthermCreated());
  }
}

TEST_F(VyxthermTest, APageRecordCarryingTheVyxthermCodeIsStoredWithTheBoardCode) {
  DeviceStore devices;
  ASSERT_TRUE(devices.addDevice(19).ok());
  DeviceRecord record = devices.currentDevice();
  record.deviceType = 2048;
  record.interruptLevel = 2048;
  ASSERT_TRUE(devices.updateCurrentDevice(record).ok());
  EXPECT_EQ(ReadKey("Ostrne2K0").at("DeviceType"), Dword(18));
  EXPECT_EQ(devices.familyTable(Family::Ostrne2K).slots[0].deviceType, 18);
}

TEST_F(VyxthermTest, OnlyAPciBoardWithAVyxthermCodeIsOne) {
  DeviceRecord record;
  record.deviceType = 17;
  for (std::int32_t level : {-1, 0, 255, 300}) {
    record.interruptLevel = level;
    EXPECT_FALSE(vyxthermCodeOf(record).has_value()) << level;
  }
  record.interruptLevel = 1024;
  EXPECT_EQ(vyxthermCodeOf(record), 1024);
  record.deviceType = 5;
  EXPECT_FALSE(vyxthermCodeOf(record).has_value());
}

}  // namespace
}  // namespace vorq::config_store
