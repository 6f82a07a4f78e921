// PELMR2K end to end: the module loaded by the host, requests from a
// client, the simulated unit on the parallel port and on the network.
#include <algorithm>
#include <numeric>

#include "driver_tests/status_change_wait.h"
#include "host_fixture.h"
#include "kernel/caller_buffers.h"

namespace pelmora_host_test {
namespace {

constexpr std::uint16_t kLevel0 = 0x1234;
constexpr std::uint16_t kLevel1 = 0x5678;

// Bring-up logging on, with the link's status lines.
constexpr std::uint32_t kLogFlags = 0x8 | 0x40040;

void setLevels(sim::Pelmora2000& unit) {
  unit.setInputSignal(0, sim::InputSignal{sim::InputSignal::Kind::Level, kLevel0});
  unit.setInputSignal(1, sim::InputSignal{sim::InputSignal::Kind::Level, kLevel1});
}

void expectLevelsInScanOrder(const std::vector<std::uint16_t>& buffer, std::size_t scans) {
  for (std::size_t i = 0; i < scans; ++i) {
    ASSERT_EQ(buffer[2 * i], kLevel0) << "scan " << i;
    ASSERT_EQ(buffer[2 * i + 1], kLevel1) << "scan " << i;
  }
}

class PelmoraRunTest : public PelmoraHostTest {
 protected:
  void expectTwoChannelRun(HANDLE unit, std::uint32_t periodNs = 1'000'000);
};

// 100 scans of the two inputs at one scan per period: all of them arrive, in
// scan order, and nothing past them is written.
void PelmoraRunTest::expectTwoChannelRun(HANDLE unit, std::uint32_t periodNs) {
  ASSERT_EQ(configure(unit, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 200, periodNs / 1'000'000, periodNs % 1'000'000)
                .errorCode(),
            0u);
  std::vector<std::uint16_t> buffer(400, 0xDEAD);
  const CommandRecord status = runToStop(unit, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 200u);
  EXPECT_EQ(status[AdcStatus::status], 0u);
  expectLevelsInScanOrder(buffer, 100);
  EXPECT_EQ(buffer[200], 0xDEAD);
}

TEST_F(PelmoraHostTest, UnitOutOfStepIsResynchronisedAtOpen) {
  writeUnitKey(kParallelUnit, 1, kLogFlags);
  parallelUnit().knockOutOfStep();
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(parallelUnit().inStep());
  EXPECT_NE(driverLog(unit).find("FPGA 16-bit register IO is synchronized"), std::string::npos);
  const CommandRecord ddver = send(unit, Command::DDVER);
  EXPECT_EQ(ddver.errorCode(), 0u);
}

TEST_F(PelmoraHostTest, RegisterWritesReachTheFpgaAndBadIndexesAreRefused) {
  writeUnitKey(kParallelUnit, 1);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(unit, Command::REG_WRITE,
                 CommandRecord::with({{RegisterAccess::index, 0x44}, {RegisterAccess::value, 0x00A5}}))
                .errorCode(),
            0u);
  EXPECT_EQ(parallelUnit().registerValue(50), 0x00A5);
  EXPECT_EQ(
      send(unit, Command::REG_WRITE, CommandRecord::with({{RegisterAccess::index, 0x100}, {RegisterAccess::value, 1}}))
          .errorCode(),
      4u);
  EXPECT_EQ(send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 0x0200}})).errorCode(), 4u);
  CommandRecord code;
  DWORD returned = 0;
  for (std::uint32_t bad : {0x50002401u, 0x500024A8u}) {
    code.errorCode() = 0;
    kernel::DeviceIoControl(unit, bad, code.word.data(), 104, code.word.data(), 104, &returned, nullptr);
    EXPECT_EQ(code.errorCode(), 128u);
  }
}

TEST_F(PelmoraRunTest, TwoChannelRunGivesTheLevelsOverEitherLink) {
  writeUnitKey(kParallelUnit, 1);
  writeUnitKey(kNetworkUnit, 7);
  setLevels(parallelUnit());
  setLevels(networkUnit());
  startDriver();
  for (std::uint32_t key : {kParallelUnit, kNetworkUnit}) {
    SCOPED_TRACE(key == kParallelUnit ? "parallel port" : "network");
    const HANDLE unit = open(key);
    ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
    expectTwoChannelRun(unit);
  }
}

