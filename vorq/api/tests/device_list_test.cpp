// Listing the configured devices and reading their properties.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api_fixture.h"
#include "vorq/config_store/simulated_machine.h"
#include "registry/win32_registry.h"
#include "testing/gated_programs.h"
#include "testing/temp_folder.h"
#include "testing/temp_registry.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

class DeviceListTest : public ApiTest {};

TEST_F(DeviceListTest, CountAndListGiveTheConfiguredDevicesOnly) {
  DWORD count = 0;
  ASSERT_EQ(vyxGetDeviceCount(&count), VYX_ERROR_NONE);
  EXPECT_EQ(count, 8u) << "the key with an unused code is no device";

  std::array<char, 9 * VYX_NAME_BYTES> names;
  names.fill('\x7f');
  count = 9;
  ASSERT_EQ(vyxGetDeviceList(names.data(), &count), VYX_ERROR_NONE);
  ASSERT_EQ(count, 8u);
  // Family by family: the older Pelmora keys, the Pelmora/2000 keys, the
  // ISA board, the PCI boards, the Tremolux keys, the Kelthorn keys, the PC cards.
  const std::string expected[] = {"Pelmora1",  "Unit1",     "NetworkUnit", "IsaBoard",
                                  "PciBoard",  "Tremolux1", "Kelthorn1",   "VyxPCCard0"};
  for (int i = 0; i < 8; ++i) {
    const char* slot = names.data() + i * VYX_NAME_BYTES;
    EXPECT_STREQ(slot, expected[i].c_str());
    for (std::size_t b = expected[i].size(); b < VYX_NAME_BYTES; ++b) ASSERT_EQ(slot[b], '\0') << "slot " << i;
  }
  EXPECT_EQ(names[8 * VYX_NAME_BYTES], '\x7f') << "nothing written past the names";
}

