// The OSTRNE2K driver end to end: discovery and the present-device list,
// device names, the board's own commands, calibration through the FPGA.
#include <algorithm>

#include "board_fixture.h"
#include "drivers/common/calibration/calibration_image.h"
#include "driver_tests/status_change_wait.h"
#include "drivers/pci/registers.h"
#include "kernel/caller_buffers.h"
#include "kernel/service.h"

namespace drivers::pci::testing {
namespace {

using namespace driver_contract::record_views;
using driver_contract::Command;
using driver_contract::CommandRecord;

FakeBoardSettings onBus(std::uint8_t bus, std::uint8_t device, std::uint64_t base) {
  FakeBoardSettings settings;
  settings.bus = bus;
  settings.device = device;
  settings.bridgeBase = base;
  settings.fpgaBase = base + 0x8000;
  return settings;
}

TEST_F(BoardDriverTest, BoardsOnBuses0And2AreListedInScanOrder) {
  addBoard(onBus(2, 5, 0xF0000000)).storeBoardInfo(2222, 17);
  addBoard(onBus(0, 3, 0xF0100000)).storeBoardInfo(1111, 17);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_EQ(presentDword("Ostrne2K0", "Location"), 0x00000003u);
  EXPECT_EQ(presentDword("Ostrne2K1", "Location"), 0x00020005u);
  EXPECT_EQ(presentDword("Ostrne2K0", "SerialNumber"), 1111u);
  EXPECT_EQ(presentDword("Ostrne2K1", "DeviceType"), 17u);
  EXPECT_EQ(presentDword("Ostrne2K1", "Protocol"), 400u);
  const HANDLE first = open(0);
  const HANDLE second = open(1);
  ASSERT_NE(first, kernel::INVALID_HANDLE_VALUE);
  ASSERT_NE(second, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(first, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 0}}))[VyxTest::result], 0x00000003u);
  EXPECT_EQ(send(second, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 0}}))[VyxTest::result], 0x00020005u);
}

TEST_F(BoardDriverTest, UnknownModelAndThirdBoardIdAreNotListed) {
  FakeBoardSettings cpci = onBus(0, 1, 0xF0000000);
  cpci.deviceId = kCompactPciBoardId;
  addBoard(cpci);
  FakeBoardSettings unknown = onBus(0, 2, 0xF0100000);
  unknown.subsystemId = 0x5999;
  addBoard(unknown);
  FakeBoardSettings third = onBus(0, 4, 0xF0200000);
  third.deviceId = kThirdBoardId;
  addBoard(third);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_EQ(presentDword("Ostrne2K0", "Protocol"), 500u);
  EXPECT_FALSE(presentKeyExists("Ostrne2K1"));
}

TEST_F(BoardDriverTest, BadBoardInformationGivesNoSerialNumber) {
  addBoard(onBus(0, 1, 0xF0000000)).storeBoardInfo(77, 17, false);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_EQ(presentDword("Ostrne2K0", "SerialNumber"), 0xFFFFFFFFu);
}

TEST_F(BoardDriverTest, SweepRemovesEveryStaleKeyWhateverItsNumber) {
  for (const char* key : {"Ostrne2K0", "Ostrne2K1", "Ostrne2K3", "Ostrne2K12"}) createPresentKey(key);
  addBoard(onBus(0, 1, 0xF0000000));
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_TRUE(presentKeyExists("Ostrne2K0"));
  EXPECT_FALSE(presentKeyExists("Ostrne2K1"));
  EXPECT_FALSE(presentKeyExists("Ostrne2K3"));
  EXPECT_FALSE(presentKeyExists("Ostrne2K12"));
}

TEST_F(BoardDriverTest, NoBoardFailsTheStart) { EXPECT_EQ(startDriver(), STATUS_DEVICE_DOES_NOT_EXIST); }

TEST_F(BoardDriverTest, BoardWhoseFpgaDoesNotLoadGetsNoDeviceAndNoKey) {
  FakeBoardSettings broken = onBus(0, 1, 0xF0000000);
  broken.donePass = 9;
  addBoard(broken);
  addBoard(onBus(0, 2, 0xF0100000));
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  // Key and device keep the table index: the failed board leaves a gap.
  EXPECT_FALSE(presentKeyExists("Ostrne2K0"));
  EXPECT_EQ(presentDword("Ostrne2K1", "Location"), 2u);
  EXPECT_EQ(open(0), kernel::INVALID_HANDLE_VALUE);
  EXPECT_NE(open(1), kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(boards_[0]->passes(), 3u);
}

class OpenBoardTest : public BoardDriverTest {
 protected:
  void SetUp() override {
    BoardDriverTest::SetUp();
    board_ = &addBoard(onBus(0, 1, 0xF0000000));
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  FakeBoard* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

TEST_F(OpenBoardTest, RegisterReadTakesTheLow16BitsAndOffset4Is32Bits) {
  board_->setFpgaRegister(4, 0);
  send(handle_, Command::REG_WRITE,
       CommandRecord::with({{RegisterAccess::index, 4}, {RegisterAccess::value, 0x12345678}}));
  EXPECT_EQ(
      send(handle_, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 0x10004}}))[RegisterAccess::value],
      0x12345678u);
  send(handle_, Command::REG_WRITE,
       CommandRecord::with({{RegisterAccess::index, 0x40}, {RegisterAccess::value, 0xABCD1234}}));
  EXPECT_EQ(board_->fpgaRegister(0x40), 0x1234);
  EXPECT_EQ(
      send(handle_, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 0x40}}))[RegisterAccess::value],
      0x1234u);
}

