// TRMLUX end to end: the module loaded by the host, requests from a client,
// the simulated unit on the parallel port and on the network.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "sim/network_unit.h"
#include "testing/wait_until.h"

namespace tremolux_host_test {
namespace {

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A port whose EPP data register answers byte cycles only: the 16-bit FIFO
// reads of protocol 3 fail the link test, and the retry in protocol 6 passes.
TEST_F(TremoluxHostTest, Protocol3FallsBackToProtocol6) {
  sim::ParallelPortConfig port;
  // Must be set before buildMachine, which copies the port configuration into the machine
  // description.
  port.eppWideData = false;
  buildMachine(port);
  writeUnitKey(kParallelUnit, 3);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  const std::string log = driverLog(unit);
  EXPECT_TRUE(contains(log, "vyxProtocol: Top...mode=0x3")) << log;
  EXPECT_TRUE(contains(log, "vyxProtocol: Top...mode=0x6")) << log;
  EXPECT_TRUE(contains(log, "test: af=")) << "the first attempt failed on the FIFO's data path\n" << log;
  EXPECT_TRUE(contains(log, "vyxProtocol passed")) << log;
  EXPECT_TRUE(contains(log, "testcomm passed")) << log;
  EXPECT_TRUE(contains(log, "initializeAdc passed")) << log;
  // Shows that the link test passed in the retry and not in the first attempt. It leans on the
  // checks above that both lines exist: a missing "testcomm passed" would give npos, the largest
  // value, and satisfy the comparison.
  EXPECT_LT(log.find("vyxProtocol: Top...mode=0x6"), log.find("testcomm passed"));
  EXPECT_EQ(parallelUnit().link(), sim::UnitLinkMode::Epp);
  EXPECT_EQ(send(unit, Command::VYX_ONLINE)[Online::answers], 1u);
}

// A unit that never answers fails the open and leaves the port free: once
// it is plugged in, the next open gets the port.
TEST_F(TremoluxHostTest, SilentUnitFailsTheOpenAndLeavesThePortFree) {
  buildMachine();
  writeUnitKey(kParallelUnit, 5);
  // Set before the driver starts, so the first open already meets a dead unit. The start itself
  // must still succeed; only the open fails.
  parallelUnit().setFault(sim::TremoluxFault::Unplugged, true);
  startDriver();
  EXPECT_EQ(open(kParallelUnit), kernel::INVALID_HANDLE_VALUE);
  parallelUnit().setFault(sim::TremoluxFault::Unplugged, false);
  // The driver is not restarted in between, so this open succeeds only if the failed one gave the
  // port back.
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  const std::string log = driverLog(unit);
  EXPECT_TRUE(contains(log, "initializeAdc passed")) << log;
}

// One version request: the buffer size offered, the error expected and the text that must be left
// in the buffer.
struct VersionCase {
  std::uint32_t size;
  std::uint32_t error;
  const char* text;
};

// Runs each test body once per unit number, with the driver started and the unit already open. The
// tests send requests through unit_ and check the effect on the simulated unit through sim().
class TremoluxUnitsTest : public TremoluxHostTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override {
    buildMachine();
    // The unit number picks the protocol: 7 for the network unit, which also writes its address
    // and ports, and 5 for the parallel one.
    writeUnitKey(GetParam(), GetParam() == kNetworkUnit ? 7 : 5);
    startDriver();
    unit_ = open(GetParam());
    ASSERT_NE(unit_, kernel::INVALID_HANDLE_VALUE);
  }
  // Looks at the simulated unit directly, past the driver, so a test can tell what reached the
  // unit from what the driver reports.
  sim::Tremolux& sim() { return GetParam() == kNetworkUnit ? networkUnit() : parallelUnit(); }
  HANDLE unit_ = nullptr;
};

TEST_P(TremoluxUnitsTest, OneBringUpAttemptAndTheVersion) {
  const std::string log = driverLog(unit_);
  EXPECT_TRUE(contains(log, "initializeAdc passed")) << log;
  std::size_t attempts = 0;
  // Counts the bring-up attempts in the log. The searched text has 16 characters and "...mode=0x0"
  // ends at the 27th, so a window of 30 holds the mode of this line. Lines with mode 0 are not
  // counted; one attempt must remain, which rules out a fallback like that of protocol 3.
  for (std::size_t at = log.find("vyxProtocol: Top"); at != std::string::npos; at = log.find("vyxProtocol: Top", at + 1)) {
    if (!contains(log.substr(at, 30), "mode=0x0")) ++attempts;
  }
  EXPECT_EQ(attempts, 1u) << log;

  // The full text has 31 characters and needs 32 bytes with its terminator, so size 32 is the
  // exact fit. Size 10 leaves room for 9 characters and the terminator, and size 1 for the
  // terminator alone; both report error 110 but still deliver a terminated string. The copied
  // count leaves the terminator out: 31, 9 and 0.
  const VersionCase cases[] = {{32, 0, "Tremolux Release of Apr 22 2003"}, {10, 110, "Tremolux "}, {1, 110, ""}};
  for (const VersionCase& c : cases) {
    char text[40];
    // The fill leaves no zero byte in the array, so the string comparison below depends on the
    // terminator the driver writes.
    std::memset(text, 'X', sizeof text);
    // Registers just the offered size, not the whole 40 bytes. The record carries the registered
    // address, so this object has to live until the request returns.
    const kernel::ScopedCallerBuffer buffer(text, c.size);
    const CommandRecord reply = send(unit_, Command::DDVER,
                                     CommandRecord::with({{DriverVersion::buffer, buffer.address()},
                                                          {DriverVersion::size, c.size}}));
    EXPECT_EQ(reply.errorCode(), c.error) << c.size;
    EXPECT_EQ(reply[DriverVersion::version], 0x40002u);
    EXPECT_EQ(reply[DriverVersion::copied], std::strlen(c.text));
    EXPECT_STREQ(text, c.text);
  }
  // A refused test number must report its error and also leave ran and result at 0, so a client
  // cannot take it for a test that passed.
  const CommandRecord test13 = send(unit_, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 13}}));
  EXPECT_EQ(test13.errorCode(), 114u);
  EXPECT_EQ(test13[VyxTest::ran], 0u);
  EXPECT_EQ(test13[VyxTest::result], 0u);
  // With an argument of 3, ran is still 1: it tells that the test was carried out, not how often.
  // A failure would show in result.
  const CommandRecord repeat = send(unit_, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 0}, {VyxTest::argument, 3}}));
  EXPECT_EQ(repeat.errorCode(), 0u);
  EXPECT_EQ(repeat[VyxTest::ran], 1u);
  EXPECT_EQ(repeat[VyxTest::result], 0u) << "no run of the link test failed";
}

