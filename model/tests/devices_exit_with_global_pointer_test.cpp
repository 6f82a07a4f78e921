// A client that returns from main while a global smart pointer still holds
// the system with an armed (or refused) acquisition: the release at exit
// finds everything it uses still standing, and the program ends with its
// own status and all its buffered output, on every device type.
#include <filesystem>
#include <string>

#include "api_fixture.h"
#include "devices/device_models.h"
#include "testing/command_run.h"

namespace {

class ExitWithGlobalPointerTest : public vorq::api::testing::ApiTest,
                                  public ::testing::WithParamInterface<DeviceType> {};

TEST_P(ExitWithGlobalPointerTest, TheProgramEndsWithItsOwnStatusAndOutput) {
  const std::filesystem::path client =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "model_global_pointer_client";
  // Bounded: a client that hangs at exit is killed and fails the test.
  const test_support::CommandRun run = test_support::RunCommand(
      "timeout -s KILL 120 '" + client.string() + "' " + std::to_string(static_cast<long>(GetParam())) + " 2>&1");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.output;
  EXPECT_NE(run.output.find("device type " + std::to_string(static_cast<long>(GetParam())) + "\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("arm answered 0x"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("returning early\n"), std::string::npos) << run.output;
}

std::vector<DeviceType> EveryDeviceType() {
  std::vector<DeviceType> types;
  for (const quendo::DeviceModel& model : quendo::DeviceModels()) types.push_back(model.type);
  return types;
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, ExitWithGlobalPointerTest, ::testing::ValuesIn(EveryDeviceType()),
                         [](const ::testing::TestParamInfo<DeviceType>& info) {
                           return "Type" + std::to_string(static_cast<long>(info.param));
                         });

}  // namespace
