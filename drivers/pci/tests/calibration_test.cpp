// The shared calibration memory over a fake EEPROM: image rules, the word
// protocol round trip, and the CAL_CONFIG / DEV_DSP_CMDS commands.
#include <gtest/gtest.h>

#include <vector>

#include "driver_contract/command_views.h"
#include "drivers/common/calibration/calibration_memory.h"
#include "fake_cal_eeprom.h"
#include "kernel/os_family.h"
#include "kernel/timing.h"
#include "testing/host_clock.h"

namespace drivers::pci::testing {
namespace {

using namespace common::calibration;
using driver_contract::CalConfig;
using driver_contract::DspCommand;

// Passes the word protocol to the fake EEPROM and logs reference writes in order. Bit 8 marks a
// positive one: 0x90 is logged as 0x190 if positive, as 0x090 if negative.
class EepromHardware final : public CalibrationHardware {
 public:
  void writeEepromPhase(std::uint16_t phase) override { eeprom.phase(phase); }
  void writeEepromData(std::uint16_t data) override { eeprom.data(data); }
  std::uint16_t readEepromData() override { return eeprom.read(); }
  void writePositiveReference(std::uint8_t value) override { references.push_back(0x100 | value); }
  void writeNegativeReference(std::uint8_t value) override { references.push_back(value); }
  FakeCalEeprom eeprom;
  std::vector<unsigned> references;
};

class CalibrationTest : public ::testing::Test {
 protected:
  // Runs one CAL_CONFIG operation and returns the record as the memory left it, with results and
  // error code. The operation word is set last, so it wins over one in the list.
  driver_contract::CommandRecord calConfig(
      std::uint32_t sub, std::initializer_list<std::pair<driver_contract::RecordWord, std::uint32_t>> words) {
    driver_contract::CommandRecord record = driver_contract::CommandRecord::with(words);
    record[CalConfig::operation] = sub;
    memory.calConfigure(record);
    return record;
  }
  // Puts the image straight into the fake's words, past the write protocol, so even a broken image
  // can be stored.
  void storeTable(const CalibrationImage& image, std::uint16_t address) {
    for (std::size_t i = 0; i < kImageWords; ++i) hardware.eeprom.words[address + i] = image.word(i);
  }
  // Must stay above memory, which is constructed from it; members are built in declaration order.
  EepromHardware hardware;
  CalibrationMemory memory{hardware, 17};
};

TEST(CalibrationImageTest, SealedImageIsValidAndAnyByteOffBreaksIt) {
  CalibrationImage image;
  image.loadDefaults();
  image.seal(133'000'000'000'000'000ull);
  EXPECT_TRUE(image.valid());
  EXPECT_EQ(image.dateText().size(), 10u);
  EXPECT_EQ(image.timeText().size(), 8u);
  image.bytes[CalibrationImage::kChecksumOffset] += 1;
  EXPECT_FALSE(image.valid());
}

// 1051006350 is seconds since 1970; times ten million gives 100-ns units, and the added constant
// is the distance from 1601 to 1970.
TEST(CalibrationImageTest, DateAndTimeTextsComeFromTheSystemTime) {
  CalibrationImage image;
  // 2003-04-22 10:12:30 UTC in 100-ns units since 1601.
  image.seal((1051006350ull * 10'000'000ull) + 116444736000000000ull);
  EXPECT_EQ(image.dateText(), "04/22/2003");
  EXPECT_EQ(image.timeText(), "10:12:30");
}

TEST_F(CalibrationTest, CorruptTableLoadsTheDefaults) {
  CalibrationImage stored;
  // Differs from the default pair 0x800, 0xC00, so a rejected table that leaked into the image
  // would show.
  stored.setEntry(ChannelTable::SingleEnded, 3, 2, 1, {0x123, 0x456});
  stored.seal(1);
  stored.bytes[CalibrationImage::kChecksumOffset] += 1;
  storeTable(stored, kFactoryTableAddress);
  EXPECT_FALSE(memory.readCalConstants(StoredTable::Factory));
  EXPECT_FALSE(memory.tableValid);
  EXPECT_EQ(memory.image.entry(ChannelTable::SingleEnded, 3, 2, 1), (CalEntry{0x800, 0xC00}));
  EXPECT_EQ(memory.image.positiveReference(), 0x80);
  EXPECT_EQ(memory.image.trigDac(TrigDac::HysteresisPolarity1), (CalEntry{0x000, 0xFFF}));
}

TEST_F(CalibrationTest, WrittenUserTableReadsBack) {
  memory.initCalConstants();
  memory.image.setEntry(ChannelTable::Differential, 7, 6, 0, {0x7FF, 0xBFF});
  ASSERT_TRUE(memory.writeCalConstants(StoredTable::User));
  EXPECT_EQ(hardware.eeprom.blocksCommitted, 44);
  // A second memory over the same EEPROM starts with its own image, so the entry it finds must
  // have come from the stored words.
  CalibrationMemory other(hardware, 17);
  ASSERT_TRUE(other.readCalConstants(StoredTable::User));
  EXPECT_EQ(other.image.entry(ChannelTable::Differential, 7, 6, 0), (CalEntry{0x7FF, 0xBFF}));
  EXPECT_FALSE(other.readCalConstants(StoredTable::Factory));  // nothing stored there
}

TEST_F(CalibrationTest, SelectionErrorsAsATable) {
  struct Case {
    std::uint32_t sub, table, channel, gain, error;
  };
  // Each row is operation, selector, channel, gain code and expected error. The last row takes the
  // highest channel and gain code that selector 3 accepts, next to the rows that go one past them.
  const Case cases[] = {
      {0, 1, 8, 0, 16},   // differential channel 8
      {0, 3, 15, 7, 20},  // gain code 7
      {0, 4, 0, 0, 124},  // selector 4
      {1, 3, 16, 0, 16},  // single-ended channel 16
      {0, 3, 15, 6, 0},
  };
  for (const Case& c : cases) {
    const auto record = calConfig(
        c.sub, {{CalConfig::tableSelection, c.table}, {CalConfig::channel, c.channel}, {CalConfig::gainCode, c.gain}});
    EXPECT_EQ(record.errorCode(), c.error) << "sub " << c.sub << " table " << c.table << " channel " << c.channel;
  }
  // These operation numbers are refused with 114, whatever the other words hold.
  for (std::uint32_t sub : {2u, 4u, 5u, 6u, 12u}) EXPECT_EQ(calConfig(sub, {}).errorCode(), 114u) << sub;
}

// Operation 1 sets a pair and operation 0 reads it back. Bit 15 is the sign: 0xFFF0 returns as
// 0xFFFFFFF0, while 0x0C01, with bit 11 set but bit 15 clear, returns unchanged.
TEST_F(CalibrationTest, ConstantsAreSetAndReadSignExtended) {
  calConfig(1, {{CalConfig::tableSelection, 3},
                {CalConfig::channel, 2},
                {CalConfig::gainCode, 1},
                {CalConfig::offsetConstant, 0xFFF0},
                {CalConfig::gainConstant, 0x0C01}});
  const auto record = calConfig(0, {{CalConfig::tableSelection, 3}, {CalConfig::channel, 2}, {CalConfig::gainCode, 1}});
  EXPECT_EQ(record[CalConfig::offsetConstant], 0xFFFFFFF0u);
  EXPECT_EQ(record[CalConfig::gainConstant], 0x0C01u);
}

// A guard off by one must be refused before the first block is committed, since a partial save
// would already have changed the EEPROM.
TEST_F(CalibrationTest, FactorySaveWithoutTheGuardWritesNothing) {
  const auto record =
      calConfig(7, {{CalConfig::table, 0}, {CalConfig::serialNumber, 1234}, {CalConfig::guard, kBoardInfoGuard + 1}});
  EXPECT_EQ(record.errorCode(), 125u);
  EXPECT_EQ(hardware.eeprom.blocksCommitted, 0);
}

// One guarded save of table 0 writes both the board information and the factory table. The device
// type read back is the 17 the memory was constructed with.
TEST_F(CalibrationTest, FactorySaveWithTheGuardStoresSerialAndTable) {
  memory.initCalConstants();
  const auto record =
      calConfig(7, {{CalConfig::table, 0}, {CalConfig::serialNumber, 4321}, {CalConfig::guard, kBoardInfoGuard}});
  EXPECT_EQ(record.errorCode(), 0u);
  CalibrationMemory other(hardware, 17);
  ASSERT_TRUE(other.readBoardInfo());
  EXPECT_EQ(other.serialNumber(), 4321u);
  EXPECT_EQ(other.boardInfo.deviceType(), 17u);
  EXPECT_TRUE(other.readCalConstants(StoredTable::Factory));
}

TEST_F(CalibrationTest, BlockThatStaysBusyFailsTheWrite) {
  // More busy reads than the write will wait through, so it has to give up by time; the stopwatch
  // checks that it waited at least 1.9 seconds first.
  hardware.eeprom.busyReads = 1 << 30;
  memory.initCalConstants();
  const test_support::HostStopwatch waited;
  EXPECT_FALSE(memory.writeCalConstants(StoredTable::User));
  EXPECT_GE(waited.elapsed(), std::chrono::milliseconds(1900));
}

TEST_F(CalibrationTest, DevDspCommandsSetEntriesAndReferences) {
  memory.initCalConstants();
  driver_contract::CommandRecord record;
  // Operation 3 changes the positive reference in the image and also sends it to the hardware at
  // once, in exactly one write.
  record[DspCommand::operation] = 3;
  record[DspCommand::value] = 0x90;
  memory.calSetConstant(record);
  EXPECT_EQ(memory.image.positiveReference(), 0x90);
  ASSERT_EQ(hardware.references.size(), 1u);
  EXPECT_EQ(hardware.references[0], 0x190u);

  // Expansion channel 37 (main channel 1) gain 0x0D -> board gain code 3.
  record[DspCommand::operation] = 1;
  // The channel sits in the high half and the gain in the low half, giving 0x0025000D.
  record[DspCommand::channelGain] = 37u << 16 | 0x0D;
  record[DspCommand::polarityTable] = 1u << 16;  // bipolar, single-ended
  record[DspCommand::value] = 0xABC;
  memory.calSetConstant(record);
  // The arguments after the table are channel, gain code and polarity; the value lands in the gain
  // half of the pair.
  EXPECT_EQ(memory.image.entry(ChannelTable::SingleEnded, 1, 3, 1).gain, 0xABC);
}

TEST_F(CalibrationTest, SelectTableActivatesReferences) {
  CalibrationImage stored;
  stored.loadDefaults();
  stored.setPositiveReference(0x91);
  stored.setNegativeReference(0x22);
  stored.seal(5);
  storeTable(stored, kUserTableAddress);
  // Selecting the valid user table writes both references, positive first. The empty factory table
  // then gives 47, and table number 5, which does not exist, gives 125.
  EXPECT_EQ(calConfig(3, {{CalConfig::table, 1}}).errorCode(), 0u);
  EXPECT_EQ(hardware.references, (std::vector<unsigned>{0x191, 0x22}));
  EXPECT_EQ(calConfig(3, {{CalConfig::table, 0}}).errorCode(), 47u);
  EXPECT_EQ(calConfig(3, {{CalConfig::table, 5}}).errorCode(), 125u);
}

// A 9x build stamps a written table with the manager's date and time, which
// counts whole milliseconds: the stamp is the low half of a system time that
// falls on a millisecond, between the readings taken around the write.
TEST_F(CalibrationTest, A9xBuildStampsTheTableWithTheManagersMilliseconds) {
  kernel::SetOsFamily(kernel::OsFamily::Windows9x);
  memory.initCalConstants();
  LARGE_INTEGER before{};
  KeQuerySystemTime(&before);
  const bool written = memory.writeCalConstants(StoredTable::User);
  LARGE_INTEGER after{};
  KeQuerySystemTime(&after);
  // Restored before the ASSERT, which would return from the test and leave the process-wide family
  // at 9x for later tests.
  kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  ASSERT_TRUE(written);
  CalibrationMemory other(hardware, 17);
  ASSERT_TRUE(other.readCalConstants(StoredTable::User));
  constexpr std::uint64_t kMillisecond = 10'000;
  // Cutting the time to whole milliseconds can put the stamp just under the first reading, so one
  // millisecond is allowed.
  const auto earliest = static_cast<std::uint64_t>(before.QuadPart) - kMillisecond;
  // Only the low 32 bits are stored, so the high half is borrowed from the earliest time. If the
  // low half wrapped during the write, say from 0xFFFFFFF0 to 0x10, the result falls below
  // earliest and one carry of 2^32 corrects it. That span is about 429 seconds, far longer than
  // the write.
  std::uint64_t stamped = (earliest & ~0xFFFFFFFFull) | other.image.timeStamp();
  if (stamped < earliest) stamped += 0x100000000ull;
  EXPECT_EQ(stamped % kMillisecond, 0u);
  EXPECT_LE(stamped, static_cast<std::uint64_t>(after.QuadPart));
}

}  // namespace
}  // namespace drivers::pci::testing