// Each value is written through the driver, checked in the simulated memory and then read back
// through the driver. The look in the middle matters: a write and a read that were wrong in the
// same way would otherwise agree. Space 2 is data memory with 16-bit values here, space 3 program
// memory with 24-bit ones.
TEST_P(TremoluxUnitsTest, MemoriesThroughRegisterRequests) {
  auto write = [&](std::uint32_t space, std::uint32_t index, std::uint32_t value) {
    return send(unit_, Command::REG_WRITE,
                CommandRecord::with({{RegisterAccess::index, index}, {RegisterAccess::value, value},
                                     {RegisterAccess::space, space}}));
  };
  auto read = [&](std::uint32_t space, std::uint32_t index) {
    return send(unit_, Command::REG_READ,
                CommandRecord::with({{RegisterAccess::index, index}, {RegisterAccess::space, space}}));
  };
  EXPECT_EQ(write(2, 0x3800, 0x1234).errorCode(), 0u);
  EXPECT_EQ(sim().dataMemory(0x3800), 0x1234);
  EXPECT_EQ(read(2, 0x3800)[RegisterAccess::value], 0x1234u);
  EXPECT_EQ(write(3, 0x0500, 0xABCDEF).errorCode(), 0u);
  EXPECT_EQ(sim().programMemory(0x0500), 0xABCDEFu);
  EXPECT_EQ(read(3, 0x0500)[RegisterAccess::value], 0xABCDEFu);
  // Index 0x3800 was accepted above, while 0x4000 in the same space is refused with error 4. Index
  // 128 in space 0 gets the same answer.
  EXPECT_EQ(write(2, 0x4000, 1).errorCode(), 4u);
  EXPECT_EQ(read(0, 128).errorCode(), 4u);
  const CommandRecord firmware =
      send(unit_, Command::DEV_DSP_CMDS, CommandRecord::with({{DspMemoryCommand::subCommand, 8}}));
  // Compared with the simulated unit's own configuration, so the test holds if that configuration
  // changes.
  EXPECT_EQ(firmware[DspMemoryCommand::value], sim().config().firmwareField);
  const CommandRecord origin =
      send(unit_, Command::DEV_DSP_CMDS, CommandRecord::with({{DspMemoryCommand::subCommand, 10}}));
  EXPECT_EQ(origin[DspMemoryCommand::address], sim().config().programOrigin) << "sub-command 10 answers in d3";
  EXPECT_EQ(send(unit_, Command::DEV_DSP_CMDS, CommandRecord::with({{DspMemoryCommand::subCommand, 7}})).errorCode(),
            52u);
}

