// Network units and the units on their expansion ports.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/messages.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::Text;

class NetworkUnitTest : public testing::StoreTest {
 protected:
  // A Tremolux516E "Net" at 10.1.2.3 with the children of the given codes,
  // all saved, then reloaded.
  void Build(std::initializer_list<std::int32_t> children) {
    ASSERT_TRUE(devices_.addDevice(4126).ok());
    DeviceRecord unit = devices_.currentDevice();
    unit.aliasName = "Net";
    unit.ipAddress = "10.1.2.3";
    unit.dmaChannel = 0x0302010A;
    ASSERT_TRUE(devices_.updateCurrentDevice(unit).ok());
    for (std::int32_t code : children) {
      ASSERT_TRUE(devices_.findDeviceByName("Net"));
      ASSERT_TRUE(devices_.addDevice(code).ok());
      ASSERT_TRUE(devices_.updateCurrentDevice(devices_.currentDevice()).ok());
    }
    devices_.loadDevices();
  }

  DeviceStore devices_;
};

TEST_F(NetworkUnitTest, AUnitAddedUnderANetworkUnitHangsOnItAndTakesItsAddress) {
  Build({32});
  const DeviceRecord& child = devices_.familyTable(Family::Pelmr2k).slots[0];
  EXPECT_EQ(child.aliasName, "Tqm40_0");
  EXPECT_EQ(child.parentAliasName, "Net");
  EXPECT_EQ(child.portIndex, 1);
  EXPECT_EQ(child.protocol, 7);
  EXPECT_EQ(child.ipAddress, "10.1.2.3");
  EXPECT_EQ(child.dmaChannel, 0x0302010A);
  EXPECT_EQ(child.deviceType, 32);

  const DeviceRecord& unit = devices_.familyTable(Family::Trmlux).slots[0];
  EXPECT_EQ(unit.deviceType, 4126);
  EXPECT_EQ(unit.expPorts, 3);
  EXPECT_EQ(unit.parentAliasName, "Computer");
}

TEST_F(NetworkUnitTest, OnlyUnitsHangOnANetworkUnitAndAtMostOnePerPort) {
  Build({32, 12, 3});
  ASSERT_TRUE(devices_.findDeviceByName("Net"));
  const StoreResult full = devices_.addDevice(33);
  EXPECT_EQ(full.outcome, Outcome::TooManyChildren);
  EXPECT_EQ(full.message, kTooManyChildrenText);

  // Boards and network units go to the computer whatever is selected.
  for (std::int32_t code : {17, 4119}) {
    ASSERT_TRUE(devices_.findDeviceByName("Net"));
    ASSERT_TRUE(devices_.addDevice(code).ok());
    EXPECT_EQ(devices_.currentDevice().parentAliasName, "Computer") << code;
  }
}

TEST_F(NetworkUnitTest, RenamingANetworkUnitCarriesNameAndAddressToItsChildren) {
  Build({32, 12});
  PutUnit("Pelmr0", 3, "Elsewhere");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.findDeviceByName("Net"));
  DeviceRecord unit = devices_.currentDevice();
  unit.aliasName = "Lab";
  unit.ipAddress = "192.168.7.9";
  unit.dmaChannel = 0x0907A8C0;
  ASSERT_TRUE(devices_.updateCurrentDevice(unit).ok());

  for (const char* key : {"Pelmr2k0", "Trmlux1"}) {
    const auto values = ReadKey(key);
    EXPECT_EQ(values.at("ParentAliasName"), Text("Lab")) << key;
    EXPECT_EQ(values.at("IpAddress"), Text("192.168.7.9")) << key;
    EXPECT_EQ(values.at("DMAChannel"), Dword(0x0907A8C0)) << key;
  }
  EXPECT_EQ(ReadKey("Pelmr0").at("ParentAliasName"), Text("Computer"));
  EXPECT_EQ(ReadKey("Trmlux0").at("AliasName"), Text("Lab"));
}

TEST_F(NetworkUnitTest, AParentIsRemovedOnlyAfterItsChildren) {
  Build({33});
  ASSERT_TRUE(devices_.findDeviceByName("Net"));
  const StoreResult refused = devices_.removeDevice();
  EXPECT_EQ(refused.outcome, Outcome::HasChildren);
  EXPECT_EQ(refused.message, "You can not remove a parent device until all it's children have been removed!");
  EXPECT_TRUE(KeyExists("Trmlux0"));
  EXPECT_EQ(devices_.currentDevice().aliasName, "Net");

  ASSERT_TRUE(devices_.findDeviceByName("Tqm41_0"));
  ASSERT_TRUE(devices_.removeDevice().ok());
  ASSERT_TRUE(devices_.findDeviceByName("Net"));
  ASSERT_TRUE(devices_.removeDevice().ok());
  EXPECT_TRUE(DeviceKeys().empty());
  EXPECT_TRUE(devices_.rebootAdvised());
}

}  // namespace
}  // namespace vorq::config_store
