// A fresh registry database for a test; the process goes back to the default
// database when it ends.
#pragma once

#include <string>
#include <string_view>

#include "registry/database.h"
#include "testing/temp_folder.h"

namespace test_support {

class TempRegistry {
 public:
  explicit TempRegistry(std::string_view prefix = "quendo-registry") : folder_(prefix) {
    registry::UseDatabase(databasePath());
  }
  ~TempRegistry() { registry::UseDatabase(""); }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const TempFolder& folder() const { return folder_; }
  std::string databasePath() const { return (folder_ / "registry.db").string(); }

 private:
  TempFolder folder_;
};

}  // namespace test_support
