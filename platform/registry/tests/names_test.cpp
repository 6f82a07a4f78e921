// Key and value names: matched without regard to case, kept as created, and
// stored as plain text whatever they hold.
#include <algorithm>
#include <string>
#include <vector>

#include "temp_registry.h"

namespace {

class RegistryNames : public TempRegistry {};

std::vector<std::string> SubKeys(HKEY root, const char* path) {
  ScopedKey key;
  std::vector<std::string> names;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

TEST_F(RegistryNames, KeyOpensWhateverTheCaseAndKeepsItsSpelling) {
  ScopedKey created;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq\\Ostrne2K0",
                      created),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(created.get(), "Start", 3), ERROR_SUCCESS);

  ScopedKey opened;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "system\\currentcontrolset\\services\\vorq\\OSTRNE2K0", 0, KEY_READ,
                          opened.out()),
            ERROR_SUCCESS);
  DWORD start = 0, size = sizeof start;
  EXPECT_EQ(RegQueryValueExA(opened.get(), "Start", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&start), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(start, 3u);

  // Creating it again under another spelling opens it and renames nothing.
  ScopedKey again;
  DWORD disposition = 0;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SYSTEM\\CURRENTCONTROLSET\\SERVICES\\VORQ\\ostrne2k0",
                      again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\VORQ"),
            std::vector<std::string>{"Ostrne2K0"});
  EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "system"), std::vector<std::string>{"CurrentControlSet"});
}

TEST_F(RegistryNames, ValueNamesIgnoreCaseAndKeepTheFirstSpelling) {
  ScopedKey key;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Vorq", key), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key.get(), "DeviceName", "first"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key.get(), "DEVICENAME", "second"), ERROR_SUCCESS);
  char text[16];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key.get(), "devicename", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(ValueNames(key.get()), std::vector<std::string>{"DeviceName"});
  EXPECT_EQ(RegDeleteValueA(key.get(), "DEVICEname"), ERROR_SUCCESS);
  EXPECT_TRUE(ValueNames(key.get()).empty());
}

TEST_F(RegistryNames, NamesThatLookLikeSqlAreStoredAsText) {
  const std::vector<std::string> hostile = {
      "x'); DROP TABLE keys; --",
      "\"; DROP TABLE vals; --",
      "' OR '1'='1",
      "%_*?[]",
  };
  ScopedKey parent;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hostile", parent), ERROR_SUCCESS);
  for (const std::string& name : hostile) {
    ScopedKey child;
    ASSERT_EQ(CreateKey(parent.get(), name.c_str(), child), ERROR_SUCCESS) << name;
    ASSERT_EQ(SetText(child.get(), name.c_str(), name), ERROR_SUCCESS) << name;
    ASSERT_EQ(SetText(parent.get(), name.c_str(), name), ERROR_SUCCESS) << name;
  }
  EXPECT_EQ(ValueNames(parent.get()), hostile);
  // Sub-keys come back in name order.
  std::vector<std::string> sorted = hostile;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hostile"), sorted);
  for (const std::string& name : hostile) {
    ScopedKey child;
    ASSERT_EQ(RegOpenKeyExA(parent.get(), name.c_str(), 0, KEY_READ, child.out()), ERROR_SUCCESS);
    char text[64];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(child.get(), name.c_str(), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(text), name);
  }
  // A wildcard in a name matches only itself.
  ScopedKey none;
  EXPECT_EQ(RegOpenKeyExA(parent.get(), "%", 0, KEY_READ, none.out()), ERROR_FILE_NOT_FOUND);
  // Both tables are still there and still take writes.
  ScopedKey after;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\After", after), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(after.get(), "Still", 1), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE"), (std::vector<std::string>{"After", "Hostile"}));
}

struct PathCase {
  const char* path;
  LONG expected;
};

TEST_F(RegistryNames, EmptyPathComponentsAreRefused) {
  ScopedKey base;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Paths\\Inner", base), ERROR_SUCCESS);
  const PathCase cases[] = {
      {"SOFTWARE\\Paths", ERROR_SUCCESS},
      {"SOFTWARE\\Paths\\", ERROR_SUCCESS},  // one trailing separator is allowed
      {"\\SOFTWARE\\Paths", ERROR_INVALID_PARAMETER},
      {"SOFTWARE\\\\Paths", ERROR_INVALID_PARAMETER},
      {"SOFTWARE\\Paths\\\\", ERROR_INVALID_PARAMETER},
      {"\\", ERROR_INVALID_PARAMETER},
      {"SOFTWARE\\Missing", ERROR_FILE_NOT_FOUND},
  };
  for (const PathCase& c : cases) {
    ScopedKey opened, created;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ, opened.out()), c.expected)
        << c.path;
    if (c.expected == ERROR_INVALID_PARAMETER) {
      EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, c.path, created), c.expected) << c.path;
    }
  }
  const std::string tooLong(256, 'k');
  ScopedKey key;
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, tooLong.c_str(), key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, tooLong.substr(1).c_str(), key), ERROR_SUCCESS);
}

}  // namespace
