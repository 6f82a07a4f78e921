#include "drivers/common/host/registry_value.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>

#include "registry/win32_registry.h"
#include "testing/temp_registry.h"

namespace drivers::common {
namespace {

class DriverRegistryValue : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX0", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD protocol = 7;
    RegSetValueExA(key, "Protocol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&protocol), sizeof protocol);
    RegSetValueExA(key, "Text", 0, REG_BINARY, reinterpret_cast<const BYTE*>("0123456789"), 10);
    RegCloseKey(key);
  }
  test_support::TempRegistry registry_{"driver-registry"};
};

TEST_F(DriverRegistryValue, ReadsAValueThatFits) {
  bool present = false;
  EXPECT_EQ(readRegistryDword("vorq\\TRMLUX0", "Protocol", &present), 7u);
  EXPECT_TRUE(present);
  std::array<char, 16> buffer;
  buffer.fill('#');
  EXPECT_EQ(accessRegistryValue("vorq\\trmlux0", "text", REG_BINARY, buffer.data(), 16, false), 10u);
  EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");
  EXPECT_EQ(buffer[10], '\0');  // the rest was zero-filled first
}

TEST_F(DriverRegistryValue, AMissingOrTooLongValueReadsAsZeroWithAZeroBuffer) {
  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case c :
       {Case{"vorq\\TRMLUX0", "Flags"}, Case{"vorq\\TRMLUX9", "Protocol"}, Case{"vorq\\TRMLUX0", "Text"}}) {
    std::array<char, 8> buffer;
    buffer.fill('#');
    EXPECT_EQ(accessRegistryValue(c.key, c.value, REG_BINARY, buffer.data(), 8, false), 0u) << c.value;
    EXPECT_EQ(std::string(buffer.data(), 8), std::string(8, '\0')) << c.value;
  }
  bool present = true;
  EXPECT_EQ(readRegistryDword("vorq\\TRMLUX0", "Flags", &present), 0u);
  EXPECT_FALSE(present);
}

TEST_F(DriverRegistryValue, WritesIntoAnExistingKey) {
  std::uint32_t flags = 0x10080;
  EXPECT_EQ(accessRegistryValue("vorq\\TRMLUX0", "Flags", REG_DWORD, &flags, 4, true), 4u);
  EXPECT_EQ(readRegistryDword("vorq\\TRMLUX0", "Flags"), 0x10080u);
  EXPECT_EQ(accessRegistryValue("vorq\\NOKEY", "Flags", REG_DWORD, &flags, 4, true), 0u);
}

}  // namespace
}  // namespace drivers::common