// Without cycle mode a full buffer ends the transfer; what the unit goes on
// acquiring up to the post count stays pending.
TEST_F(PelmoraHostTest, TenScanBufferOfATwentyFiveScanRunLeavesFifteenPending) {
  writeUnitKey(kParallelUnit, 3);
  setLevels(parallelUnit());
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  ASSERT_EQ(configure(unit, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 50, 1).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(20, 0xDEAD);
  const CommandRecord status = runToStop(unit, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 20u);
  EXPECT_EQ(status[AdcStatus::pending], 15u);
  expectLevelsInScanOrder(buffer, 10);
}

TEST_F(PelmoraHostTest, AStatusChangeWaitEndsWhenItsRequestIsCancelledOrAtTheHostsLimit) {
  writeUnitKey(kParallelUnit, 3);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  driver_tests::ExpectCancellingEndsTheLongestWait(unit);
  driver_tests::ExpectTheHostLimitCutsALongWait(unit);
}

// The FIFO speed test pushes 65,536 test words through the unit's FIFO and
// reads every one back: on the parallel port, and streamed back over the
// network after the unit is told to start.
TEST_F(PelmoraHostTest, FifoSpeedTestPassesOnTheUnitOverEitherLink) {
  writeUnitKey(kParallelUnit, 3);
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  for (std::uint32_t key : {kParallelUnit, kNetworkUnit}) {
    SCOPED_TRACE(key == kParallelUnit ? "parallel port" : "network");
    const HANDLE unit = open(key);
    ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
    const CommandRecord test = send(unit, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 3}}));
    EXPECT_EQ(test.errorCode(), 0u);
    EXPECT_EQ(test[VyxTest::ran], 1u);
    EXPECT_GT(test[VyxTest::result], 0u);
    EXPECT_EQ((key == kParallelUnit ? parallelUnit() : networkUnit()).fifoLevel(), 0u);
  }
}

// An unplugged unit drops the link: every command then answers 2, except a
// register read that asks for no online check (space 1).
TEST_F(PelmoraHostTest, UnpluggedUnitAnswers2ButRegisterReadOfSpace1Runs) {
  writeUnitKey(kParallelUnit, 3);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  parallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, true);
  send(unit, Command::REG_WRITE, CommandRecord::with({{RegisterAccess::index, 93 * 2}, {RegisterAccess::value, 0x55}}));
  const CommandRecord status = send(unit, Command::ADC_STATUS);
  EXPECT_EQ(status.errorCode(), 2u);
  EXPECT_EQ(status[AdcStatus::status], 0u);  // the handler ran all the same
  EXPECT_EQ(
      send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 93 * 2}, {RegisterAccess::space, 1}}))
          .errorCode(),
      0u);
  EXPECT_EQ(send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 93 * 2}})).errorCode(), 2u);
}

// Every parallel mode brings the unit up and carries the same run.
TEST_F(PelmoraRunTest, TwoChannelRunInEveryParallelMode) {
  writeUnitKey(kParallelUnit, 1);
  setLevels(parallelUnit());
  startDriver();
  // A scan period each mode keeps up with, with room to spare on a loaded
  // machine: the FIFO's first half fills in 0.25 s (EPP, ECP) or 1 s.
  struct Mode {
    std::uint32_t protocol;
    std::uint32_t periodNs;
  };
  for (const auto [mode, periodNs] :
       {Mode{2, 1'000'000}, Mode{3, 250'000}, Mode{4, 250'000}, Mode{5, 250'000}, Mode{6, 250'000}}) {
    writeUnitKey(kParallelUnit, mode);
    SCOPED_TRACE("mode " + std::to_string(mode));
    const HANDLE unit = open(kParallelUnit);
    ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
    expectTwoChannelRun(unit, periodNs);
    rig_.close(unit);
  }
}

