// The store written for a simulated machine.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/simulated_machine.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::Text;

class SimulatedMachineTest : public testing::StoreTest {};

TEST_F(SimulatedMachineTest, DefaultMachineListsThePciBoardAndTheUnitAndNothingElse) {
  PutUnit("Pelmr2k5", 4, "Stale");          // replaced
  PutUnit("Pelmr1", 14, "UnusedCode");       // a key with an unused code
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  PutUnit("Pelmr1", 14, "UnusedCode");

  const DeviceList list = readConfiguredDevices();
  ASSERT_EQ(list.devices.size(), 2u);
  EXPECT_EQ(list.devices[0].record.aliasName, "Unit1");
  EXPECT_EQ(list.devices[0].record.deviceType, 23);
  EXPECT_EQ(list.devices[1].record.aliasName, "PciBoard");
  EXPECT_EQ(list.devices[1].record.deviceType, 17);
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_EQ(list.problems[0].key, "Pelmr1");

  const auto board = ReadKey("Ostrne2K0");
  EXPECT_EQ(board.at("BasePortAddress"), Dword(5));
  EXPECT_EQ(board.at("DMAChannel"), Dword(20001));
  EXPECT_EQ(board.at("InterruptLevel"), Dword(0));
  EXPECT_EQ(board.at("Protocol"), Dword(400));
  EXPECT_EQ(board.at("ParentAliasName"), Text("Computer"));
  const auto unit = ReadKey("Pelmr2k0");
  EXPECT_EQ(unit.at("BasePortAddress"), Dword(0));
  EXPECT_EQ(unit.at("InterruptLevel"), Dword(7));
  EXPECT_EQ(unit.at("Protocol"), Dword(1));
}

TEST_F(SimulatedMachineTest, RefusedRowsChangeNothing) {
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  const auto before = ReadKey("Ostrne2K0");

  constexpr SimulatedSetting kUnknownValue[] = {{"Speed", 3}};
  constexpr SimulatedSetting kTextForNumber[] = {{"Protocol", std::string_view("fast")}};
  constexpr SimulatedSetting kNumberForText[] = {{"IpAddress", 10}};
  const std::string longAlias(64, 'a');
  const SimulatedDevice rows[][2] = {
      {{14, 0, "Unused", {}}, {13, 0, "Oven", {}}},
      {{13, 32, "Oven", {}}, {13, 0, "Oven2", {}}},
      {{13, 0, "Oven", {}}, {13, 1, "OVEN", {}}},
      {{13, 0, "Oven", {}}, {13, 0, "Other", {}}},
      {{13, 0, "Oven", kUnknownValue}, {13, 1, "Oven2", {}}},
      {{13, 0, "Oven", kTextForNumber}, {13, 1, "Oven2", {}}},
      {{13, 0, "Oven", kNumberForText}, {13, 1, "Oven2", {}}},
      {{13, 0, longAlias, {}}, {13, 1, "Oven2", {}}},
      {{13, 0, "Computer", {}}, {13, 1, "Oven2", {}}},
  };
  for (const auto& pair : rows) {
    const StoreResult result = writeSimulatedMachineStore(pair);
    EXPECT_FALSE(result.ok()) << pair[0].aliasName << " / " << pair[1].aliasName;
    EXPECT_FALSE(result.message.empty());
  }
  EXPECT_EQ(ReadKey("Ostrne2K0"), before);
  EXPECT_FALSE(KeyExists("Kelthn0"));
}

TEST_F(SimulatedMachineTest, TheAppletSeesTheWrittenStoreAsSaved) {
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  DeviceStore devices;
  EXPECT_EQ(devices.loadDevices(), 3);
  EXPECT_TRUE(devices.loadProblems().empty());
  for (const char* alias : {"PciBoard", "Unit1"}) {
    ASSERT_TRUE(devices.findDeviceByName(alias));
    const auto key = deviceKeyName(*devices.currentFamily(), devices.currentSlot());
    const auto before = ReadKey(key);
    ASSERT_TRUE(devices.saveCurrentDevice().ok());
    EXPECT_EQ(ReadKey(key), before) << alias;
  }
}

}  // namespace
}  // namespace vorq::config_store