// A configured run through the module's event task: on the network unit
// the samples travel through the background transfer of the network link,
// on the parallel unit through the FIFO reads of the link.
TEST_P(TremoluxUnitsTest, AConfiguredRunFillsTheCallersBuffer) {
  // Two different levels, so that samples swapped between the inputs or shifted by one show up in
  // the buffer.
  constexpr std::uint16_t kLevel1 = 0x2345, kLevel2 = 0x5678;
  namespace bit = drivers::common::acqbit;
  sim().setInputSignal(1, sim::InputSignal{.level = kLevel1});
  sim().setInputSignal(2, sim::InputSignal{.level = kLevel2});
  std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
  const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
  ASSERT_EQ(send(unit_, Command::ADC_CONFIG,
                 CommandRecord::with({{AdcConfig::acqMode, 0},
                                      {AdcConfig::postCount, 2000},
                                      {AdcConfig::periodMs, 1},
                                      {AdcConfig::scanSequence, scan.address()},
                                      {AdcConfig::chanCount, 2}}))
                .errorCode(),
            0u);
  // Twice the size the run needs, and filled with a value neither input gives, so a write past the
  // count can be seen.
  std::vector<std::uint16_t> buffer(4000, 0xDEAD);
  // Has to stay registered until the transfer has ended, not just until ADC_START returns, because
  // the samples arrive in the background.
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * sizeof buffer[0]);
  ASSERT_EQ(send(unit_, Command::ADC_ARM).errorCode(), 0u) << driverLog(unit_);
  ASSERT_EQ(send(unit_, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, 4000}, {AdcStart::buffer, token.address()}}))
                .errorCode(),
            0u);
  CommandRecord status;
  // The run is over only when it is neither armed nor transferring. The last reply stays in
  // status, and the checks below read the error and the count from it.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    status = send(unit_, Command::ADC_STATUS);
    return (status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
  })) << driverLog(unit_);
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 2000u) << driverLog(unit_);
  // The scan order interleaves the inputs: even positions hold input 1, odd ones input 2.
  for (std::size_t k = 0; k < 2000; ++k) ASSERT_EQ(buffer[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
  EXPECT_EQ(buffer[2000], 0xDEAD);
}

// The close tears the unit down over either link: register 13 back to 0
// and the expansion bus reset (control register 5 written 0x0B), so that no
// module's excitation is left on.
TEST_P(TremoluxUnitsTest, TheCloseClearsRegister13AndResetsTheExpansionBus) {
  constexpr unsigned kRegister13 = 13, kControl = 5;
  constexpr std::uint8_t kBusReset = 0x0B;
  // Counts the bus resets among the values written to the control register so far.
  const auto resets = [&] {
    const std::vector<std::uint8_t> writes = sim().registerWrites(kControl);
    return std::count(writes.begin(), writes.end(), kBusReset);
  };
  // Both counts are taken before the close and compared with those after it, so writes made during
  // the bring-up cannot pass for the teardown.
  const std::size_t register13Before = sim().registerWrites(kRegister13).size();
  const auto resetsBefore = resets();
  rig_.close(unit_);
  unit_ = nullptr;
  const std::vector<std::uint8_t> register13 = sim().registerWrites(kRegister13);
  // An assertion and not an expectation: it also guarantees that the list is not empty before
  // back() is called.
  ASSERT_GT(register13.size(), register13Before) << "the close did not write register 13";
  EXPECT_EQ(register13.back(), 0u);
  EXPECT_GT(resets(), resetsBefore) << "the close did not reset the expansion bus";
}

// The first disarm after a run that ended by its count halts the unit as a
// disarm does, over either link: it reads the acquisition status (register
// 7) to see whether the next arm must load the program again. A second finds
// nothing more to do.
TEST_P(TremoluxUnitsTest, TheFirstDisarmAfterARunThatEndedByItselfReadsTheAcquisitionStatus) {
  constexpr unsigned kAcquisitionStatus = 7;
  // Two inputs give two samples a scan, so 500 scans are 1000 samples. At 200,000 ns a scan the
  // run lasts about 0.1 s.
  constexpr std::uint32_t kScans = 500, kSamples = 2 * kScans;
  std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
  const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
  ASSERT_EQ(send(unit_, Command::ADC_CONFIG,
                 CommandRecord::with({{AdcConfig::acqMode, 0},
                                      {AdcConfig::postCount, kSamples},
                                      {AdcConfig::periodMs, 0},
                                      {AdcConfig::periodNs, 200'000},
                                      {AdcConfig::scanSequence, scan.address()},
                                      {AdcConfig::chanCount, 2}}))
                .errorCode(),
            0u);
  std::vector<std::uint16_t> buffer(kSamples);
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * sizeof buffer[0]);
  ASSERT_EQ(send(unit_, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_EQ(send(unit_, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, kSamples}, {AdcStart::buffer, token.address()}}))
                .errorCode(),
            0u);
  CommandRecord now;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    now = send(unit_, Command::ADC_STATUS);
    // Waits for the transfer alone and not for the armed bit, since the disarm is still to come.
    // An error ends the wait too, so a failed run is reported at once and not after the timeout.
    return (now[AdcStatus::status] & drivers::common::acqbit::kTransferActive) == 0 || now.errorCode() != 0;
  })) << driverLog(unit_);
  ASSERT_EQ(now.errorCode(), 0u);
  ASSERT_EQ(now[AdcStatus::transferred], kSamples);
  // Taken after the run has ended, so reads made while it was going do not count as the disarm's.
  const std::uint64_t readsBefore = sim().registerReads(kAcquisitionStatus);
  EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_GT(sim().registerReads(kAcquisitionStatus), readsBefore) << "the disarm did not halt the unit";
  // The repeated disarm must succeed as well, and the unit must still answer after it.
  EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(send(unit_, Command::VYX_ONLINE)[Online::answers], 1u);
}