TEST_F(PelmoraHostTest, OutputsDigitalPortsAndFlashOnTheUnit) {
  writeUnitKey(kParallelUnit, 1);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  // Digital port 1: 0x0F0F, then 0x00F0 under the mask 0x00FF.
  send(unit, Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::value, 0x0F0F},
                            {DigitalIo::group, 1},
                            {DigitalIo::port, 1},
                            {DigitalIo::subKind, 1},
                            {DigitalIo::mask, 0xFFFF}}));
  send(unit, Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::value, 0x00F0},
                            {DigitalIo::group, 1},
                            {DigitalIo::port, 1},
                            {DigitalIo::subKind, 1},
                            {DigitalIo::mask, 0x00FF}}));
  EXPECT_EQ(parallelUnit().portOutput(false, 1), 0x0FF0);
  // The flash keeps bytes bit-reversed.
  std::uint8_t byte = 0x01;
  const kernel::ScopedCallerBuffer b(&byte, 1);
  EXPECT_EQ(
      send(unit, Command::BLOCK_MEM_IO,
           CommandRecord::with({{BlockMemIo::operation, 2}, {BlockMemIo::kind, 7}, {BlockMemIo::address, 0x10000}}))
          .errorCode(),
      0u);
  EXPECT_EQ(send(unit, Command::BLOCK_MEM_IO,
                 CommandRecord::with({{BlockMemIo::operation, 1},
                                      {BlockMemIo::kind, 7},
                                      {BlockMemIo::address, 0x10000},
                                      {BlockMemIo::count, 1},
                                      {BlockMemIo::buffer, b.address()}}))
                .errorCode(),
            0u);
  EXPECT_EQ(parallelUnit().flashByte(0x10000), 0x80);
  // Direct output values.
  std::vector<std::uint32_t> types = {0, 0}, outputs = {2, 3};
  std::vector<std::uint16_t> values = {0x1111, 0x2222};
  const kernel::ScopedCallerBuffer t(types.data(), 8), o(outputs.data(), 8), v(values.data(), 4);
  EXPECT_EQ(send(unit, Command::DAC_WRITE_MANY,
                 CommandRecord::with({{DacWriteMany::groups, t.address()},
                                      {DacWriteMany::channels, o.address()},
                                      {DacWriteMany::values, v.address()},
                                      {DacWriteMany::count, 2}}))
                .errorCode(),
            0u);
  EXPECT_EQ(parallelUnit().dac(2), 0x1111);
  EXPECT_EQ(parallelUnit().dac(3), 0x2222);
}

TEST_F(PelmoraHostTest, TwoStaticWaveformsFillTheOptionMemory) {
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  const HANDLE unit = open(kNetworkUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  std::vector<std::uint16_t> first(1000), second(1000);
  std::iota(first.begin(), first.end(), std::uint16_t{1});
  std::iota(second.begin(), second.end(), std::uint16_t{0x8000});
  const kernel::ScopedCallerBuffer a(first.data(), 2000), b(second.data(), 2000);
  for (std::uint32_t output : {0u, 1u})
    send(unit, Command::DAC_MODE, CommandRecord::with({{DacMode::channel, output}, {DacMode::mode, 1}}));
  ASSERT_EQ(send(unit, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 2}, {DacConfig::periodMs, 1}, {DacConfig::triggerSource, 1}}))
                .errorCode(),
            0u);
  ASSERT_EQ(
      send(unit, Command::DAC_START,
           CommandRecord::with({{DacStart::channel, 0}, {DacStart::samples, 1000}, {DacStart::buffer, a.address()}}))
          .errorCode(),
      0u);
  ASSERT_EQ(
      send(unit, Command::DAC_START,
           CommandRecord::with({{DacStart::channel, 1}, {DacStart::samples, 1000}, {DacStart::buffer, b.address()}}))
          .errorCode(),
      0u);
  // The download ends in register writes: the end of the request sends
  // them, so the unit has the whole memory when DAC_ARM returns.
  ASSERT_EQ(send(unit, Command::DAC_ARM).errorCode(), 0u);
  sim::Pelmora2000& sim = networkUnit();
  EXPECT_EQ(sim.optionLimit(), 2000u);
  EXPECT_EQ(sim.optionSamplesLoaded(), 0x40000u);
  const std::vector<std::uint16_t> memory = sim.optionMemory();
  ASSERT_EQ(memory.size(), 0x40000u);
  EXPECT_EQ(memory[0], 1);
  EXPECT_EQ(memory[1], 0x8000);
  EXPECT_EQ(memory[1999], 0x8000 + 999);
  EXPECT_EQ(std::count(memory.begin() + 2000, memory.end(), 0), 260'144);
}

