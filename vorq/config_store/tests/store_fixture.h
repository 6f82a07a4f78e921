// A fresh registry for each test, and raw access to device keys so tests can
// plant what another writer (or a damaged store) left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "registry/database.h"
#include "testing/temp_registry.h"
#include "registry/value_types.h"
#include "vorq/config_store/value_names.h"

namespace vorq::config_store::testing {

using RawData = std::variant<std::int32_t, std::string>;
// A value as the key holds it: its type and, for REG_DWORD and REG_SZ, what
// it says.
struct RawValue {
  DWORD type;
  RawData data;
  friend bool operator==(const RawValue&, const RawValue&) = default;
};
using RawValues = std::map<std::string, RawValue>;

inline RawValue Dword(std::int32_t value) { return {registry::kTypeDword, value}; }
inline RawValue Text(std::string value) { return {registry::kTypeSz, std::move(value)}; }

inline void PrintTo(const RawValue& value, std::ostream* out) {
  *out << "type " << value.type << ": ";
  if (const auto* number = std::get_if<std::int32_t>(&value.data)) *out << *number;
  else *out << '"' << std::get<std::string>(value.data) << '"';
}

class StoreTest : public ::testing::Test {
 protected:
  static registry::Store& store() { return *registry::CurrentStore(); }

  static std::string KeyPath(const std::string& keyName) { return std::string(kRootPath) + "\\" + keyName; }

  static registry::KeyId CreateKey(const std::string& keyName) {
    registry::KeyId key = 0;
    bool created = false;
    EXPECT_EQ(store().CreateKey(registry::Store::RootKey(registry::Root::LocalMachine), KeyPath(keyName), &key,
                                &created),
              registry::Status::Ok);
    return key;
  }

  // Raw bytes of any type, for malformed values.
  static void PutBytes(const std::string& keyName, const std::string& name, DWORD type,
                       const std::vector<BYTE>& bytes) {
    ASSERT_EQ(store().SetValue(CreateKey(keyName), name, type, bytes), registry::Status::Ok);
  }
  static void PutDword(const std::string& keyName, const std::string& name, std::int32_t value) {
    std::vector<BYTE> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    PutBytes(keyName, name, registry::kTypeDword, bytes);
  }
  static void PutText(const std::string& keyName, const std::string& name, const std::string& text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    PutBytes(keyName, name, registry::kTypeSz, bytes);
  }

  // The values a parallel-port unit key needs to count as a device.
  static void PutUnit(const std::string& keyName, std::int32_t code, const std::string& alias) {
    PutDword(keyName, "BasePortAddress", 0);
    PutDword(keyName, "DMAChannel", 0);
    PutDword(keyName, "InterruptLevel", 7);
    PutDword(keyName, "DeviceType", code);
    PutDword(keyName, "Protocol", 1);
    PutText(keyName, "AliasName", alias);
  }

  static bool KeyExists(const std::string& keyName) {
    registry::KeyId key = 0;
    return store().OpenKey(registry::Store::RootKey(registry::Root::LocalMachine), KeyPath(keyName), &key) ==
           registry::Status::Ok;
  }

  // Every value of the key; texts up to their NUL.
  static RawValues ReadKey(const std::string& keyName) {
    RawValues values;
    registry::KeyId key = 0;
    if (store().OpenKey(registry::Store::RootKey(registry::Root::LocalMachine), KeyPath(keyName), &key) !=
        registry::Status::Ok) {
      return values;
    }
    std::string name;
    registry::ValueData data;
    for (DWORD i = 0; store().EnumValue(key, i, &name, &data) == registry::Status::Ok; ++i) {
      if (data.type == registry::kTypeDword && data.data.size() == 4) {
        std::int32_t number = 0;
        std::memcpy(&number, data.data.data(), 4);
        values[name] = Dword(number);
      } else {
        const std::string text(data.data.begin(), data.data.end());
        values[name] = {data.type, std::string(text.c_str())};
      }
    }
    return values;
  }

  // Names of the keys under the root, as spelt in the registry.
  static std::vector<std::string> DeviceKeys() {
    std::vector<std::string> names;
    registry::KeyId root = 0;
    if (store().OpenKey(registry::Store::RootKey(registry::Root::LocalMachine), std::string(kRootPath), &root) !=
        registry::Status::Ok) {
      return names;
    }
    std::string name;
    for (DWORD i = 0; store().EnumKey(root, i, &name) == registry::Status::Ok; ++i) names.push_back(name);
    return names;
  }

  test_support::TempRegistry registry_{"vorq-config-store"};
  std::filesystem::path folder_ = registry_.folder().path();
};

}  // namespace vorq::config_store::testing
