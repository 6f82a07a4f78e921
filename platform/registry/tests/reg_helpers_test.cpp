// The one-call helpers over the Win32 functions.
#include "registry/reg_helpers.h"

#include "temp_registry.h"

namespace {

class RegistryHelpers : public TempRegistry {};

constexpr const char* kPath = "SOFTWARE\\Vorq\\Helpers";

TEST_F(RegistryHelpers, ValuesRoundTrip) {
  ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kPath, "Name", "Ostrne2K0"), ERROR_SUCCESS);
  ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kPath, "Empty", ""), ERROR_SUCCESS);
  ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, kPath, "Port", 0x378), ERROR_SUCCESS);
  const std::vector<BYTE> blob = {0, 1, 254, 255};
  ASSERT_EQ(registry::WriteBinary(HKEY_LOCAL_MACHINE, kPath, "Blob", blob), ERROR_SUCCESS);
  const std::vector<std::string> list = {"LPT1", "LPT2"};
  ASSERT_EQ(registry::WriteMultiSz(HKEY_LOCAL_MACHINE, kPath, "Ports", list), ERROR_SUCCESS);
  ASSERT_EQ(registry::WriteMultiSz(HKEY_LOCAL_MACHINE, kPath, "None", {}), ERROR_SUCCESS);

  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kPath, "name"), "Ostrne2K0");
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kPath, "Empty"), "");
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kPath, "Port", 7), 0x378u);
  EXPECT_EQ(registry::ReadMultiSz(HKEY_LOCAL_MACHINE, kPath, "Ports"), list);
  EXPECT_EQ(registry::ReadMultiSz(HKEY_LOCAL_MACHINE, kPath, "None"), std::vector<std::string>{});

  ScopedKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, key.out()), ERROR_SUCCESS);
  BYTE data[8];
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(key.get(), "Blob", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<BYTE>(data, data + size), blob);
  size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(key.get(), "Name", nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);  // written with its NUL
}

TEST_F(RegistryHelpers, ReadsFallBackWhenMissingOrOfAnotherType) {
  ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, kPath, "Number", 5), ERROR_SUCCESS);
  ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kPath, "Text", "5"), ERROR_SUCCESS);
  EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kPath, "Text", 9), 9u);
  EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kPath, "Missing", 9), 9u);
  EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, "SOFTWARE\\Nowhere", "Number", 9), 9u);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kPath, "Number", 9), 9u);  // other root
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kPath, "Number"), std::nullopt);
  EXPECT_EQ(registry::ReadMultiSz(HKEY_CURRENT_USER, kPath, "Text"), std::nullopt);
}

TEST_F(RegistryHelpers, MultiSzRefusesItemsItCannotHold) {
  EXPECT_EQ(registry::WriteMultiSz(HKEY_LOCAL_MACHINE, kPath, "L", {"a", "", "b"}),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry::WriteMultiSz(HKEY_LOCAL_MACHINE, kPath, "L", {std::string("a\0b", 3)}),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry::ReadMultiSz(HKEY_LOCAL_MACHINE, kPath, "L"), std::nullopt);
}

}  // namespace
