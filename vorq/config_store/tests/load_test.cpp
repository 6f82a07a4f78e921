// Loading keys that other writers, older versions or damage left.
#include <gtest/gtest.h>

#include <algorithm>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::Text;

class LoadTest : public testing::StoreTest {};

std::vector<std::int32_t> Codes(const DeviceList& list) {
  std::vector<std::int32_t> codes;
  for (const ConfiguredDevice& device : list.devices) codes.push_back(device.record.deviceType);
  return codes;
}

TEST_F(LoadTest, MissingOptionalValuesTakeTheirDefaultsAndTheStoreGainsExpPortsAndParent) {
  PutUnit("Pelmr2k0", 23, "Bare");
  PutUnit("Pelmr2k1", 23, "Untouched");

  const DeviceList readOnly = readConfiguredDevices();
  ASSERT_EQ(readOnly.devices.size(), 2u);
  EXPECT_FALSE(ReadKey("Pelmr2k1").contains("ParentAliasName")) << "a reader must not write";

  DeviceStore devices;
  EXPECT_EQ(devices.loadDevices(), 3);
  const DeviceRecord& loaded = devices.familyTable(Family::Pelmr2k).slots[0];
  EXPECT_EQ(loaded.expPorts, 0);
  EXPECT_EQ(loaded.ipAuto, 0);
  EXPECT_EQ(loaded.ipAddress, "10.00.00.00");
  EXPECT_EQ(loaded.serialNum, "0");
  EXPECT_EQ(loaded.parentAliasName, "Computer");
  EXPECT_FALSE(loaded.isNew);
  const auto key = ReadKey("Pelmr2k0");
  EXPECT_EQ(key.at("ExpPorts"), Dword(0));
  EXPECT_EQ(key.at("ParentAliasName"), Text("Computer"));
  EXPECT_FALSE(key.contains("IpAddress"));
}

TEST_F(LoadTest, KeyNamesMatchWithoutRegardToCase) {
  PutUnit("OSTRNE2k0", 17, "Board");
  PutUnit("pelmr2K1", 23, "Unit");

  DeviceStore devices;
  EXPECT_EQ(devices.loadDevices(), 3);
  EXPECT_EQ(devices.familyTable(Family::Ostrne2K).slots[0].aliasName, "Board");
  EXPECT_EQ(devices.familyTable(Family::Pelmr2k).slots[1].aliasName, "Unit");

  ASSERT_TRUE(devices.findDeviceByName("Board"));
  ASSERT_TRUE(devices.saveCurrentDevice().ok());
  std::vector<std::string> keys = DeviceKeys();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"OSTRNE2k0", "pelmr2K1"})) << "saved into the same key";
}

TEST_F(LoadTest, KeysWithCodesTheirFamilyDoesNotKeepAreSkipped) {
  PutUnit("Ostrne2K0", 17, "PciBoard");
  PutUnit("Pelmr2k0", 23, "Unit1");
  PutUnit("Pelmr1", 14, "Unused");        // code not in use
  PutUnit("Trmlux0", 5, "IsaInTremolux");  // a code of another family
  PutUnit("Pelmr2", 3, "FakeNetwork");     // ExpPorts would make it 0x1003
  PutDword("Pelmr2", "ExpPorts", 3);

  const DeviceList list = readConfiguredDevices();
  EXPECT_EQ(Codes(list), (std::vector<std::int32_t>{23, 17}));
  ASSERT_EQ(list.problems.size(), 3u);
  for (const LoadProblem& problem : list.problems) {
    EXPECT_TRUE(problem.keySkipped);
    EXPECT_NE(problem.message.find("is not a device of the"), std::string::npos) << problem.message;
  }
  EXPECT_TRUE(KeyExists("Pelmr1")) << "a skipped key stays in the registry";
}

TEST_F(LoadTest, NetworkUnitTakesItsBitFromExpPorts) {
  PutUnit("Trmlux0", 30, "Tremolux516E0");
  PutDword("Trmlux0", "ExpPorts", 3);

  DeviceStore devices;
  devices.loadDevices();
  ASSERT_TRUE(devices.findDeviceByName("Tremolux516E0"));
  EXPECT_EQ(devices.currentDevice().deviceType, 4126);
  ASSERT_TRUE(devices.saveCurrentDevice().ok());
  EXPECT_EQ(ReadKey("Trmlux0").at("DeviceType"), Dword(30));
}