// ADC_DISARM then at once ADC_STOP (a library client's disarm, then its
// stop of the transfer) in the middle of a run whose network unit answers
// every command 0.8 s late: the stop waits for the disarm, and the run ends
// without an error, the unit online.
TEST_P(TremoluxUnitsTest, AStopRightAfterADisarmWaitsForAUnitThatAnswersLate) {
  std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
  const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
  ASSERT_EQ(send(unit_, Command::ADC_CONFIG,
                 CommandRecord::with({{AdcConfig::acqMode, 0},
                                      {AdcConfig::postCount, 10'000'000},
                                      {AdcConfig::periodMs, 0},
                                      {AdcConfig::periodNs, 1'000'000},
                                      {AdcConfig::scanSequence, scan.address()},
                                      {AdcConfig::chanCount, 2}}))
                .errorCode(),
            0u);
  std::vector<std::uint16_t> buffer(200'000);
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * sizeof buffer[0]);
  ASSERT_EQ(send(unit_, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_EQ(send(unit_, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                      {AdcStart::buffer, token.address()}}))
                .errorCode(),
            0u);
  // Waits for the first samples, so that the disarm meets a transfer that is really under way.
  ASSERT_TRUE(test_support::WaitUntil([&] { return send(unit_, Command::ADC_STATUS)[AdcStatus::transferred] > 0; }));
  // Set only now, so that the open, the configuration and the start run at normal speed. The
  // parallel unit has no such delay and goes through the same disarm and stop undelayed.
  if (GetParam() == kNetworkUnit) sim().network()->setReplyDelay(std::chrono::milliseconds(800));
  EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
  // Read while the delay is still in force; the delay is lifted before the checks, so the
  // remaining requests and the teardown are not slowed.
  const CommandRecord status = send(unit_, Command::ADC_STATUS);
  if (GetParam() == kNetworkUnit) sim().network()->setReplyDelay(std::chrono::milliseconds(0));
  EXPECT_EQ(status.errorCode(), 0u) << "the unit was dropped";
  EXPECT_EQ(status[AdcStatus::status] & (drivers::common::acqbit::kAcqArmed | drivers::common::acqbit::kTransferActive),
            0u);
  EXPECT_EQ(send(unit_, Command::ADC_STATUS).errorCode(), 0u);
}