TEST_F(OpenBoardTest, RegisterAccessOutsideTheFpgaWindowIsRefused) {
  struct Case {
    std::uint32_t offset, error;
  };
  for (const Case c : {Case{0x1000, 0}, Case{0x1001, 4}, Case{0x1002, 4}, Case{0xFFFF, 4}}) {
    EXPECT_EQ(send(handle_, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, c.offset}})).errorCode(),
              c.error)
        << c.offset;
    EXPECT_EQ(send(handle_, Command::REG_WRITE, CommandRecord::with({{RegisterAccess::index, c.offset}})).errorCode(),
              c.error)
        << c.offset;
  }
}

TEST_F(OpenBoardTest, CommandNumbersAsATable) {
  struct Case {
    std::uint32_t code, word1, error;
  };
  const Case cases[] = {
      {0x50002430, 0, 43},  // CTR_WRITE
      {0x500024A8, 0, 43},  // past the last command
      {0x50002440, 0, 43},  // CTR_START, not served
      {driver_contract::commandCode(Command::VYX_TEST), 11, 114},
      {driver_contract::commandCode(Command::DDVER), 0, 0},
      {driver_contract::commandCode(Command::ADC_HWINFO), 0, 0},
  };
  for (const Case& c : cases) {
    CommandRecord record = CommandRecord::with(
        {{driver_contract::kParameterWord, c.word1},
         {HardwareInfo::selector, c.code == driver_contract::commandCode(Command::ADC_HWINFO) ? 3u : 0u}});
    EXPECT_EQ(send(handle_, c.code, record).errorCode(), c.error) << std::hex << c.code;
  }
  EXPECT_EQ(send(handle_, Command::VYX_ONLINE)[Online::answers], 1u);
  EXPECT_EQ(send(handle_, Command::ADC_HWINFO, CommandRecord::with({{HardwareInfo::selector, 3}}))[HardwareInfo::value],
            17u);
  EXPECT_EQ(send(handle_, Command::ADC_HWINFO, CommandRecord::with({{HardwareInfo::selector, 2}})).errorCode(), 114u);
}

TEST_F(OpenBoardTest, AStatusChangeWaitEndsWhenItsRequestIsCancelledOrAtTheHostsLimit) {
  driver_tests::ExpectCancellingEndsTheLongestWait(handle_);
  driver_tests::ExpectTheHostLimitCutsALongWait(handle_);
}

TEST_F(OpenBoardTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  EXPECT_EQ(open(0), kernel::INVALID_HANDLE_VALUE);
  rig_.close(handle_);
  EXPECT_NE(open(0), kernel::INVALID_HANDLE_VALUE);
}

TEST_F(OpenBoardTest, DevDspPositiveReferenceWritesTheReferenceRegister) {
  bus().setTracing(true);
  send(handle_, Command::DEV_DSP_CMDS, CommandRecord::with({{DspCommand::operation, 3}, {DspCommand::value, 0x90}}));
  const auto trace = bus().trace();
  const sim::Access expected{sim::AccessKind::MemoryWrite, board_->fpgaBase() + fpga::kReferenceDacs, 2, 0x190};
  EXPECT_NE(std::find(trace.begin(), trace.end(), expected), trace.end());
  EXPECT_EQ(send(handle_, Command::CAL_CONFIG,
                 CommandRecord::with({{CalConfig::operation, 8}, {CalConfig::channel, 0}}))[CalConfig::offsetConstant],
            0x90u);
}

TEST_F(OpenBoardTest, FactorySaveWithAWrongGuardAnswers125AndWritesNothing) {
  const auto before = board_->eeprom().blocksCommitted;
  const auto record = send(handle_, Command::CAL_CONFIG,
                           CommandRecord::with({{CalConfig::operation, 7},
                                                {CalConfig::table, 0},
                                                {CalConfig::guard, common::calibration::kBoardInfoGuard ^ 1}}));
  EXPECT_EQ(record.errorCode(), 125u);
  EXPECT_EQ(board_->eeprom().blocksCommitted, before);
}

TEST_F(OpenBoardTest, SerialNumberTextGoesToTheCallersBuffer) {
  char text[16] = "xxxxxxxxxxxxxxx";
  kernel::ScopedCallerBuffer buffer(text, sizeof text);
  // No valid block on this board: 0xFFFFFFFF.
  EXPECT_EQ(send(handle_, Command::ADC_HWINFO,
                 CommandRecord::with({{HardwareInfo::selector, 9}, {HardwareInfo::textBuffer, buffer.address()}}))
                .errorCode(),
            0u);
  EXPECT_STREQ(text, "4294967295");
  EXPECT_EQ(send(handle_, Command::ADC_HWINFO,
                 CommandRecord::with({{HardwareInfo::selector, 9}, {HardwareInfo::textBuffer, 0x1234}}))
                .errorCode(),
            48u);
}

}  // namespace
}  // namespace drivers::pci::testing
