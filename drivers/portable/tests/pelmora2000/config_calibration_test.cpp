// Acquisition configuration and the calibration memory on the fake unit.
#include "drivers/common/calibration/calibration_image.h"
#include "engine_fixture.h"

namespace drivers::portable::pelmora2000::testing {
namespace {

namespace cal = common::calibration;

constexpr std::uint32_t kFactoryAddress = 0x800;

// Fills the fake's memory directly, past its registers, so eepromWordsWritten does not move. Call
// it before bringUp, which is when the engine loads the table.
void storeFactoryTable(FakeUnit& fake, const cal::CalibrationImage& image) {
  for (std::size_t i = 0; i < cal::kImageWords; ++i) fake.eeprom[kFactoryAddress + i] = image.word(i);
}

// Starts from the defaults so that one entry alone is chosen by the test, and seals last so that
// the sealed image already holds that entry.
cal::CalibrationImage tableWithEntry(cal::CalEntry entry) {
  cal::CalibrationImage image;
  image.loadDefaults();
  image.setEntry(cal::ChannelTable::SingleEnded, 0, 1, 1, entry);
  image.seal(0x01D0'0000'0000'0000ull);
  return image;
}

// CoGetConstants, single-ended bipolar, channel 0, gain code 1.
cal::CalEntry entryInForce(EngineTest& test, Record (EngineTest::*run)(Command, Record)) {
  const Record reply = (test.*run)(Command::CAL_CONFIG, Record::with({{CalConfig::operation, 0},
                                                                      {CalConfig::tableSelection, 3},
                                                                      {CalConfig::channel, 0},
                                                                      {CalConfig::gainCode, 1}}));
  return {static_cast<std::uint16_t>(reply[CalConfig::offsetConstant]),
          static_cast<std::uint16_t>(reply[CalConfig::gainConstant])};
}

class CalibrationTest : public EngineTest {
 protected:
  // run is protected in EngineTest, so the free function above gets it as a member pointer; the
  // pointer must be formed through CalibrationTest, as a derived class may not form it through the
  // base's own name.
  cal::CalEntry inForce() { return entryInForce(*this, &CalibrationTest::run); }
};

TEST_F(CalibrationTest, ValidFactoryTableIsLoadedAtBringUp) {
  storeFactoryTable(fake_, tableWithEntry({0x123, 0x456}));
  bringUp();
  EXPECT_EQ(inForce(), (cal::CalEntry{0x123, 0x456}));
}

TEST_F(CalibrationTest, ChecksumOffByOneLoadsTheDefaults) {
  cal::CalibrationImage image = tableWithEntry({0x123, 0x456});
  // One step in a single byte is enough to fail the check, and the engine then falls back to
  // offset 0x800 and gain 0xC00 with a log line.
  image.bytes[cal::CalibrationImage::kChecksumOffset] += 1;
  storeFactoryTable(fake_, image);
  bringUp();
  EXPECT_EQ(inForce(), (cal::CalEntry{0x800, 0xC00}));
  EXPECT_NE(logText().find("bad cal table"), std::string::npos);
}

TEST_F(CalibrationTest, FactorySaveWithoutTheGuardWritesNothing) {
  bringUp();
  const Record reply = run(
      Command::CAL_CONFIG,
      Record::with(
          {{CalConfig::operation, 7}, {CalConfig::table, 0}, {CalConfig::guard, 0}, {CalConfig::serialNumber, 1234}}));
  EXPECT_EQ(reply.errorCode(), 125u);
  EXPECT_EQ(fake_.eepromWordsWritten, 0u);
}

TEST_F(CalibrationTest, UserTableSaveIsReadBack) {
  bringUp();
  // Operation 1 changes the entry in force, 7 saves table 1 to the memory and 3 loads it back, so
  // the order of the three matters.
  run(Command::CAL_CONFIG, Record::with({{CalConfig::operation, 1},
                                         {CalConfig::tableSelection, 3},
                                         {CalConfig::channel, 0},
                                         {CalConfig::gainCode, 1},
                                         {CalConfig::offsetConstant, 0x321},
                                         {CalConfig::gainConstant, 0x654}}));
  EXPECT_EQ(run(Command::CAL_CONFIG, Record::with({{CalConfig::operation, 7}, {CalConfig::table, 1}})).errorCode(), 0u);
  // The index comes to 2 + 3 * 2 = 8, the word that holds this entry's offset.
  EXPECT_EQ(fake_.eeprom[0x000 + 2 + (1 * 2 + 1) * 2], 0x321);
  EXPECT_EQ(run(Command::CAL_CONFIG, Record::with({{CalConfig::operation, 3}, {CalConfig::table, 1}})).errorCode(), 0u);
  EXPECT_EQ(inForce(), (cal::CalEntry{0x321, 0x654}));
}

TEST_F(CalibrationTest, DspCommandSetsTheReferenceAndIgnoresEntriesOutsideTheTables) {
  bringUp();
  run(Command::DEV_DSP_CMDS, Record::with({{DspCommand::operation, 3}, {DspCommand::value, 0x90}}));
  EXPECT_EQ(fake_.writesTo(22).back(), 0x190);
  const cal::CalibrationImage before = engineOf(unit_).calibration->image;
  // The channel goes in the upper half of the word: 300 gives 0x012C001F. Comparing all the
  // image's bytes afterwards catches a stray store anywhere in it.
  for (std::uint32_t channel : {0xFFFFu, 0x4000u, 300u}) {
    run(Command::DEV_DSP_CMDS, Record::with({{DspCommand::operation, 0},
                                             {DspCommand::channelGain, channel << 16 | 0x1F},
                                             {DspCommand::polarityTable, 0xFFFF0001},
                                             {DspCommand::value, 0xBEEF}}));
  }
  EXPECT_EQ(engineOf(unit_).calibration->image.bytes, before.bytes);
}

TEST_F(EngineTest, TwoBipolarEntriesLoadTheirScanWords) {
  bringUp();
  ASSERT_EQ(configure({{0, 1, kBipolar}, {1, 1, kBipolar}}, 200, 1, 0).errorCode(), 0u);
  const std::vector<std::uint16_t> bytes = fake_.writesTo(1);
  std::vector<std::uint16_t> words;
  // Each write to register 1 carries one byte, low byte first, so 0x15 and then 0xC0 make 0xC015;
  // two entries give eight words.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0000, 0x0000, 0x0800, 0xC015, 0x0000, 0x0004, 0x0840, 0xC015}));
}

// A request that must be refused and the code it must fail with; the period is ms plus ns.
struct ConfigCase {
  const char* what;
  std::vector<ScanEntry> entries;
  std::uint32_t post, ms, ns;
  std::uint32_t error;
};

TEST_F(EngineTest, ConfigurationChecks) {
  bringUp();
  const std::vector<ScanEntry> one = {{0, 1, kBipolar}};
  // Each row aims at one check. The 1025 entries come with a post count of 2000, so that count is
  // not below the entries, and 4999 ns is one short of the 5000 ns accepted in the period test.
  const std::vector<ConfigCase> cases = {
      {"1025 entries", std::vector<ScanEntry>(1025, ScanEntry{0, 1, kBipolar}), 2000, 100, 0, 17},
      {"0 ms 4999 ns", one, 10, 0, 4999, 65},
      {"gain code 7", {{0, 7, kBipolar}}, 10, 1, 0, 20},
      {"gain code 0 unipolar", {{0, 0, 0}}, 10, 1, 0, 20},
      {"channel 8 differential", {{8, 1, kBipolar | 0x8}}, 10, 1, 0, 124},
      {"post below entries", {{0, 1, kBipolar}, {1, 1, kBipolar}}, 1, 1, 0, 17},
      {"unknown kind", {{0, 0, 0x1001}}, 10, 1, 0, 129},
      {"8255 and expansion port", {{0, 0, 0x2001}, {0, 0, 0x4001}}, 10, 1, 0, 100},
  };
  for (const ConfigCase& c : cases) {
    EXPECT_EQ(configure(c.entries, c.post, c.ms, c.ns).errorCode(), c.error) << c.what;
    EXPECT_FALSE(engineOf(unit_).config.configured) << c.what;
  }
}

TEST_F(EngineTest, PeriodIsCutToMicrosecondsAndRaisedToTheMinimum) {
  bringUp();
  Record reply = configure({{0, 1, kBipolar}, {1, 1, kBipolar}, {2, 1, kBipolar}}, 30, 0, 5000);
  ASSERT_EQ(reply.errorCode(), 0u);
  EXPECT_EQ(reply[AdcConfig::periodMs], 0u);
  // Three entries need 3 * 5000 = 15,000 ns, so the 5000 ns asked for is raised and the new period
  // reported back.
  EXPECT_EQ(reply[AdcConfig::periodNs], 15'000u);
  reply = configure({{0, 1, kBipolar}}, 10, 1, 1234);
  ASSERT_EQ(reply.errorCode(), 0u);
  // 1 ms 1234 ns is cut to 1001 whole microseconds; the reply holds the 1000 ns above the
  // millisecond, and divisorLow is one less than 1001.
  EXPECT_EQ(reply[AdcConfig::periodNs], 1000u);
  EXPECT_EQ(engineOf(unit_).config.divisorLow, 1000u);
}

}  // namespace
}  // namespace drivers::portable::pelmora2000::testing
