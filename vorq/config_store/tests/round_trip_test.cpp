// A device of each family and write layout is saved, its key read raw (every
// value with its type), loaded back and saved again unchanged.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::RawValues;
using testing::Text;

struct RoundTripCase {
  const char* label;
  std::int32_t code;
  std::int32_t interruptLevel;  // a Vyxtherm board keeps its code there
  const char* keyName;
  RawValues expected;
  friend void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.label; }
};

// Every case saves the record that Distinctive() gives.
const RawValues kUnitKey = {
    {"BasePortAddress", Dword(2)}, {"DMAChannel", Dword(3)},        {"InterruptLevel", Dword(5)},
    {"Protocol", Dword(4)},        {"ExpPorts", Dword(0)},          {"IpAddress", Text("192.168.0.9")},
    {"ParentAliasName", Text("Computer")}, {"AliasName", Text("Dev")},
};
const RawValues kBoardKey = {
    {"BasePortAddress", Dword(0x1234)}, {"DMAChannel", Dword(3)},   {"InterruptLevel", Dword(5)},
    {"Protocol", Dword(4)},             {"ExpPorts", Dword(0)},     {"IpAddress", Text("192.168.0.9")},
    {"ParentAliasName", Text("Computer")}, {"AliasName", Text("Dev")},
};
const RawValues kNetworkKey = {
    {"BasePortAddress", Dword(2)}, {"DMAChannel", Dword(3)}, {"InterruptLevel", Dword(0)},
    {"Protocol", Dword(7)},        {"ExpPorts", Dword(3)},   {"IpAuto", Dword(-1)},
    {"IpAddress", Text("192.168.0.9")}, {"SerialNum", Text("S42")},
    {"ParentAliasName", Text("Computer")}, {"AliasName", Text("Dev")},
};

RawValues With(RawValues values, const RawValues& changes) {
  for (const auto& [name, value] : changes) values[name] = value;
  return values;
}

const RoundTripCase kCases[] = {
    {"Pelmora", 3, 5, "Pelmr0", With(kUnitKey, {{"DeviceType", Dword(3)}})},
    {"Pelmora2000", 23, 5, "Pelmr2k0", With(kUnitKey, {{"DeviceType", Dword(23)}})},
    {"Pelmora2000E", 4119, 5, "Pelmr2k0", With(kNetworkKey, {{"DeviceType", Dword(23)}})},
    {"OstraneIsa", 5, 5, "Ostrne0", With(kBoardKey, {{"DeviceType", Dword(5)}})},
    {"Ostrane2000", 17, 5, "Ostrne2K0", With(kBoardKey, {{"DeviceType", Dword(17)}})},
    {"Vyxtherm14A", 2048, 2048, "Ostrne2K0",
     With(kBoardKey, {{"DeviceType", Dword(18)}, {"InterruptLevel", Dword(2048)}})},
    {"Tremolux516", 12, 5, "Trmlux0", With(kUnitKey, {{"DeviceType", Dword(12)}})},
    {"Tqm25", 4127, 5, "Trmlux0", With(kNetworkKey, {{"DeviceType", Dword(31)}})},
    {"Kelthorn", 13, 5, "Kelthn0", With(kUnitKey, {{"DeviceType", Dword(13)}, {"DMAChannel", Dword(0)}})},
    {"PcCard", 10, 5, "VyxPCC0",
     {{"Socket", Dword(1)},
      {"BasePortAddress", Dword(0x1234)},
      {"DMAChannel", Dword(0)},
      {"InterruptLevel", Dword(5)},
      {"DeviceType", Dword(10)},
      {"Protocol", Dword(0)},
      {"ExpPorts", Dword(0)},
      {"DriverInstance", Dword(8)},
      {"VyxModel", Dword(77)},
      {"ParentAliasName", Text("Computer")},
      {"AliasName", Text("Dev")}}},
};

DeviceRecord Distinctive(const DeviceRecord& created, std::int32_t interruptLevel) {
  DeviceRecord record = created;
  record.baseAddress = 0x1234;
  record.portIndex = 2;
  record.dmaChannel = 3;
  record.interruptLevel = interruptLevel;
  record.socket = 1;
  record.protocol = 4;
  record.vyxModel = 77;
  record.driverInstance = 8;
  record.ipAuto = -1;
  record.ipAddress = "192.168.0.9";
  record.serialNum = "S42";
  record.aliasName = "Dev";
  return record;
}

class RoundTripTest : public testing::StoreTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, KeyHoldsEveryValueWithItsTypeAndLoadsBackUnchanged) {
  const RoundTripCase& c = GetParam();
  DeviceStore devices;
  ASSERT_TRUE(devices.addDevice(c.code).ok());
  ASSERT_TRUE(devices.updateCurrentDevice(Distinctive(devices.currentDevice(), c.interruptLevel)).ok());

  const RawValues written = ReadKey(c.keyName);
  EXPECT_EQ(written, c.expected);

  ASSERT_EQ(devices.loadDevices(), 2);
  EXPECT_TRUE(devices.loadProblems().empty());
  ASSERT_TRUE(devices.findDeviceByName("Dev"));
  EXPECT_EQ(devices.currentType(), c.code);
  ASSERT_TRUE(devices.saveCurrentDevice().ok());
  EXPECT_EQ(ReadKey(c.keyName), written);
}

INSTANTIATE_TEST_SUITE_P(EachLayout, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vorq::config_store
