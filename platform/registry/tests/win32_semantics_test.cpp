// The Win32 calling rules programs rely on: sizes, buffers too small,
// enumeration, deletes, handles and rights.
#include <cstring>
#include <string>
#include <vector>

#include "temp_registry.h"

namespace {

class RegistryWin32 : public TempRegistry {
 protected:
  void SetUp() override {
    TempRegistry::SetUp();
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", key_), ERROR_SUCCESS);
  }
  void SetRaw(const char* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(RegSetValueExA(key_.get(), name, 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  ScopedKey key_;
};

std::vector<BYTE> Bytes(const char* text, std::size_t size) {
  return std::vector<BYTE>(text, text + size);
}

struct RoundTrip {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
};

TEST_F(RegistryWin32, EveryTypeRoundTrips) {
  const DWORD dword = 0xDEADBEEF;
  const RoundTrip cases[] = {
      {"sz", REG_SZ, Bytes("Ostrne2K0", 10)},
      {"expand", REG_EXPAND_SZ, Bytes("%HOME%\\data", 12)},
      {"dword", REG_DWORD, Bytes(reinterpret_cast<const char*>(&dword), 4)},
      {"binary", REG_BINARY, {0x00, 0xFF, 0x7F, 0x80, 0x00}},
      {"empty binary", REG_BINARY, {}},
      {"multi", REG_MULTI_SZ, Bytes("one\0two\0\0", 9)},
      {"none", REG_NONE, {1, 2, 3}},
      {"", REG_SZ, Bytes("default value", 14)},
  };
  for (const RoundTrip& c : cases) SetRaw(c.name, c.type, c.data);
  for (const RoundTrip& c : cases) {
    DWORD type = 99, size = 64;
    BYTE data[64];
    ASSERT_EQ(RegQueryValueExA(key_.get(), c.name, nullptr, &type, data, &size), ERROR_SUCCESS)
        << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(std::vector<BYTE>(data, data + size), c.data) << c.name;
  }
  // A null name is the default value too.
  char text[32];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key_.get(), nullptr, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "default value");
}

struct SizeCase {
  const char* what;
  DWORD type;
  std::vector<BYTE> stored;
  bool nullData;
  DWORD bufferSize;
  LONG expected;
  DWORD expectedSize;
  std::vector<BYTE> expectedData;  // checked on success
};

TEST_F(RegistryWin32, QuerySizesFollowWin32) {
  const std::vector<BYTE> abc = Bytes("abc", 3), abc0 = Bytes("abc", 4);
  const std::vector<BYTE> blob = {1, 2, 3, 4, 5};
  const SizeCase cases[] = {
      {"size only", REG_BINARY, blob, true, 0, ERROR_SUCCESS, 5, {}},
      {"too small", REG_BINARY, blob, false, 2, ERROR_MORE_DATA, 5, {}},
      {"exact", REG_BINARY, blob, false, 5, ERROR_SUCCESS, 5, blob},
      {"larger", REG_BINARY, blob, false, 50, ERROR_SUCCESS, 5, blob},
      {"sz counts its NUL", REG_SZ, abc0, true, 0, ERROR_SUCCESS, 4, {}},
      {"sz too small", REG_SZ, abc0, false, 3, ERROR_MORE_DATA, 4, {}},
      {"sz exact", REG_SZ, abc0, false, 4, ERROR_SUCCESS, 4, abc0},
      {"unterminated sz, size only", REG_SZ, abc, true, 0, ERROR_SUCCESS, 4, {}},
      {"unterminated sz, room for NUL", REG_SZ, abc, false, 10, ERROR_SUCCESS, 4, abc0},
      {"unterminated sz, no room for NUL", REG_SZ, abc, false, 3, ERROR_SUCCESS, 3, abc},
      {"unterminated sz, too small", REG_SZ, abc, false, 2, ERROR_MORE_DATA, 4, {}},
      {"empty sz", REG_SZ, {}, false, 10, ERROR_SUCCESS, 1, {0}},
      {"unterminated multi", REG_MULTI_SZ, Bytes("a\0b", 3), false, 10, ERROR_SUCCESS, 4,
       Bytes("a\0b", 4)},
  };
  for (const SizeCase& c : cases) {
    SetRaw("v", c.type, c.stored);
    std::vector<BYTE> buffer(c.bufferSize + 1, 0xAA);
    DWORD size = c.bufferSize;
    EXPECT_EQ(RegQueryValueExA(key_.get(), "v", nullptr, nullptr,
                               c.nullData ? nullptr : buffer.data(), &size),
              c.expected)
        << c.what;
    EXPECT_EQ(size, c.expectedSize) << c.what;
    if (c.expected == ERROR_SUCCESS && !c.nullData) {
      EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.expectedData)
          << c.what;
      EXPECT_EQ(buffer[c.bufferSize], 0xAA) << c.what << ": wrote past the buffer";
    }
  }
  // Neither data nor size: only whether the value exists.
  EXPECT_EQ(RegQueryValueExA(key_.get(), "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key_.get(), "absent", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  BYTE byte;
  EXPECT_EQ(RegQueryValueExA(key_.get(), "v", nullptr, nullptr, &byte, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryWin32, EnumerationIsStableAndEnds) {
  for (const char* name : {"Gamma", "alpha", "Beta"}) {
    ScopedKey sub;
    ASSERT_EQ(CreateKey(key_.get(), name, sub), ERROR_SUCCESS);
  }
  for (const char* name : {"zulu", "Alpha", "mike"}) ASSERT_EQ(SetDword(key_.get(), name, 1), 0);
  ASSERT_EQ(SetDword(key_.get(), "ZULU", 2), ERROR_SUCCESS);  // an update keeps its place

  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> keys, values;
    char name[32];
    DWORD length = sizeof name;
    for (DWORD i = 0; RegEnumKeyExA(key_.get(), i, name, &length, nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name) {
      keys.emplace_back(name, length);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key_.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    DWORD type = 0, data = 0, size = sizeof data;
    for (DWORD i = 0; RegEnumValueA(key_.get(), i, name, &length, nullptr, &type,
                                    reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS;
         ++i, length = sizeof name, size = sizeof data) {
      values.emplace_back(name, length);
      EXPECT_EQ(type, REG_DWORD);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zulu", "Alpha", "mike"}));
    EXPECT_EQ(RegEnumValueA(key_.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
  }

  // Buffers too small: the name leaves its length alone; data reports its size.
  char small[5];
  DWORD length = sizeof small;
  EXPECT_EQ(RegEnumKeyExA(key_.get(), 2, small, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(length, sizeof small);
  BYTE byte;
  DWORD size = 1;
  length = sizeof small;
  EXPECT_EQ(RegEnumValueA(key_.get(), 0, small, &length, nullptr, nullptr, &byte, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(small, "zulu");
}

TEST_F(RegistryWin32, DeleteKeyRefusesSubKeysAndDeleteTreeRemovesThem) {
  ScopedKey grandchild;
  ASSERT_EQ(CreateKey(key_.get(), "Parent\\Child\\Grandchild", grandchild), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(grandchild.get(), "deep", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(key_.get(), "Parent"), ERROR_ACCESS_DENIED);
  ScopedKey parent;
  EXPECT_EQ(RegOpenKeyExA(key_.get(), "Parent", 0, KEY_READ, parent.out()), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(key_.get(), "Parent\\Child\\Grandchild"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key_.get(), "Parent\\Child\\Grandchild"), ERROR_FILE_NOT_FOUND);
  ScopedKey again;
  ASSERT_EQ(CreateKey(key_.get(), "Parent\\Child\\Grandchild", again), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(key_.get(), "Parent"), ERROR_SUCCESS);
  ScopedKey gone;
  EXPECT_EQ(RegOpenKeyExA(key_.get(), "Parent", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(key_.get(), "Parent"), ERROR_FILE_NOT_FOUND);

  // Without a sub-key, the tree goes and the key stays.
  ScopedKey sub;
  ASSERT_EQ(CreateKey(key_.get(), "A\\B", sub), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key_.get(), "own", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(key_.get(), nullptr), ERROR_SUCCESS);
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyA(key_.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryWin32, HandlesOfADeletedKeyAnswerKeyDeleted) {
  ScopedKey doomed, below;
  ASSERT_EQ(CreateKey(key_.get(), "Doomed", doomed), ERROR_SUCCESS);
  ASSERT_EQ(CreateKey(key_.get(), "Tree\\Below", below), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(doomed.get(), "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(key_.get(), "Doomed"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(key_.get(), "Tree"), ERROR_SUCCESS);
  // A key created again under the same name is a different key.
  ScopedKey reborn;
  ASSERT_EQ(CreateKey(key_.get(), "Doomed", reborn), ERROR_SUCCESS);

  for (HKEY handle : {doomed.get(), below.get()}) {
    DWORD data = 0, size = sizeof data, count = 0;
    char name[16];
    DWORD length = sizeof name;
    ScopedKey child;
    EXPECT_EQ(RegQueryValueExA(handle, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                               &size),
              ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(handle, "v", 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(handle, "v"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyExA(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueA(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(CreateKey(handle, "sub", child), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExA(handle, nullptr, 0, KEY_READ, child.out()), ERROR_KEY_DELETED);
  }
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(reborn.get(), "v", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryWin32, UnknownHandlesAndMissingRightsAreRefused) {
  const HKEY bogus = reinterpret_cast<HKEY>(std::uintptr_t{0x1234});
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(bogus, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(nullptr, "v", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);

  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_READ, &closed),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  ScopedKey readOnly, writeOnly, child;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_READ, readOnly.out()),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, KEY_WRITE, writeOnly.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(SetDword(readOnly.get(), "v", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(readOnly.get(), "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateKey(readOnly.get(), "New", child), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetDword(writeOnly.get(), "v", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(writeOnly.get(), "v", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(readOnly.get(), "v", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
}

TEST_F(RegistryWin32, QueryInfoKeyGivesCountsAndLargestSizes) {
  ScopedKey a, b;
  ASSERT_EQ(CreateKey(key_.get(), "Short", a), ERROR_SUCCESS);
  ASSERT_EQ(CreateKey(key_.get(), "MuchLongerName", b), ERROR_SUCCESS);
  SetRaw("n", REG_BINARY, std::vector<BYTE>(7, 1));
  SetRaw("longest name", REG_SZ, Bytes("12345678", 8));  // read back with its NUL: 9
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0, classLength = 5;
  char keyClass[5] = "xxxx";
  ASSERT_EQ(RegQueryInfoKeyA(key_.get(), keyClass, &classLength, nullptr, &subKeys, &maxSubKey,
                             nullptr, &values, &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 14u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 12u);
  EXPECT_EQ(maxData, 9u);
  EXPECT_EQ(classLength, 0u);
  EXPECT_STREQ(keyClass, "");
}

}  // namespace
