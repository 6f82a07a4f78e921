// The store written for a simulated machine.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/simulated_machine.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::Text;

class SimulatedMachineTest : public testing::StoreTest {};

TEST_F(SimulatedMachineTest, DefaultMachineListsTheBoardsAndTheUnitsAndNothingElse) {
  PutUnit("Pelmr2k5", 4, "Stale");          // replaced
  PutUnit("Pelmr1", 14, "UnusedCode");       // a key with an unused code
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  PutUnit("Pelmr1", 14, "UnusedCode");

  const DeviceList list = readConfiguredDevices();
  // Family by family, in the store's order of families.
  const std::pair<const char*, std::int32_t> expected[] = {
      {"Pelmora1", 3}, {"Unit1", 23},       {"NetworkUnit", 0x1000 | 23}, {"IsaBoard", 7},
      {"PciBoard", 17}, {"Tremolux1", 12}, {"Kelthorn1", 13}, {"VyxPCCard0", 10},
  };
  ASSERT_EQ(list.devices.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(list.devices[i].record.aliasName, expected[i].first) << i;
    EXPECT_EQ(list.devices[i].record.deviceType, expected[i].second) << i;
  }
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
  // Port pair 1 on this computer, the address typed in.
  const auto network = ReadKey("Pelmr2k1");
  EXPECT_EQ(network.at("DeviceType"), Dword(23));
  EXPECT_EQ(network.at("ExpPorts"), Dword(3));
  EXPECT_EQ(network.at("Protocol"), Dword(7));
  EXPECT_EQ(network.at("InterruptLevel"), Dword(0));
  EXPECT_EQ(network.at("DMAChannel"), Dword(0x0100007F));
  EXPECT_EQ(network.at("IpAuto"), Dword(-1));
  EXPECT_EQ(network.at("IpAddress"), Text("127.0.0.1"));
  EXPECT_EQ(network.at("SerialNum"), Text("20003"));
  EXPECT_EQ(unit.at("SerialNum"), Text("20002")) << "the parallel unit's serial number is kept too";
  // The PC card in socket 0 with the range and interrupt its socket gave it.
  const auto card = ReadKey("VyxPCC0");
  EXPECT_EQ(card.at("Socket"), Dword(0));
  EXPECT_EQ(card.at("DeviceType"), Dword(10));
  EXPECT_EQ(card.at("BasePortAddress"), Dword(0x240));
  EXPECT_EQ(card.at("InterruptLevel"), Dword(9));
  EXPECT_EQ(card.at("Protocol"), Dword(0));
  // The Tremolux/516 on LPT2 in ECP mode.
  const auto tremolux = ReadKey("Trmlux0");
  EXPECT_EQ(tremolux.at("BasePortAddress"), Dword(1));
  EXPECT_EQ(tremolux.at("InterruptLevel"), Dword(5));
  EXPECT_EQ(tremolux.at("Protocol"), Dword(5));
  // The older Pelmora unit on LPT3 and the Kelthorn on LPT4, each in the slot
  // of its port, and the ISA board's jumpers.
  const auto older = ReadKey("Pelmr2");
  EXPECT_EQ(older.at("DeviceType"), Dword(3));
  EXPECT_EQ(older.at("BasePortAddress"), Dword(2));
  EXPECT_EQ(older.at("InterruptLevel"), Dword(12));
  EXPECT_EQ(older.at("Protocol"), Dword(3));
  const auto kelthorn = ReadKey("Kelthn3");
  EXPECT_EQ(kelthorn.at("DeviceType"), Dword(13));
  EXPECT_EQ(kelthorn.at("BasePortAddress"), Dword(3));
  EXPECT_EQ(kelthorn.at("InterruptLevel"), Dword(15));
  EXPECT_EQ(kelthorn.at("Protocol"), Dword(2));
  const auto isa = ReadKey("Ostrne0");
  EXPECT_EQ(isa.at("DeviceType"), Dword(7));
  EXPECT_EQ(isa.at("BasePortAddress"), Dword(0x300));
  EXPECT_EQ(isa.at("InterruptLevel"), Dword(10));
  EXPECT_EQ(isa.at("DMAChannel"), Dword(5));
}

TEST_F(SimulatedMachineTest, AUnitsSerialNumberIsKeptWhateverItsFamilyWrites) {
  constexpr SimulatedSetting kParallel[] = {{"BasePortAddress", 0}, {"InterruptLevel", 7}, {"SerialNum", std::string_view("4242")}};
  constexpr SimulatedSetting kNetwork[] = {{"IpAddress", std::string_view("127.0.0.1")}, {"SerialNum", std::string_view("77")}};
  const SimulatedDevice rows[] = {{23, 0, "Unit1", kParallel}, {0x1000 | 23, 1, "Net", kNetwork}, {23, 2, "Plain", {}}};
  ASSERT_TRUE(writeSimulatedMachineStore(rows).ok());
  const DeviceList list = readConfiguredDevices();
  ASSERT_EQ(list.devices.size(), 3u);
  EXPECT_EQ(list.devices[0].record.serialNum, "4242");
  EXPECT_EQ(list.devices[1].record.serialNum, "77");
  EXPECT_EQ(list.devices[2].record.serialNum, "0") << "none given: the default";
}

TEST_F(SimulatedMachineTest, RefusedRowsChangeNothing) {
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  const auto before = ReadKey("Ostrne2K0");
  const auto kelthornBefore = ReadKey("Kelthn3");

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
  EXPECT_EQ(ReadKey("Kelthn3"), kelthornBefore);
  EXPECT_FALSE(KeyExists("Kelthn1"));
}

TEST_F(SimulatedMachineTest, TheAppletSeesTheWrittenStoreAsSaved) {
  ASSERT_TRUE(writeSimulatedMachineStore().ok());
  DeviceStore devices;
  EXPECT_EQ(devices.loadDevices(), 9);  // the devices and the computer
  EXPECT_TRUE(devices.loadProblems().empty());
  for (const char* alias :
       {"PciBoard", "Unit1", "NetworkUnit", "Tremolux1", "Pelmora1", "Kelthorn1", "IsaBoard", "VyxPCCard0"}) {
    ASSERT_TRUE(devices.findDeviceByName(alias));
    const auto key = deviceKeyName(*devices.currentFamily(), devices.currentSlot());
    const auto before = ReadKey(key);
    ASSERT_TRUE(devices.saveCurrentDevice().ok());
    EXPECT_EQ(ReadKey(key), before) << alias;
  }
}

}  // namespace
}  // namespace vorq::config_store
