// The engine on a fake unit: a unit context as the shell would hand it over
// (parallel mode 1, online), the engine prepared, and helpers to run
// commands the way the dispatcher does.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/portable/pelmora2000/handlers.h"
#include "fake_unit.h"

namespace drivers::portable::pelmora2000::testing {

using driver_contract::Command;

using driver_contract::CalConfig;
using driver_contract::DebugLogRequest;
using driver_contract::DspCommand;
using driver_contract::ScanEntry;
inline constexpr std::uint32_t kBipolar = 0x2;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Synchronises with the fake and brings the acquisition side up.
  void bringUp();
  Record run(Command command, Record record = {});
  std::string logText();
  // ADC_CONFIG of the entries with a post-start count, period and clock 0.
  Record configure(const std::vector<ScanEntry>& entries, std::uint32_t postCount, std::uint32_t ms, std::uint32_t ns,
                   std::uint32_t preCount = 0);

  FakeUnit fake_;
  common::UnitDriverState driverState_{pelmoraFamily()};
  std::unique_ptr<common::UnitDeviceContext> unitHolder_ = std::make_unique<common::UnitDeviceContext>();
  common::UnitDeviceContext& unit_ = *unitHolder_;
  bool up_ = false;

 private:
  std::mutex logLock_;
  std::string log_;
};

}  // namespace drivers::portable::pelmora2000::testing
