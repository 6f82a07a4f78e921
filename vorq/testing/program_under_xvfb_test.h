// A fixture for tests that run one of the system's programs on an X display
// of its own (testing/xvfb_run.h): a fresh folder that is the program's
// runtime folder and holds its private registry and the default simulated
// machine; skipped where Xvfb is not installed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "private_machine.h"
#include "registry/database.h"
#include "testing/xvfb_run.h"

namespace vorq::testing {

class ProgramUnderXvfbTest : public ::testing::Test {
 protected:
  // `name` names the folder; `regsvr`, when given, is run to record the
  // model's class in the private registry.
  void StartMachine(const std::string& name, const char* regsvr = nullptr) {
    if (!test_support::XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / ("quendo-" + name + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const std::filesystem::path registryFile = folder_ / "registry.db";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", registryFile.c_str(), 1);
    registry::UseDatabase(registryFile.string());
    const PrivateMachine machine = UsePrivateDefaultMachine(folder_);
    ASSERT_TRUE(machine.ok()) << machine.error;
    if (regsvr != nullptr) {
      ASSERT_EQ(std::system((std::string(regsvr) + " >/dev/null").c_str()), 0) << "the model's class recorded";
    }
  }
  void TearDown() override {
    if (!folder_.empty()) {
      EXPECT_EQ(StopPrivateMachine(folder_), std::vector<std::string>{});
    }
  }

  std::filesystem::path folder_;
};

}  // namespace vorq::testing
