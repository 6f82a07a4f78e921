// Finding, creating, changing and deleting devices through the applet's image.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/messages.h"

namespace vorq::config_store {
namespace {

using testing::Dword;
using testing::Text;

class DeviceStoreTest : public testing::StoreTest {
 protected:
  // Adds a device of the code, names it and saves it.
  void Add(std::int32_t code, const std::string& alias) {
    ASSERT_TRUE(devices_.addDevice(code).ok());
    DeviceRecord record = devices_.currentDevice();
    record.aliasName = alias;
    ASSERT_TRUE(devices_.updateCurrentDevice(record).ok());
  }

  DeviceStore devices_;
};

TEST_F(DeviceStoreTest, FindsByExactAliasAndOtherwiseMakesTheBlankRecordCurrent) {
  Add(13, "Oven");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.findDeviceByName("Oven"));
  EXPECT_EQ(devices_.currentFamily(), Family::Kelthn);
  EXPECT_EQ(devices_.currentSlot(), 0);

  EXPECT_FALSE(devices_.findDeviceByName("oven"));
  EXPECT_EQ(devices_.currentDevice(), DeviceRecord{});
  EXPECT_EQ(devices_.currentDevice().aliasName, "Computer");
  EXPECT_EQ(devices_.currentDevice().deviceType, -1);
  EXPECT_EQ(devices_.currentSlot(), -1);

  const auto found = findConfiguredDevice("Oven");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->family, Family::Kelthn);
  EXPECT_EQ(found->record.deviceType, 13);
  EXPECT_FALSE(findConfiguredDevice("OVEN").has_value());
}

TEST_F(DeviceStoreTest, AddTakesTheLowestFreeSlotAndItsDefaults) {
  PutUnit("Pelmr0", 0, "A");
  PutUnit("Pelmr2", 0, "B");
  devices_.loadDevices();

  ASSERT_TRUE(devices_.addDevice(4).ok());
  const DeviceRecord& added = devices_.currentDevice();
  EXPECT_EQ(devices_.currentSlot(), 1);
  EXPECT_EQ(added.aliasName, "Pelmora1");
  EXPECT_EQ(added.deviceType, 4);
  EXPECT_EQ(added.interruptLevel, 7);
  EXPECT_EQ(added.protocol, 1);
  EXPECT_EQ(added.parentAliasName, "Computer");
  EXPECT_EQ(added.ipAddress, "10.00.00.00");
  EXPECT_TRUE(added.isNew);
  EXPECT_TRUE(devices_.isConfigurationChanged());
  EXPECT_EQ(devices_.familyTable(Family::Pelmr).count, 3);
  EXPECT_FALSE(KeyExists("Pelmr1")) << "nothing is written before the first save";
  EXPECT_FALSE(devices_.boardsChanged());
}

struct DefaultsCase {
  std::int32_t code;
  const char* alias;
  std::int32_t baseAddress, dmaChannel, interruptLevel, socket, protocol;
  bool boards;
};

TEST_F(DeviceStoreTest, EachFamilyStartsFromItsDefaultRecord) {
  const DefaultsCase cases[] = {
      {5, "Ostrane0", 0x300, 5, 10, 0, 100, true},
      {19, "Ostrane2K0", -1, 0, 0, 0, 0, true},
      {10, "VyxPCCard0", 0, 0, 0, -1, 200, false},
      {13, "Kelthorn0", 0, 0, 7, 0, 1, false},
      {11, "Tremolux0", 0, 0, 7, 0, 1, false},
  };
  for (const DefaultsCase& c : cases) {
    DeviceStore fresh;
    ASSERT_TRUE(fresh.addDevice(c.code).ok());
    const DeviceRecord& r = fresh.currentDevice();
    EXPECT_EQ(r.aliasName, c.alias);
    EXPECT_EQ(r.deviceType, c.code);
    EXPECT_EQ(r.baseAddress, c.baseAddress) << c.alias;
    EXPECT_EQ(r.dmaChannel, c.dmaChannel) << c.alias;
    EXPECT_EQ(r.interruptLevel, c.interruptLevel) << c.alias;
    EXPECT_EQ(r.socket, c.socket) << c.alias;
    EXPECT_EQ(r.protocol, c.protocol) << c.alias;
    EXPECT_EQ(fresh.boardsChanged(), c.boards) << c.alias;
  }
  DeviceStore card;
  ASSERT_TRUE(card.addDevice(9).ok());
  EXPECT_EQ(card.currentDevice().vyxModel, 42252);
  EXPECT_EQ(card.currentDevice().driverInstance, 1);
}

