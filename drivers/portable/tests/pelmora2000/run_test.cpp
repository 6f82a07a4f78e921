// The acquisition run on the fake unit: the event task drains the fake FIFO
// into the ring and copies whole scans into the caller's buffer.
#include "engine_fixture.h"
#include "kernel/caller_buffers.h"
#include "testing/wait_until.h"

namespace drivers::portable::pelmora2000::testing {
namespace {

using test_support::WaitUntil;

// Channel 0 at 0x1111, channel 1 at 0x2222: what the unit scans, in order.
std::vector<std::uint16_t> twoChannelScans(std::size_t scans) {
  std::vector<std::uint16_t> samples;
  // Channel 0 stays the same while channel 1 rises by one per scan, so scan 9 ends in 0x222B. A
  // lost, repeated or swapped sample therefore shows up in a comparison.
  for (std::size_t i = 0; i < scans; ++i) {
    samples.push_back(0x1111);
    samples.push_back(static_cast<std::uint16_t>(0x2222 + i));
  }
  return samples;
}

class RunTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bringUp();
  }
  Record status() { return run(Command::ADC_STATUS); }
  // Asks the engine anew at each call, so it can be polled while the event task works. It looks at
  // the status word alone; the tests fetch the status again for the counts.
  bool stopped() {
    const Record s = status();
    return s[AdcStatus::status] == 0;
  }
};

TEST_F(RunTest, TwoEntriesStopAfterThePostCountWithTheLevelsInScanOrder) {
  ASSERT_EQ(configure({{0, 1, kBipolar}, {1, 1, kBipolar}}, 200, 1, 0).errorCode(), 0u);
  // The fill value marks what the engine has not touched, which the check of buffer[200] relies
  // on.
  std::vector<std::uint16_t> buffer(1000, 0xDEAD);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u);
  EXPECT_EQ(status()[AdcStatus::status], 1u);
  // 2048 scans are 4096 samples, far more than the post count of 200, so the run ends because of
  // the count and not for lack of data.
  fake_.pushSamples(twoChannelScans(2048));
  ASSERT_EQ(
      run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, 1000}, {AdcStart::buffer, registered.address()}}))
          .errorCode(),
      0u);
  ASSERT_TRUE(WaitUntil([this] { return stopped(); }));
  const Record final = status();
  EXPECT_EQ(final.errorCode(), 0u);
  // The count is in samples: 200 samples are 100 scans of two channels.
  EXPECT_EQ(final[AdcStatus::transferred], 200u);
  const std::vector<std::uint16_t> expected = twoChannelScans(100);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  EXPECT_EQ(buffer[200], 0xDEAD);
}

TEST_F(RunTest, FullBufferWithoutCycleModeLeavesTheRestPending) {
  ASSERT_EQ(configure({{0, 1, kBipolar}, {1, 1, kBipolar}}, 50, 1, 0).errorCode(), 0u);
  // Room for 20 samples, or 10 scans, against a post count of 50 samples, or 25 scans. No cycle
  // flag is given, so the buffer is not filled a second time.
  std::vector<std::uint16_t> buffer(20);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u);
  fake_.pushSamples(twoChannelScans(2048));
  ASSERT_EQ(
      run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, 20}, {AdcStart::buffer, registered.address()}}))
          .errorCode(),
      0u);
  ASSERT_TRUE(WaitUntil([this] { return stopped(); }));
  const Record final = status();
  // Transferred counts samples and pending counts scans: 20 samples are 10 scans, and 25 - 10
  // leaves 15.
  EXPECT_EQ(final[AdcStatus::transferred], 20u);  // 10 scans delivered
  EXPECT_EQ(final[AdcStatus::pending], 15u);      // 15 pending
  // The last sample in the buffer is channel 1 of scan 9, so the delivery ended on a whole scan.
  EXPECT_EQ(buffer[19], 0x2222 + 9);
}

TEST_F(RunTest, CommandsRefusedWhileArmed) {
  ASSERT_EQ(configure({{0, 1, kBipolar}}, 10, 1, 0).errorCode(), 0u);
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u);
  // Arming again and configuring anew are both refused with 99, so a running acquisition keeps its
  // settings.
  EXPECT_EQ(run(Command::ADC_ARM).errorCode(), 99u);
  EXPECT_EQ(configure({{0, 1, kBipolar}}, 10, 1, 0).errorCode(), 99u);
  // The FIFO speed test would reset the FIFO the acquisition drains.
  fake_.clearTrace();
  const Record test = run(Command::VYX_TEST, Record::with({{VyxTest::test, 3}}));
  EXPECT_EQ(test.errorCode(), 99u);
  EXPECT_EQ(test[VyxTest::ran], 0u);
  EXPECT_TRUE(fake_.writesTo(127).empty());
  run(Command::ADC_DISARM);
  EXPECT_EQ(status()[AdcStatus::status], 0u);
}

TEST_F(RunTest, ArmWithoutConfigurationAnswers134) {
  // Bring-up alone does not count as a configuration; both arming and starting a transfer need one
  // first.
  EXPECT_EQ(run(Command::ADC_ARM).errorCode(), 134u);
  EXPECT_EQ(run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, 10}})).errorCode(), 134u);
}

TEST_F(RunTest, FifoSpeedTestReadsBackEveryTestWord) {
  const Record test = run(Command::VYX_TEST, Record::with({{VyxTest::test, 3}}));
  EXPECT_EQ(test.errorCode(), 0u);
  EXPECT_EQ(test[VyxTest::ran], 1u);
  EXPECT_GT(test[VyxTest::result], 0u);
  EXPECT_NE(logText().find("BlockSize=8192, LoopCount=8"), std::string::npos);
  // An empty FIFO at the end shows that the test read back all it had put in and leaves nothing
  // for a later acquisition.
  EXPECT_EQ(fake_.fifoSize(), 0u);
}

}  // namespace
}  // namespace drivers::portable::pelmora2000::testing
