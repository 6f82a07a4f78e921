// Loading the FPGA through a fake board's CPLD, without the driver.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/pci/fpga_loader.h"
#include "fake_board.h"
#include "kernel/bus.h"
#include "kernel/port_io.h"

namespace drivers::pci::testing {
namespace {

TEST(FpgaSyncTest, SyncIsTheLastFfBeforeThe20) {
  struct Case {
    std::vector<std::uint8_t> image;
    std::optional<std::size_t> sync;
  };
  const Case cases[] = {
      {{0x00, 0xFF, 0xFF, 0x20, 0x01}, 2},
      {{0xFF, 0x20}, 0},
      {{0x20, 0xFF, 0x00, 0xFF}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(findFpgaSync(c.image), c.sync);
  EXPECT_EQ(fpgaImage().size(), kFpgaImageBytes);
  EXPECT_TRUE(findFpgaSync(fpgaImage()).has_value());
}

class FpgaLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { kernel::SetBus(&bus_); }
  void TearDown() override {
    if (bridge_ != nullptr) MmUnmapIoSpace(bridge_, kBridgeWindowBytes);
    if (fpga_ != nullptr) MmUnmapIoSpace(fpga_, kFpgaWindowBytes);
    board_.reset();
    kernel::SetBus(nullptr);
  }
  void plug(const FakeBoardSettings& settings) {
    board_ = std::make_unique<FakeBoard>(bus_, settings);
    PHYSICAL_ADDRESS bridgeBase{};
    PHYSICAL_ADDRESS fpgaBase{};
    bridgeBase.QuadPart = static_cast<LONGLONG>(settings.bridgeBase);
    fpgaBase.QuadPart = static_cast<LONGLONG>(settings.fpgaBase);
    bridge_ = MmMapIoSpace(bridgeBase, kBridgeWindowBytes, MmNonCached);
    fpga_ = MmMapIoSpace(fpgaBase, kFpgaWindowBytes, MmNonCached);
    registers_.attach(static_cast<volatile std::uint8_t*>(bridge_), static_cast<volatile std::uint8_t*>(fpga_));
  }
  std::vector<std::uint32_t> bridgeControlWrites() const {
    std::vector<std::uint32_t> writes;
    for (const sim::Access& access : bus_.trace()) {
      if (access.kind == sim::AccessKind::MemoryWrite && access.address == board_->bridgeBase() + bridge::kControl) {
        writes.push_back(access.value);
      }
    }
    return writes;
  }
  sim::Bus bus_;
  std::unique_ptr<FakeBoard> board_;
  void* bridge_ = nullptr;
  void* fpga_ = nullptr;
  BoardRegisters registers_;
};

TEST_F(FpgaLoadTest, HandshakingCpldDoneOnSecondPassLoadsAfterOneRetry) {
  FakeBoardSettings settings;
  settings.cpldVersion = 5;
  settings.donePass = 2;
  plug(settings);
  bus_.setTracing(true);
  EXPECT_EQ(loadFpga(registers_), STATUS_SUCCESS);
  EXPECT_EQ(board_->passes(), 2u);
  const std::vector<std::uint32_t> writes = bridgeControlWrites();
  // Each pass: reset, reload, program pulse; after success reset and reload.
  const std::vector<std::uint32_t> pass = {0xC000767E, 0x8000767E, 0x8000767E, 0xA000767E,
                                           0x8000767E, 0x8001767E, 0x8000767E};
  const std::vector<std::uint32_t> tail = {0xC000767E, 0x8000767E, 0x8000767E, 0xA000767E, 0x8000767E};
  std::vector<std::uint32_t> expected = pass;
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(writes, expected);
}

TEST_F(FpgaLoadTest, ThreeFailedPassesAreAConfigurationError) {
  FakeBoardSettings settings;
  settings.donePass = 4;
  plug(settings);
  EXPECT_EQ(loadFpga(registers_), STATUS_DEVICE_CONFIGURATION_ERROR);
  EXPECT_EQ(board_->passes(), 3u);
}

TEST_F(FpgaLoadTest, MissingBridgeEepromIsReported) {
  FakeBoardSettings settings;
  settings.eepromFitted = false;
  plug(settings);
  EXPECT_EQ(checkForEEPROM(registers_), STATUS_DEVICE_DOES_NOT_EXIST);
}

}  // namespace
}  // namespace drivers::pci::testing
