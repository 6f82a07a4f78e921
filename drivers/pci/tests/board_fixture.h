// A host with a temporary registry and a bus with fake boards; the OSTRNE2K
// entry registered from the engine library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/event_record.h"
#include "driver_contract/scan_entry.h"
#include "fake_board.h"
#include "kernel/client.h"
#include "sim/bus.h"

namespace drivers::pci::testing {

class BoardDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  FakeBoard& addBoard(const FakeBoardSettings& settings);
  NTSTATUS startDriver();
  HANDLE open(std::uint32_t index);
  driver_contract::CommandRecord send(HANDLE handle, std::uint32_t code, driver_contract::CommandRecord record = {});
  driver_contract::CommandRecord send(HANDLE handle, driver_contract::Command command,
                                      driver_contract::CommandRecord record = {}) {
    return send(handle, driver_contract::commandCode(command), record);
  }
  // A DWORD of a present-device key; nullopt when missing.
  std::optional<std::uint32_t> presentDword(const std::string& key, const char* value);
  bool presentKeyExists(const std::string& key);
  void createPresentKey(const std::string& key);

  std::filesystem::path folder_;
  sim::Bus bus_;
  std::vector<std::unique_ptr<FakeBoard>> boards_;
  std::vector<HANDLE> handles_;
};

}  // namespace drivers::pci::testing
