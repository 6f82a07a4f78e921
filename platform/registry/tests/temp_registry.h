// A fresh database in a temporary folder for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "registry/win32_registry.h"
#include "testing/temp_registry.h"

class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.emplace("vorq-registry");
    folder_ = registry_->folder().path();
  }

  void TearDown() override { registry_.reset(); }

  std::string DatabasePath() const { return registry_->databasePath(); }

  std::optional<test_support::TempRegistry> registry_;
  std::filesystem::path folder_;
};

// An open key closed at the end of the scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

inline LONG CreateKey(HKEY root, const char* path, ScopedKey& key, DWORD* disposition = nullptr) {
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         key.out(), disposition);
}

inline LONG SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

inline LONG SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}
