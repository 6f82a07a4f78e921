// Settings kept in memory, for the properties tests that must not touch a
// registry.
#pragma once

#include <map>
#include <string>

#include "settings_section.h"

namespace properties_test {

class MemorySection final : public lumetra::properties::SettingsSection {
 public:
  QString Get(const char* key, const QString& fallback) const override {
    const auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
  }
  void Set(const char* key, const QString& value) override { values[key] = value; }
  std::map<std::string, QString> values;
};

}  // namespace properties_test
