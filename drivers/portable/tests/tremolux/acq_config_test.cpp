// ADC_CONFIG on the engine: what is refused keeps the previous settings,
// periods are rounded to 50 ns within 1 us .. 100 s, and an armed unit is
// left alone.
#include <vector>

#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::ScanEntry;

class AcqConfigTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }

  Record configure(std::vector<ScanEntry> entries, std::uint32_t chanCount, std::uint32_t ms, std::uint32_t ns,
                   std::uint32_t preMs = 0, std::uint32_t preNs = 0) {
    entries.resize(std::max<std::size_t>(entries.size(), 1));
    const kernel::ScopedCallerBuffer buffer(entries.data(), entries.size() * sizeof(ScanEntry));
    return run(driver_contract::Command::ADC_CONFIG, Record::with({{AdcConfig::postCount, 100},
                                                                   {AdcConfig::periodMs, ms},
                                                                   {AdcConfig::periodNs, ns},
                                                                   {AdcConfig::prePeriodMs, preMs},
                                                                   {AdcConfig::prePeriodNs, preNs},
                                                                   {AdcConfig::scanSequence, buffer.address()},
                                                                   {AdcConfig::chanCount, chanCount}}));
  }
  const AcqSettings& acq() { return engineOf(unit_).acq; }
};

TEST_F(AcqConfigTest, RefusedCountsKeepTheOldConfiguration) {
  ASSERT_EQ(configure({{1, 0, 0}, {2, 1, 0}}, 2, 1, 0).errorCode(), 0u);
  EXPECT_EQ(acq().chanCount, 2u);
  EXPECT_EQ(acq().scan[1].channel, 2);
  const std::vector<ScanEntry> many(513, ScanEntry{3, 0, 0});
  EXPECT_EQ(configure(many, 513, 5, 0).errorCode(), 17u);
  EXPECT_EQ(configure({{3, 0, 0}}, 0, 5, 0).errorCode(), 17u);
  EXPECT_EQ(configure({{0, 0, 0}}, 1, 5, 0).errorCode(), 16u) << "channel 0 needs flag bit 0";
  EXPECT_EQ(acq().chanCount, 2u);
  EXPECT_EQ(acq().scan[0].channel, 1);
  EXPECT_EQ(acq().post, (Period{0, 1'000'000}));
}

struct PeriodCase {
  std::uint32_t ms, ns;
  Period expected;
};

class PeriodRoundingTest : public AcqConfigTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodRoundingTest, RoundsToFiftyNanosecondsWithinLimits) {
  ASSERT_EQ(configure({{1, 0, 0}}, 1, GetParam().ms, GetParam().ns).errorCode(), 0u);
  EXPECT_EQ(acq().post, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Periods, PeriodRoundingTest,
                         ::testing::Values(PeriodCase{0, 1'000'030, {0, 1'000'050}}, PeriodCase{0, 0, {0, 1000}},
                                           PeriodCase{100'000, 0, {100, 0}}, PeriodCase{250'000, 7, {100, 0}},
                                           PeriodCase{1500, 24, {1, 500'000'000}},
                                           PeriodCase{2, 999'990, {0, 3'000'000}}));

TEST_F(AcqConfigTest, PrePeriodStaysWhenNotGiven) {
  ASSERT_EQ(configure({{1, 0, 0}}, 1, 1, 0, 2, 0).errorCode(), 0u);
  EXPECT_EQ(acq().pre, (Period{0, 2'000'000}));
  ASSERT_EQ(configure({{1, 0, 0}}, 1, 3, 0).errorCode(), 0u);
  EXPECT_EQ(acq().pre, (Period{0, 2'000'000}));
  EXPECT_EQ(acq().post, (Period{0, 3'000'000}));
}

TEST_F(AcqConfigTest, ArmedUnitAnswers99AndStaysArmed) {
  ASSERT_EQ(configure({{1, 0, 0}}, 1, 1, 0).errorCode(), 0u);
  common::StatusWords words{};
  common::adcStatusSetBits(words[common::kStatusBits], true, common::acqbit::kAcqArmed);
  common::adcStatusPublish(unit_.status, words);
  EXPECT_EQ(configure({{4, 0, 0}}, 1, 7, 0).errorCode(), 99u);
  EXPECT_TRUE(acquisitionArmed(unit_));
  EXPECT_EQ(acq().scan[0].channel, 1);
  EXPECT_EQ(acq().post, (Period{0, 1'000'000}));
}

TEST_F(AcqConfigTest, DigitalEntriesOfThe512FamilyStoreChannelZero) {
  ASSERT_FALSE(engineOf(unit_).family516());
  ASSERT_EQ(configure({{5, 0, ScanEntry::kDigital | ScanEntry::kBipolar}, {6, 2, 0}}, 2, 1, 0).errorCode(), 0u);
  EXPECT_EQ(acq().scan[0].channel, 0);
  EXPECT_TRUE(acq().scan[0].flagBit1);
  EXPECT_EQ(acq().scan[1].channel, 6);
  EXPECT_EQ(acq().scan[1].gain, 2);
  EXPECT_TRUE(acq().reconfigure);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