struct MalformedCase {
  const char* label;
  const char* value;
  DWORD type;
  std::vector<BYTE> bytes;
  bool skipped;
  const char* message;
  friend void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.label; }
};

std::vector<BYTE> Bytes(const std::string& text, bool withNul = true) {
  std::vector<BYTE> bytes(text.begin(), text.end());
  if (withNul) bytes.push_back(0);
  return bytes;
}

const MalformedCase kMalformed[] = {
    {"TypeAsText", "DeviceType", registry::kTypeSz, Bytes("23"), true, "DeviceType is REG_SZ, not REG_DWORD"},
    {"ShortDword", "DMAChannel", registry::kTypeDword, {1, 0}, true, "DMAChannel holds 2 bytes, not 4"},
    {"LongAlias", "AliasName", registry::kTypeSz, Bytes(std::string(100, 'A')), true,
     "AliasName is longer than 63 characters"},
    {"AliasAsBinary", "AliasName", registry::kTypeBinary, Bytes("Unit"), true, "AliasName is REG_BINARY, not REG_SZ"},
    {"LongAddress", "IpAddress", registry::kTypeSz, Bytes(std::string(64, '1')), false,
     "IpAddress is longer than 63 characters"},
    {"ExpPortsAsText", "ExpPorts", registry::kTypeSz, Bytes("3"), false, "ExpPorts is REG_SZ, not REG_DWORD"},
    {"ParentAsMultiSz", "ParentAliasName", registry::kTypeMultiSz, Bytes("Net\0", true), false,
     "ParentAliasName is REG_MULTI_SZ, not REG_SZ"},
};

class MalformedTest : public LoadTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTest, SkipsTheKeyOrFallsBackToTheDefaultWithAClearReason) {
  const MalformedCase& c = GetParam();
  PutUnit("Pelmr2k4", 23, "Unit");
  PutBytes("Pelmr2k4", c.value, c.type, c.bytes);

  DeviceStore devices;
  EXPECT_EQ(devices.loadDevices(), c.skipped ? 1 : 2);
  ASSERT_EQ(devices.loadProblems().size(), 1u);
  const LoadProblem& problem = devices.loadProblems()[0];
  EXPECT_EQ(problem.key, "Pelmr2k4");
  EXPECT_EQ(problem.message, c.message);
  EXPECT_EQ(problem.keySkipped, c.skipped);
  if (!c.skipped) {
    const DeviceRecord& loaded = devices.familyTable(Family::Pelmr2k).slots[4];
    EXPECT_EQ(loaded.ipAddress, "10.00.00.00");
    EXPECT_EQ(loaded.expPorts, 0);
    EXPECT_EQ(loaded.parentAliasName, "Computer");
    EXPECT_EQ(ReadKey("Pelmr2k4").at(c.value).type, c.type) << "a malformed value is not overwritten by loading";
  }
}

INSTANTIATE_TEST_SUITE_P(Values, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LoadTest, RequiredValuesDependOnTheFamily) {
  PutUnit("Pelmr0", 2, "NoIrq");
  ASSERT_EQ(store().DeleteValue(CreateKey("Pelmr0"), "InterruptLevel"), registry::Status::Ok);
  // A PC card needs only Socket, DeviceType and AliasName.
  PutDword("VyxPCC0", "Socket", 2);
  PutDword("VyxPCC0", "DeviceType", 9);
  PutText("VyxPCC0", "AliasName", "Card");

  const DeviceList list = readConfiguredDevices();
  ASSERT_EQ(list.devices.size(), 1u);
  EXPECT_EQ(list.devices[0].record.aliasName, "Card");
  EXPECT_EQ(list.devices[0].record.vyxModel, 0xA50C) << "absent values take the family's defaults";
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_EQ(list.problems[0].message, "InterruptLevel is missing");
}

TEST_F(LoadTest, TextWithoutItsNulReadsWhole) {
  PutUnit("Kelthn0", 13, "x");
  PutBytes("Kelthn0", "AliasName", registry::kTypeSz, Bytes("Kelthorn0", false));
  ASSERT_TRUE(findConfiguredDevice("Kelthorn0").has_value());
}

}  // namespace
}  // namespace vorq::config_store
