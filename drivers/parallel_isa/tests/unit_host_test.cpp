// PELMR and KELTHN through the host against the simulated units.
#include <chrono>
#include <string>
#include <vector>

#include "kernel/caller_buffers.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "sim/parallel_port.h"
#include "testing/wait_until.h"
#include "unit_host_fixture.h"

namespace parallel_isa_test {
namespace {

constexpr std::uint32_t kNotSupported = 43;
constexpr std::uint32_t kBadPort = 23;
constexpr char kProtocolText[] = "Communication protocol test failed.\r\n\r\nPlease try different protocol.";

struct ProtocolCase {
  std::uint32_t protocol;
};

class PelmoraProtocolTest : public UnitHostTest, public ::testing::WithParamInterface<ProtocolCase> {};

// Every protocol attaches, proves the identification (VYX_ONLINE), and
// carries a register write and read back.
TEST_P(PelmoraProtocolTest, AttachesAndCarriesRegisters) {
  writeSlot("pelmr", 0, {0, GetParam().protocol, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE) << lastError();
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(send(unit, Command::VYX_ONLINE)[Online::answers], 1u);
  send(unit, Command::REG_WRITE, CommandRecord::with({{RegisterAccess::index, 40}, {RegisterAccess::value, 0x5A}}));
  const CommandRecord read = send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 40}}));
  EXPECT_EQ(read.errorCode(), 0u);
  EXPECT_EQ(read[RegisterAccess::value], 0x5Au);
  EXPECT_EQ(unitOnPort(0).registerValue(40), 0x5A);
  // The open measured the unit's FIFO: half of it, or the ECP run of 256.
  EXPECT_EQ(send(unit, Command::REG_READ, CommandRecord::with({{RegisterAccess::index, 128}})).errorCode(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PelmoraProtocolTest,
                         ::testing::Values(ProtocolCase{1}, ProtocolCase{2}, ProtocolCase{3}, ProtocolCase{4},
                                           ProtocolCase{5}, ProtocolCase{6}),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param.protocol); });