// The lambda names the two instances, which makes a failure show its link. GoogleTest needs these
// names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Units, TremoluxUnitsTest, ::testing::Values(kParallelUnit, kNetworkUnit),
                         [](const auto& info) { return info.param == kNetworkUnit ? "Network" : "ParallelEcp"; });

TEST_F(TremoluxHostTest, UnservedCodesAndThePortStatusRegister) {
  buildMachine();
  writeUnitKey(kParallelUnit, 5);
  startDriver();
  const HANDLE unit = open(kParallelUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  CommandRecord reply;
  DWORD returned = 0;
  CommandRecord request;
  // Calls DeviceIoControl directly because send takes a Command, and this code, one above
  // REG_READ, is none. The call itself succeeds; the refusal is in the record's error code, 67,
  // the same as for DAC_CONFIG below.
  ASSERT_TRUE(kernel::DeviceIoControl(unit, driver_contract::commandCode(Command::REG_READ) + 1, request.word.data(),
                                      driver_contract::kRecordBytes, reply.word.data(), driver_contract::kRecordBytes,
                                      &returned, nullptr));
  EXPECT_EQ(reply.errorCode(), 67u) << "an offset off a multiple of 4 is no command";
  EXPECT_EQ(send(unit, Command::DAC_CONFIG).errorCode(), 67u);
  // The space decides what is allowed: this write to space 1 is refused with error 4, while the
  // read from space 4 below is served.
  EXPECT_EQ(send(unit, Command::REG_WRITE,
                 CommandRecord::with({{RegisterAccess::index, 1}, {RegisterAccess::space, 1}}))
                .errorCode(),
            4u);
  EXPECT_EQ(send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 9}, {RegisterAccess::space, 4}}))
                .errorCode(),
            0u);
}

}  // namespace
}  // namespace tremolux_host_test