// An overrun reported by the unit (register 122, or a streamed frame's
// interrupt id) ends the run with error 5 on either link.
TEST_F(PelmoraHostTest, FifoOverrunEndsTheRunWithError5) {
  writeUnitKey(kParallelUnit, 1);
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  for (std::uint32_t key : {kParallelUnit, kNetworkUnit}) {
    sim::Pelmora2000& sim = key == kParallelUnit ? parallelUnit() : networkUnit();
    const HANDLE unit = open(key);
    ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
    ASSERT_EQ(configure(unit, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 200, 1).errorCode(), 0u);
    std::vector<std::uint16_t> buffer(400);
    // After the arm, whose FIFO reset would clear it.
    const CommandRecord status =
        runToStop(unit, buffer, [&sim] { sim.setFault(sim::Pelmora2000Fault::FifoOverrun, true); });
    EXPECT_EQ(status.errorCode(), 5u) << "unit " << key;
    EXPECT_EQ(send(unit, Command::ADC_STATUS)[AdcStatus::status], 0u) << "unit " << key;
    sim.setFault(sim::Pelmora2000Fault::FifoOverrun, false);
  }
}

TEST_F(PelmoraHostTest, NetworkFlashGoesInPiecesWithTheByteSum) {
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  const HANDLE unit = open(kNetworkUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> image(2500);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const kernel::ScopedCallerBuffer b(image.data(), image.size());
  EXPECT_EQ(send(unit, Command::BLOCK_MEM_IO,
                 CommandRecord::with({{BlockMemIo::operation, 2}, {BlockMemIo::kind, 6}, {BlockMemIo::count, 2500}}))
                .errorCode(),
            0u);
  EXPECT_EQ(send(unit, Command::BLOCK_MEM_IO,
                 CommandRecord::with({{BlockMemIo::operation, 1},
                                      {BlockMemIo::kind, 6},
                                      {BlockMemIo::count, 2500},
                                      {BlockMemIo::buffer, b.address()}}))
                .errorCode(),
            0u);
  EXPECT_EQ(send(unit, Command::BLOCK_MEM_IO, CommandRecord::with({{BlockMemIo::operation, 3}, {BlockMemIo::kind, 6}}))
                .errorCode(),
            0u);
  sim::NetworkUnit* peer = networkUnit().network();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->flashWriteSizes(), (std::vector<std::uint32_t>{1008, 1008, 484}));
  EXPECT_TRUE(peer->flashCommitMatched());
}

// The configuration store writes port pair 0 for every network unit: the
// unit's key number picks the pair instead. The pair lies in the test
// program's own block of ports, whoever holds the fixed ones.
TEST_F(PelmoraHostTest, NetworkUnitWithoutAPortPairUsesItsKeyNumber) {
  constexpr std::uint32_t kKey = 6;
  sim::Pelmora2000 atKeyPair;
  ASSERT_TRUE(atKeyPair.startNetwork(sim::NetworkUnitConfig{.portPairIndex = kKey}));
  writeUnitKey(kKey, 7, 0, 0);
  startDriver();
  const HANDLE unit = open(kKey);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(unit, Command::DDVER).errorCode(), 0u);
  EXPECT_EQ(atKeyPair.network()->commandConnections(), 1u);
  rig_.close(unit);
}

TEST_F(PelmoraHostTest, WrongTransactionNumberTakesTheNetworkUnitOffline) {
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  const HANDLE unit = open(kNetworkUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(unit, Command::DDVER).errorCode(), 0u);
  networkUnit().network()->setFault(sim::NetworkUnitFault::WrongNumber);
  EXPECT_EQ(send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 93 * 2}})).errorCode(), 2u);
  networkUnit().network()->setFault(sim::NetworkUnitFault::None);
  EXPECT_EQ(send(unit, Command::DDVER).errorCode(), 2u);
  EXPECT_EQ(send(unit, Command::VYX_ONLINE)[Online::answers], 0u);
}

}  // namespace
}  // namespace pelmora_host_test
