// OSTRNE through the host against the simulated ISA board.
#include <string>

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "unit_host_fixture.h"

namespace parallel_isa_test {
namespace {

constexpr std::uint32_t kBadCount = 17;

class BoardHostTest : public UnitHostTest {
 protected:
  HANDLE openBoard(std::uint32_t dma = 5) {
    writeBoardSlot(dma);
    startDriver("OSTRNE");
    HANDLE handle = open("ostrne0");
    EXPECT_NE(handle, kernel::INVALID_HANDLE_VALUE) << lastError();
    return handle;
  }
};

// Registers 63 and 127 sit at ports past the 16-bit wrap; the board sees
// them where the driver writes them, and REG_READ sign-extends the byte.
TEST_F(BoardHostTest, RegistersReachTheirWrappedPortsAndReadSignExtended) {
  HANDLE handle = openBoard();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(sim::OstraneIsaBoard::registerPort(0x300, 63), 0xFF00);
  EXPECT_EQ(sim::OstraneIsaBoard::registerPort(0x300, 127), 0xFF02);
  for (std::uint32_t reg : {63u, 127u}) {
    send(handle, Command::REG_WRITE, CommandRecord::with({{RegisterAccess::index, reg}, {RegisterAccess::value, 0x9A}}));
    EXPECT_EQ(board().registerValue(reg), 0x9A) << "register " << reg;
    EXPECT_EQ(send(handle, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, reg}}))[RegisterAccess::value],
              0xFFFFFF9Au);
  }
  EXPECT_EQ(send(handle, Command::VYX_ONLINE)[Online::answers], 1u);
}

TEST_F(BoardHostTest, DmaSelfTestPassesOnASixteenBitChannel) {
  HANDLE handle = openBoard(5);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const CommandRecord reply = send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 2}}));
  EXPECT_EQ(reply.errorCode(), 0u);
  EXPECT_EQ(reply[VyxTest::ran], 1u);
  EXPECT_EQ(reply[VyxTest::result], 0u);
  EXPECT_GT(board().samplesMovedByDma(), 0u);
}

TEST_F(BoardHostTest, DmaSelfTestOnAnEightBitChannelMovesNothing) {
  HANDLE handle = openBoard(3);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 2}}))[VyxTest::result], 1u);
  EXPECT_EQ(board().samplesMovedByDma(), 0u);
}

TEST_F(BoardHostTest, WaveformLongerThanTheMeasuredFifoIsRefused) {
  HANDLE handle = openBoard();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const std::uint32_t fifo = static_cast<std::uint32_t>(board().config().dacFifoWords);
  std::vector<std::uint16_t> samples(fifo + 1, 0x8000);
  const kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  auto start = [&](std::uint32_t count) {
    return send(handle, Command::DAC_START,
                CommandRecord::with({{DacStart::samples, count}, {DacStart::buffer, buffer.address()}}))
        .errorCode();
  };
  EXPECT_EQ(start(fifo + 1), kBadCount);
  EXPECT_EQ(start(fifo), 0u);
}

// A full run by DMA, a half-FIFO block and the rest: every sample arrives
// at the simulated levels. The board samples on until the driver halts it,
// so the host must read each block before the FIFO fills behind it; a scan
// a millisecond leaves it half a second for that, which no scheduling delay
// of a busy host comes near (at 100 us a scan a late thread overran it).
TEST_F(BoardHostTest, ArmedRunByDmaBringsEveryScanAtTheSimulatedLevels) {
  constexpr std::uint32_t kSamples = 1200;
  HANDLE handle = openBoard(5);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  board().setInputSignal(0, sim::InputSignal{.level = 1234});
  board().setInputSignal(1, sim::InputSignal{.level = 54321});
  ScanEntry second;
  second.channel = 1;
  ASSERT_EQ(configure(handle, {ScanEntry{}, second}, kSamples, 1, 0).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(kSamples);
  const CommandRecord status = runToStop(handle, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], kSamples);
  EXPECT_EQ(status[AdcStatus::status], 0u);
  EXPECT_EQ(board().samplesMovedByDma(), kSamples) << "both blocks by DMA";
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], 1234) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], 54321) << "scan " << i / 2;
  }
}

}  // namespace
}  // namespace parallel_isa_test