TEST_F(DeviceStoreTest, DefaultNamesFollowTheFamilyNumberingAndNeverRepeatAName) {
  PutUnit("Trmlux0", 12, "Tremolux516");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.addDevice(11).ok());
  EXPECT_EQ(devices_.currentDevice().aliasName, "Tremolux1");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.addDevice(4127).ok());
  EXPECT_EQ(devices_.currentDevice().aliasName, "Tqm25_0");

  // "Pelmora2k%d" counts the code-23 units: after the first of two was
  // removed, the count names the one left; the next free number is taken.
  PutUnit("Pelmr2k1", 23, "Pelmora2k1");
  PutUnit("Kelthn0", 13, "PELMORA2K2");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.addDevice(23).ok());
  EXPECT_EQ(devices_.currentDevice().aliasName, "Pelmora2k3");
}

TEST_F(DeviceStoreTest, AddRefusesAFullFamilyAndCodesNotInUse) {
  for (int slot = 0; slot < kSlotsPerFamily; ++slot) PutUnit("Kelthn" + std::to_string(slot), 13, "K" + std::to_string(slot));
  devices_.loadDevices();
  ASSERT_TRUE(devices_.findDeviceByName("K5"));

  const StoreResult full = devices_.addDevice(13);
  EXPECT_EQ(full.outcome, Outcome::FamilyFull);
  EXPECT_EQ(full.message, "Maximum Device Allocation Exceeded");
  for (std::int32_t code : {14, 15, 24, 28, -1, 34, 4096, 5000}) {
    EXPECT_EQ(devices_.addDevice(code).outcome, Outcome::UnknownCode) << code;
  }
  EXPECT_EQ(devices_.currentDevice().aliasName, "K5") << "a refused add leaves the current device";
  EXPECT_FALSE(devices_.isConfigurationChanged());
}

TEST_F(DeviceStoreTest, UpdateRefusesBadRecordsAndWritesNothing) {
  Add(17, "Board");
  Add(3, "Unit");
  const auto before = ReadKey("Pelmr0");

  struct Refusal {
    const char* label;
    void (*change)(DeviceRecord&);
    Outcome outcome;
  };
  const Refusal refusals[] = {
      {"alias of 64 characters", [](DeviceRecord& r) { r.aliasName = std::string(64, 'x'); }, Outcome::InvalidRecord},
      {"alias with a NUL", [](DeviceRecord& r) { r.aliasName = std::string("a\0b", 3); }, Outcome::InvalidRecord},
      {"empty alias", [](DeviceRecord& r) { r.aliasName.clear(); }, Outcome::InvalidRecord},
      {"alias of the computer", [](DeviceRecord& r) { r.aliasName = "COMPUTER"; }, Outcome::InvalidRecord},
      {"serial number too long", [](DeviceRecord& r) { r.serialNum = std::string(70, '9'); }, Outcome::InvalidRecord},
      {"name of another device, other case", [](DeviceRecord& r) { r.aliasName = "bOARD"; }, Outcome::NameClash},
      {"code of another family", [](DeviceRecord& r) { r.deviceType = 17; }, Outcome::InvalidRecord},
      {"unused code", [](DeviceRecord& r) { r.deviceType = 25; }, Outcome::UnknownCode},
      {"expansion ports on a plain unit", [](DeviceRecord& r) { r.expPorts = 3; }, Outcome::InvalidRecord},
  };
  for (const Refusal& refusal : refusals) {
    DeviceRecord record = devices_.currentDevice();
    refusal.change(record);
    const StoreResult result = devices_.updateCurrentDevice(record);
    EXPECT_EQ(result.outcome, refusal.outcome) << refusal.label;
    EXPECT_FALSE(result.message.empty()) << refusal.label;
  }
  EXPECT_EQ(ReadKey("Pelmr0"), before);
  EXPECT_EQ(devices_.currentDevice().aliasName, "Unit");
  EXPECT_EQ(devices_.updateCurrentDevice(devices_.currentDevice()).ok(), true);
}