TEST_F(UnitHostTest, ProtocolZeroFailsTheOpenWithItsText) {
  writeSlot("pelmr", 0, {0, 0, 3});
  startDriver("PELMR");
  EXPECT_EQ(open("PELMR0"), kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(lastError(), kProtocolText);
  // A good open after it clears the text.
  writeSlot("pelmr", 0, {0, 2, 3});
  ASSERT_EQ(kernel::StopDriver("PELMR"), STATUS_SUCCESS);
  startDriver("PELMR");
  EXPECT_NE(open("PELMR0"), kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(lastError(), "");
}

TEST_F(UnitHostTest, ScanPeriodIsWrittenBackAsSet) {
  writeSlot("pelmr", 0, {0, 2, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  const CommandRecord one = configure(unit, {ScanEntry{}}, 100, 0, 25'000);
  EXPECT_EQ(one.errorCode(), 0u);
  EXPECT_EQ(one[AdcConfig::periodMs], 0u);
  EXPECT_EQ(one[AdcConfig::periodNs], 24'000u);
  const CommandRecord many = configure(unit, std::vector<ScanEntry>(150), 150, 0, 0);
  EXPECT_EQ(many.errorCode(), 0u);
  EXPECT_EQ(many[AdcConfig::periodMs], 1u);
  EXPECT_EQ(many[AdcConfig::periodNs], 500'000u);
}

// An armed run of 1,000 samples of two channels: all arrive, the flags
// clear, and each channel reads its simulated level.
TEST_F(UnitHostTest, ArmedRunEndsWithEveryScanAtTheSimulatedLevels) {
  writeSlot("pelmr", 0, {0, 3, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  ScanEntry second;
  second.channel = 1;
  ASSERT_EQ(configure(unit, {ScanEntry{}, second}, 1000, 0, 100'000).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(1000);
  const CommandRecord status = runToStop(unit, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 1000u);
  EXPECT_EQ(status[AdcStatus::status], 0u);
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], unitOnPort(0).reading(0, 0)) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], unitOnPort(0).reading(1, 0)) << "scan " << i / 2;
  }
}

// The acquisition thread reads the unit's status while the unit, armed
// with no transfer yet, fills its FIFO past half; a disarm then empties it
// and a start given before the next arm wakes the thread, which reads
// nothing new while the unit is not armed. The block it moves must be one
// the FIFO still holds: the run that follows the arm ends with every scan at
// its level, none of them a read of the emptied FIFO.
TEST_F(UnitHostTest, AStartBeforeTheArmMovesNothingTheDisarmedFifoLost) {
  // Port accesses held after the FIFO passed half: the service request's
  // routine makes at most four, each poll of the thread two.
  constexpr std::size_t kHeldAccesses = 12;
  writeSlot("pelmr", 0, {0, 3, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  ScanEntry second;
  second.channel = 1;
  // 2,500 scans a second: the half-full FIFO has 400 ms before it runs over.
  ASSERT_EQ(configure(unit, {ScanEntry{}, second}, 600, 0, 400'000).errorCode(), 0u);
  sim::ParallelAcqUnit& pelmora = unitOnPort(0);
  sim::ParallelPort& port = rig_.machine().parallelPort(0);
  ASSERT_EQ(send(unit, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return pelmora.fifoLevel() >= pelmora.fifoCapacity() / 2; },
                                      std::chrono::seconds(10)));
  // Each access held and let go after the FIFO passed half: the thread's
  // last polls among them read the half-full status.
  for (std::size_t i = 0; i < kHeldAccesses; ++i) {
    port.hold();
    const bool held = test_support::WaitUntil([&] { return port.heldAccesses() > 0; }, std::chrono::seconds(10));
    port.release();
    ASSERT_TRUE(held);
  }
  ASSERT_LT(pelmora.fifoLevel(), pelmora.fifoCapacity()) << "the unit ran over";
  ASSERT_EQ(send(unit, Command::ADC_DISARM).errorCode(), 0u);
  ASSERT_EQ(pelmora.fifoLevel(), 0u);

  std::vector<std::uint16_t> buffer(600);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  // The start wakes the thread, whose step reaches the unit before the arm.
  port.hold();
  ASSERT_EQ(send(unit, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                      {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  const bool stepped = test_support::WaitUntil([&] { return port.heldAccesses() > 0; }, std::chrono::seconds(10));
  port.release();
  ASSERT_TRUE(stepped);
  ASSERT_EQ(send(unit, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil(
      [&] {
        status = send(unit, Command::ADC_STATUS);
        return (status[AdcStatus::status] & 4) == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(20));
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 600u);
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], pelmora.reading(0, 0)) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], pelmora.reading(1, 0)) << "scan " << i / 2;
  }
}

// The first step held (in a port access) while the unit, started at 40,000
// scans a second, fills its FIFO and runs over. The FIFO keeps the scans
// that came before the overrun: a run asking fewer ends complete with them,
// one asking more ends with the overrun (5) and keeps every one of them.
// NT's thread and the 9x step alike.
struct OverrunCase {
  const char* name;
  kernel::OsFamily family;
  const char* service;
  std::uint32_t scans;  // asked for
  bool fewerThanTheFifo;
};

class UnitOverrunTest : public UnitHostTest, public ::testing::WithParamInterface<OverrunCase> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam().family);
    UnitHostTest::SetUp();
  }
  void TearDown() override {
    UnitHostTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

TEST_P(UnitOverrunTest, TheFifoKeptBeforeTheOverrunReachesTheBuffer) {
  constexpr std::uint32_t kOverrun = 5;
  constexpr std::uint8_t kStatusOverrun = 2;  // bit 1 of the unit's status
  writeSlot("pelmr", 0, {0, 3, 3});
  startDriver(GetParam().service);
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  ScanEntry second;
  second.channel = 1;
  const std::uint32_t samples = 2 * GetParam().scans;
  sim::ParallelAcqUnit& pelmora = unitOnPort(0);
  ASSERT_EQ(samples < pelmora.fifoCapacity(), GetParam().fewerThanTheFifo);
  ASSERT_EQ(configure(unit, {ScanEntry{}, second}, samples, 0, 25'000).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(samples);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  sim::ParallelPort& port = rig_.machine().parallelPort(0);
  ASSERT_EQ(send(unit, Command::ADC_ARM).errorCode(), 0u);
  port.hold();
  ASSERT_EQ(send(unit, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, samples}, {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  // The unit may overrun before the hold (a test thread that lost the CPU
  // after the arm); the driver's first look after the start must wait too.
  const bool overranWhileHeld = test_support::WaitUntil(
      [&] { return (pelmora.statusRegister() & kStatusOverrun) != 0 && port.heldAccesses() > 0; },
      std::chrono::seconds(10));
  port.release();
  ASSERT_TRUE(overranWhileHeld);
  // The run's error is reported once, to the first look after it arose:
  // that may come while the run's end is still clearing its status bits.
  CommandRecord status;
  std::uint32_t error = 0;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        status = send(unit, Command::ADC_STATUS);
        if (status.errorCode() != 0) error = status.errorCode();
        return status[AdcStatus::status] == 0;
      },
      std::chrono::seconds(20)));
  const std::uint32_t kept = GetParam().fewerThanTheFifo ? samples : static_cast<std::uint32_t>(pelmora.fifoCapacity());
  EXPECT_EQ(error, GetParam().fewerThanTheFifo ? 0u : kOverrun);
  EXPECT_EQ(status[AdcStatus::transferred], kept);
  for (std::size_t i = 0; i < kept; i += 2) {
    ASSERT_EQ(buffer[i], pelmora.reading(0, 0)) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], pelmora.reading(1, 0)) << "scan " << i / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, UnitOverrunTest,
                         ::testing::Values(OverrunCase{"FewerThanTheFifoHeldEndComplete", kernel::OsFamily::WindowsNT,
                                                       "PELMR", 1000, true},
                                           OverrunCase{"MoreThanTheFifoHeldEndWithTheOverrun",
                                                       kernel::OsFamily::WindowsNT, "PELMR", 3000, false},
                                           OverrunCase{"FewerThanTheFifoHeldEndComplete9x",
                                                       kernel::OsFamily::Windows9x, "PELMR0", 1000, true},
                                           OverrunCase{"MoreThanTheFifoHeldEndWithTheOverrun9x",
                                                       kernel::OsFamily::Windows9x, "PELMR0", 3000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A software level trigger on a rising ramp: the scans before the trigger
// are dropped and the buffer begins with the scan that crossed the level.
// (At 5 kHz, so that a slow build keeps up with the unit's FIFO.)
TEST_F(UnitHostTest, LevelTriggerStartsTheBufferAtTheCrossingScan) {
  writeSlot("pelmr", 0, {0, 3, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  unitOnPort(0).setInputSignal(0, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = 1});
  std::vector<ScanEntry> entries(1);
  const kernel::ScopedCallerBuffer scan(entries.data(), sizeof(ScanEntry));
  constexpr std::uint32_t kLevelTrigger = 6;
  constexpr std::uint32_t kRising = 1u << 16;
  const CommandRecord config = send(unit, Command::ADC_CONFIG,
                                    CommandRecord::with({{AdcConfig::postCount, 500},
                                                         {AdcConfig::periodNs, 200'000},
                                                         {driver_contract::recordWord(6), kLevelTrigger | kRising},
                                                         {driver_contract::recordWord(7), 3000},
                                                         {driver_contract::recordWord(8), 100},
                                                         {AdcConfig::scanSequence, scan.address()},
                                                         {AdcConfig::chanCount, 1}}));
  ASSERT_EQ(config.errorCode(), 0u);
  std::vector<std::uint16_t> buffer(500);
  const CommandRecord status = runToStop(unit, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 500u);
  for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 3000 + i) << "sample " << i;
}

TEST_F(UnitHostTest, DacValuesReachTheDacShiftedByTheModel) {
  writeSlot("pelmr", 0, {0, 2, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  std::uint32_t channels[] = {0, 2, 1};
  std::uint16_t values[] = {0xFFF0, 0x1230, 0x8000};
  const kernel::ScopedCallerBuffer channelBuffer(channels, sizeof channels);
  const kernel::ScopedCallerBuffer valueBuffer(values, sizeof values);
  const CommandRecord reply = send(unit, Command::DAC_WRITE_MANY,
                                   CommandRecord::with({{DacWriteMany::channels, channelBuffer.address()},
                                                        {DacWriteMany::values, valueBuffer.address()},
                                                        {DacWriteMany::count, 3}}));
  EXPECT_EQ(reply.errorCode(), 0u);
  EXPECT_EQ(unitOnPort(0).dac(0), 0x0FFF);
  EXPECT_EQ(unitOnPort(0).dac(1), 0x0800);
}

// A refused DAC_MODE leaves DAC 1 free for the analog trigger.
TEST_F(UnitHostTest, RefusedDacModeChangesNothing) {
  writeSlot("pelmr", 0, {0, 2, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(unit, Command::DAC_MODE, CommandRecord::with({{DacMode::channel, 1}, {DacMode::mode, 1}})).errorCode(),
            kNotSupported);
  std::vector<ScanEntry> entries(1);
  const kernel::ScopedCallerBuffer scan(entries.data(), sizeof(ScanEntry));
  const CommandRecord analogTrigger = send(unit, Command::ADC_CONFIG,
                                           CommandRecord::with({{AdcConfig::postCount, 10},
                                                                {AdcConfig::periodNs, 100'000},
                                                                {driver_contract::recordWord(6), 5},
                                                                {driver_contract::recordWord(7), 40'000},
                                                                {AdcConfig::scanSequence, scan.address()},
                                                                {AdcConfig::chanCount, 1}}));
  EXPECT_EQ(analogTrigger.errorCode(), 0u);
}

struct WindowCase {
  Command command;
  std::uint32_t group;   // counter index or digital group
  std::uint32_t offset;  // data offset or port offset
  std::uint32_t error;
};

class RegisterWindowTest : public UnitHostTest, public ::testing::WithParamInterface<WindowCase> {};

// Offsets that would reach past register 127 are refused.
TEST_P(RegisterWindowTest, OffsetsStayInsideTheRegisters) {
  writeSlot("pelmr", 0, {0, 2, 3});
  startDriver("PELMR");
  HANDLE unit = open("PELMR0");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  const WindowCase& c = GetParam();
  CommandRecord record;
  if (c.command == Command::DIO_READ || c.command == Command::DIO_WRITE) {
    record = CommandRecord::with({{DigitalIo::group, c.group}, {DigitalIo::port, c.offset}, {DigitalIo::mask, 0xFF}});
  } else {
    record = CommandRecord::with({{driver_contract::recordWord(1), c.group},
                                  {driver_contract::recordWord(6), c.offset},
                                  {driver_contract::recordWord(8), 0xFF}});
  }
  EXPECT_EQ(send(unit, c.command, record).errorCode(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Windows, RegisterWindowTest,
                         ::testing::Values(WindowCase{Command::DIO_WRITE, 2, 32, kBadPort},
                                           WindowCase{Command::DIO_READ, 2, 32, kBadPort},
                                           WindowCase{Command::DIO_READ, 2, 31, 0},
                                           WindowCase{Command::DIO_READ, 1, 6, kBadPort},
                                           WindowCase{Command::CTR_WRITE, 1, 32, kBadPort},
                                           WindowCase{Command::CTR_READ, 1, 32, kBadPort},
                                           WindowCase{Command::CTR_READ, 3, 0, 111}));

TEST_F(UnitHostTest, KelthornHasNoOutputsAndReadsItsInputs) {
  writeSlot("kelthn", 0, {1, 2, 13});
  startDriver("KELTHN");
  HANDLE unit = open("KELTHN1");
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE) << lastError();
  EXPECT_EQ(send(unit, Command::DAC_WRITE_MANY).errorCode(), kNotSupported);
  EXPECT_EQ(send(unit, Command::DIO_READ).errorCode(), kNotSupported);
  ScanEntry coldJunction;
  coldJunction.channel = sim::ParallelAcqUnit::kColdJunctionChannel;
  coldJunction.flags = ScanEntry::kDifferential;
  ScanEntry thermocouple;
  thermocouple.channel = 0;
  thermocouple.flags = ScanEntry::kDifferential;
  ASSERT_EQ(configure(unit, {coldJunction, thermocouple}, 200, 1, 0).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(200);
  const CommandRecord status = runToStop(unit, buffer);
  EXPECT_EQ(status[AdcStatus::transferred], 200u);
  EXPECT_EQ(buffer[0], unitOnPort(1).reading(sim::ParallelAcqUnit::kColdJunctionChannel, 0));
}

}  // namespace
}  // namespace parallel_isa_test
