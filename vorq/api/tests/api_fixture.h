// A temporary registry and runtime folder, the store of the default
// simulated machine plus a key with an unused code, and the machine itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {
struct MachineDescription;
}

namespace vorq::api::testing {

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // What a test's machine has besides the default machine's (nothing here);
  // called before the machine starts.
  virtual void describeMachine(sim::MachineDescription&) {}

  // Opens through the library; closed again at tear-down if still open.
  long open(const char* name);

  std::filesystem::path folder_;
  std::vector<long> opened_;
};

// The error vyxGetLastError(-1) gives right now.
long lastError();

}  // namespace vorq::api::testing
