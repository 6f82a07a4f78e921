// PELMR and KELTHN as a client reaches them: a temporary registry with the
// store's slots, a simulated machine with a Pelmora unit on parallel port 0
// and a Kelthorn unit on port 1, the Ostrane ISA board at 0x300, the module started by its service name, and
// requests through CreateFileA / DeviceIoControl.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "kernel/client.h"
#include "sim/isa_board.h"
#include "sim/machine.h"
#include "sim/parallel_acq_unit.h"
#include "testing/driver_machine.h"

namespace parallel_isa_test {

using driver_contract::Command;
using driver_contract::CommandRecord;
using driver_contract::ScanEntry;
using namespace driver_contract::record_views;

struct Slot {
  std::uint32_t port = 0;
  std::uint32_t protocol = 2;
  std::uint32_t deviceType = 3;
};

class UnitHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes vorq\<keyBase><slot> (keyBase "pelmr" or "kelthn").
  void writeSlot(const std::string& keyBase, std::uint32_t slot, const Slot& values);
  void startDriver(const std::string& service);
  HANDLE open(const std::string& linkName);
  CommandRecord send(HANDLE handle, Command command, CommandRecord record = {});
  CommandRecord configure(HANDLE handle, const std::vector<ScanEntry>& entries, std::uint32_t postCount,
                          std::uint32_t ms, std::uint32_t ns);
  // Arms and starts into `buffer`; waits until the transfer has ended.
  CommandRecord runToStop(HANDLE handle, std::vector<std::uint16_t>& buffer);
  // "LastError" as the drivers left it.
  std::string lastError();

  sim::ParallelAcqUnit& unitOnPort(std::size_t port);
  sim::OstraneIsaBoard& board();
  // Writes vorq\ostrne0 for the board at 0x300, interrupt 5, DMA channel `dma`.
  void writeBoardSlot(std::uint32_t dma);

  test_support::DriverMachine rig_{"parallel-unit-host-test"};
};

}  // namespace parallel_isa_test