TEST_F(DeviceStoreTest, NameCheckComparesAcrossFamiliesWithoutRegardToCase) {
  PutUnit("Pelmr3", 1, "Twin");
  PutUnit("Ostrne3", 6, "TWIN");
  PutUnit("Trmlux0", 11, "Alone");
  devices_.loadDevices();
  ASSERT_TRUE(devices_.findDeviceByName("Twin"));
  EXPECT_TRUE(devices_.checkDeviceName());
  ASSERT_TRUE(devices_.findDeviceByName("Alone"));
  EXPECT_FALSE(devices_.checkDeviceName());
}

TEST_F(DeviceStoreTest, RemoveDeletesTheKeyAndAdvisesARebootOnlyForItsFamilies) {
  Add(13, "Oven");
  Add(6, "Isa");
  devices_ = DeviceStore{};  // a new session: no board added in it
  devices_.loadDevices();

  ASSERT_TRUE(devices_.findDeviceByName("Oven"));
  ASSERT_TRUE(devices_.removeDevice().ok());
  EXPECT_FALSE(KeyExists("Kelthn0"));
  EXPECT_FALSE(devices_.rebootAdvised());
  EXPECT_EQ(devices_.currentSlot(), -1);
  EXPECT_EQ(devices_.familyTable(Family::Kelthn).count, 0);

  ASSERT_TRUE(devices_.findDeviceByName("Isa"));
  ASSERT_TRUE(devices_.removeDevice().ok());
  EXPECT_FALSE(KeyExists("Ostrne0"));
  EXPECT_TRUE(devices_.rebootAdvised());

  EXPECT_EQ(devices_.removeDevice().outcome, Outcome::NoCurrentDevice);
  EXPECT_EQ(devices_.saveCurrentDevice().message, badDeviceText(-1));
  EXPECT_EQ(badDeviceText(-1), "saveCurrentDevice -- bad device -1\n");
}

TEST_F(DeviceStoreTest, RemoveAllDeletesEveryDeviceKeyAndNothingElse) {
  Add(13, "Oven");
  PutUnit("TRMLUX31", 11, "Last");
  PutUnit("Other", 11, "NotADeviceKey");
  PutText("", "LastError", "driver text");

  ASSERT_TRUE(devices_.removeAllDevices().ok());
  EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"Other"});
  EXPECT_EQ(ReadKey("").at("LastError"), Text("driver text"));
}

TEST_F(DeviceStoreTest, AliasNamesAreDataNeverPaths) {
  const std::string alias = "..\\..\\Evil\\Key";
  Add(13, alias);
  EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"Kelthn0"});
  EXPECT_EQ(ReadKey("Kelthn0").at("AliasName"), Text(alias));
  devices_.loadDevices();
  EXPECT_TRUE(devices_.findDeviceByName(alias));
}

TEST_F(DeviceStoreTest, TrimCutsTrailingBlanksControlsAndHighBytesAndKeeps63Characters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Unit 1  ", "Unit 1"},
      {"Unit\t\r\n", "Unit"},
      {"Unit\xC3\xA9", "Unit"},
      {" Lead", " Lead"},
      {std::string("Cut\0Tail", 8), "Cut"},
      {std::string(70, 'a'), std::string(63, 'a')},
      {std::string(62, 'a') + "  b", std::string(62, 'a')},
      {"", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trimDeviceName(text), trimmed) << text;
}

TEST_F(DeviceStoreTest, AFailedWriteIsReported) {
  Add(13, "Oven");
  // A store that cannot be opened (a folder): every write fails.
  registry::UseDatabase(folder_.string());
  const StoreResult result = devices_.saveCurrentDevice();
  EXPECT_EQ(result.outcome, Outcome::WriteFailed);
  EXPECT_NE(result.message.find("Kelthn0"), std::string::npos) << result.message;
}

}  // namespace
}  // namespace vorq::config_store
