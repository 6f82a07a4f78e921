// OSTRNE through the host against the simulated ISA board.
#include <chrono>
#include <string>

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "testing/wait_until.h"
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
  // Channels 0 and 1 at two levels, scanned in that order.
  std::vector<ScanEntry> twoLevelScan() {
    board().setInputSignal(0, sim::InputSignal{.level = 1234});
    board().setInputSignal(1, sim::InputSignal{.level = 54321});
    ScanEntry second;
    second.channel = 1;
    return {ScanEntry{}, second};
  }
  static void expectTwoLevels(const std::vector<std::uint16_t>& buffer) {
    for (std::size_t i = 0; i < buffer.size(); i += 2) {
      ASSERT_EQ(buffer[i], 1234) << "scan " << i / 2;
      ASSERT_EQ(buffer[i + 1], 54321) << "scan " << i / 2;
    }
  }
  // A full run by DMA, a half-FIFO block and the rest: every sample arrives
  // at the simulated levels. The board samples on until the driver halts it,
  // so the host must read each block before the FIFO fills behind it; a scan
  // a millisecond leaves it half a second for that, which no scheduling delay
  // of a busy host comes near (at 100 us a scan a late thread overran it).
  void expectArmedRunByDma(HANDLE handle) {
    constexpr std::uint32_t kSamples = 1200;
    ASSERT_EQ(configure(handle, twoLevelScan(), kSamples, 1, 0).errorCode(), 0u);
    std::vector<std::uint16_t> buffer(kSamples);
    const CommandRecord status = runToStop(handle, buffer);
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::transferred], kSamples);
    EXPECT_EQ(status[AdcStatus::status], 0u);
    // The channel runs on over its ring until the stop: it may have moved
    // the few samples converted after the last scan taken.
    EXPECT_GE(board().samplesMovedByDma(), kSamples) << "every block by DMA";
    expectTwoLevels(buffer);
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

TEST_F(BoardHostTest, ArmedRunByDmaBringsEveryScanAtTheSimulatedLevels) {
  HANDLE handle = openBoard(5);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  expectArmedRunByDma(handle);
}

// The open measures the FIFO by filling it at 40,000 scans a second: a busy
// host that leaves the fill alone for 51 ms lets it run over. That overrun,
// like any the board reported before the arm, is no run's: the arm empties
// the FIFO, and the first run brings every scan.
TEST_F(BoardHostTest, AnOverrunReportedBeforeTheArmIsNotTheFirstRunsOwn) {
  board().setFault(sim::OstraneIsaFault::FifoOverrun, true);
  HANDLE handle = openBoard(5);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  board().setFault(sim::OstraneIsaFault::FifoOverrun, false);
  expectArmedRunByDma(handle);
}

// The acquisition thread held in a status read at 40,000 samples a second:
// the FIFO (2,048 samples, 51 ms) fills behind it, but the DMA channel runs
// on into the driver's ring (32,768 samples, 819 ms). A hold the ring spans
// loses nothing; one it does not ends the run with the overrun (5), never
// with a silent gap.
struct HeldStep {
  const char* name;
  std::chrono::milliseconds hold;
  std::uint32_t error;
};

class BoardHeldStepTest : public BoardHostTest, public ::testing::WithParamInterface<HeldStep> {};

TEST_P(BoardHeldStepTest, RunByDmaOutlastsAHeldStepTheRingSpans) {
  constexpr std::uint32_t kSamples = 120'000;
  HANDLE handle = openBoard(5);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  ASSERT_EQ(configure(handle, twoLevelScan(), kSamples, 0, 50'000).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(kSamples);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_EQ(send(handle, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, kSamples}, {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return board().samplesMovedByDma() > 0; }, std::chrono::seconds(10)));
  rig_.machine().bus().holdPortRead(sim::OstraneIsaBoard::registerPort(0x300, 11), 0, GetParam().hold);
  CommandRecord status;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        send(handle, Command::ADC_STATUS_CHG, CommandRecord::with({{AdcStatusChange::timeoutMs, 200}}));
        status = send(handle, Command::ADC_STATUS);
        return status[AdcStatus::status] == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(status.errorCode(), GetParam().error);
  if (GetParam().error != 0) return;
  EXPECT_EQ(status[AdcStatus::transferred], kSamples);
  expectTwoLevels(buffer);
}

INSTANTIATE_TEST_SUITE_P(Holds, BoardHeldStepTest,
                         ::testing::Values(HeldStep{"FourFifoHalvesRingSpans", std::chrono::milliseconds(200), 0},
                                           HeldStep{"LongerThanTheRingOverruns", std::chrono::milliseconds(1500), 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parallel_isa_test
