// A host with a temporary registry and a bus with fake boards; the OSTRNE2K
// driver started from the engine library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "drivers/common/command_codes.h"
#include "drivers/common/command_record.h"
#include "drivers/common/command_views.h"
#include "drivers/common/event_record.h"
#include "drivers/common/scan_entry.h"
#include "fake_board.h"
#include "kernel/client.h"
#include "sim/bus.h"
#include "testing/driver_machine.h"

namespace drivers::pci::testing {

class BoardDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  FakeBoard& addBoard(const FakeBoardSettings& settings);
  NTSTATUS startDriver();
  HANDLE open(std::uint32_t index);
  common::CommandRecord send(HANDLE handle, std::uint32_t code, common::CommandRecord record = {});
  common::CommandRecord send(HANDLE handle, common::Command command, common::CommandRecord record = {}) {
    return send(handle, common::commandCode(command), record);
  }
  // A DWORD of a present-device key; nullopt when missing.
  std::optional<std::uint32_t> presentDword(const std::string& key, const char* value);
  bool presentKeyExists(const std::string& key);
  void createPresentKey(const std::string& key);

  sim::Bus& bus() { return rig_.machine().bus(); }

  test_support::DriverMachine rig_{"pci-driver-test"};
  std::vector<std::unique_ptr<FakeBoard>> boards_;
};

}  // namespace drivers::pci::testing