TEST_F(DeviceListTest, TooFewSlotsOrNullPointersAreRefused) {
  std::array<char, VYX_NAME_BYTES> one{};
  DWORD count = 1;
  EXPECT_EQ(vyxGetDeviceList(one.data(), &count), VYX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(count, 8u) << "the slots needed";
  EXPECT_EQ(one[0], '\0') << "nothing written";
  EXPECT_EQ(vyxGetDeviceList(nullptr, &count), VYX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(vyxGetDeviceList(one.data(), nullptr), VYX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(vyxGetDeviceCount(nullptr), VYX_ERROR_BAD_ARGUMENT);
  VyxDeviceProperties properties{};
  EXPECT_EQ(vyxGetDeviceProperties(nullptr, &properties), VYX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(vyxGetDeviceProperties("PciBoard", nullptr), VYX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(lastError(), VYX_ERROR_BAD_ARGUMENT);
}

TEST_F(DeviceListTest, PropertiesStartWithTheDeviceTypeCode) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::int32_t baseAddress;
    std::int32_t interruptLevel;
    const char* parent;
  };
  const Case cases[] = {
      {"PciBoard", 17, 5, 0, "Computer"},  // bus 0, slot 5
      {"Unit1", 23, 0, 7, "Computer"},
      // A network unit gives its model's code, as stored, and the store's
      // interrupt level of a network unit, 0.
      {"NetworkUnit", 23, 0, 0, "Computer"},
      // The older units give their port index, the ISA board its I/O base.
      {"Pelmora1", 3, 2, 12, "Computer"},
      {"Kelthorn1", 13, 3, 15, "Computer"},
      {"IsaBoard", 7, 0x300, 10, "Computer"},
  };
  for (const Case& c : cases) {
    VyxDeviceProperties properties;
    std::memset(&properties, 0x55, sizeof properties);
    ASSERT_EQ(vyxGetDeviceProperties(c.name, &properties), VYX_ERROR_NONE) << c.name;
    std::int32_t firstField = 0;
    std::memcpy(&firstField, &properties, 4);
    EXPECT_EQ(firstField, c.code) << c.name;
    EXPECT_EQ(properties.baseAddress, c.baseAddress) << c.name;
    EXPECT_EQ(properties.interruptLevel, c.interruptLevel) << c.name;
    EXPECT_STREQ(properties.parentAliasName, c.parent) << c.name;
  }
  VyxDeviceProperties board{};
  ASSERT_EQ(vyxGetDeviceProperties("PciBoard", &board), VYX_ERROR_NONE);
  EXPECT_EQ(board.dmaChannel, 20001) << "a PCI board's serial number";

  const std::string tooLong(VYX_NAME_BYTES, 'A');
  VyxDeviceProperties untouched{};
  EXPECT_EQ(vyxGetDeviceProperties("Unused", &untouched), VYX_ERROR_NO_SUCH_DEVICE);
  EXPECT_EQ(vyxGetDeviceProperties(tooLong.c_str(), &untouched), VYX_ERROR_NAME_TOO_LONG);
  EXPECT_EQ(untouched.deviceType, 0);
}

TEST_F(DeviceListTest, VyxthermBoardsGiveTheirOwnCodeAndLongTextsAreCut) {
  constexpr std::string_view kLongSerial = "0123456789012345678901234567890123456789";  // 40 characters
  const config_store::SimulatedDevice devices[] = {{512, 1, "Therm", {}}, {23, 2, "LongSerial", {}}};
  ASSERT_TRUE(config_store::writeSimulatedMachineStore(devices).ok());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq\\Pelmr2k2", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "SerialNum", 0, REG_SZ, reinterpret_cast<const BYTE*>(kLongSerial.data()),
                           static_cast<DWORD>(kLongSerial.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);

  VyxDeviceProperties therm{};
  ASSERT_EQ(vyxGetDeviceProperties("Therm", &therm), VYX_ERROR_NONE);
  EXPECT_EQ(therm.deviceType, 512) << "Vyxtherm7A, kept as an Ostrane2000 key";
  VyxDeviceProperties unit{};
  ASSERT_EQ(vyxGetDeviceProperties("LongSerial", &unit), VYX_ERROR_NONE);
  EXPECT_EQ(std::string(unit.serialNum), kLongSerial.substr(0, sizeof unit.serialNum - 1));
}

}  // namespace
}  // namespace vorq::api::testing

namespace vorq::api::testing {
namespace {

// A computer whose store was never written gets the simulated machine's on
// first use; a store the configuration tool emptied stays empty.
TEST(FirstUseTest, ANeverWrittenStoreBecomesTheSimulatedMachinesAndAnEmptiedOneStaysEmpty) {
  vyxSetDefaultErrorHandler(nullptr);
  {
    test_support::TempRegistry registry("vorq-first-use");
    DWORD count = 0;
    ASSERT_EQ(vyxGetDeviceCount(&count), VYX_ERROR_NONE);
    EXPECT_EQ(count, 8u);
    VyxDeviceProperties properties{};
    EXPECT_EQ(vyxGetDeviceProperties("PciBoard", &properties), VYX_ERROR_NONE);
  }
  {
    test_support::TempRegistry registry("vorq-emptied");
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &root, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(root);
    DWORD count = 7;
    ASSERT_EQ(vyxGetDeviceCount(&count), VYX_ERROR_NONE);
    EXPECT_EQ(count, 0u);
  }
}

// Programs started together on a registry never written: whichever is first
// writes the simulated machine's store, and every one of them, the first
// and those that wait for it, lists every device of it.
TEST(FirstUseTest, ProgramsStartedTogetherOnAFreshRegistryEachFindEveryDevice) {
  constexpr int kRounds = 20, kPrograms = 5;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vorq_device_list_probe";
  // The store lists family by family; the names are the default machine's.
  const auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
      lines.push_back(text.substr(at, next - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  std::vector<std::string> expected;
  for (const config_store::SimulatedDevice& device : config_store::defaultSimulatedDevices()) {
    expected.emplace_back(device.aliasName);
  }
  std::sort(expected.begin(), expected.end());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const test_support::TempFolder folder("vorq-together");
    const std::string setting = "VORQ_REGISTRY=" + (folder / "registry.db").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).rfind("VORQ_REGISTRY=", 0) != 0) environment.emplace_back(*entry);
    }
    environment.push_back(setting);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    test_support::StartGate gate;
    ASSERT_TRUE(gate.ready());
    std::vector<test_support::StartGate::Program> started;
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    for (int k = 0; k < kPrograms; ++k) {
      started.push_back(gate.start(argv, envp.data()));
      ASSERT_GE(started.back().out, 0);
    }
    gate.open();  // all start at once
    for (const test_support::StartGate::Program& one : started) {
      const std::string said = test_support::ReadToEnd(one.out);
      int status = 0;
      ASSERT_EQ(waitpid(one.pid, &status, 0), one.pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
      EXPECT_EQ(sortedLines(said), expected) << said;
    }
  }
}

}  // namespace
}  // namespace vorq::api::testing
