// A unit unplugged just as the event step asks it for the first byte of a
// block of samples, after the step has read the status of a unit still
// there: that read brings the floating lines, or nothing, into the block.
// None of the block is counted, and the run ends with the unit offline. Per
// link mode, at the request's own port write.
#include <algorithm>
#include <atomic>
#include <string>

#include "buffered_run_fixture.h"
#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// The request for a block's first byte: ECP sends the command for channel
// 0, EPP the address of the FIFO's first byte.
struct BlockRequest {
  const char* name;
  std::uint32_t mode;
  std::uint32_t portOffset;
  std::uint8_t value;
};

const BlockRequest kBlockRequests[] = {
    {"Ecp", common::protocol::kEcp, 0, 0x80},
    {"Epp", common::protocol::kEpp, 3, 0x08},
    {"EppFast", common::protocol::kEppFast, 3, 0x08},
    {"Epp8", common::protocol::kEpp8, 3, 0x08},
};

// Longer than the event step may run (40 ms).
constexpr std::int64_t kLongerThanAStep = 50 * kernel::kTicksPerMillisecond;

class UnitLeavingAtABlockTest : public BufferedRunTest, public ::testing::WithParamInterface<BlockRequest> {
 protected:
  static constexpr std::uint16_t kLevel = 0x2000;
  void SetUp() override {
    ASSERT_TRUE(attach(GetParam().mode)) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    sim_.setInputSignal(1, sim::InputSignal{.level = kLevel});
  }
};

TEST_P(UnitLeavingAtABlockTest, NoneOfTheBlockIsCountedAndTheRunEndsOffline) {
  // Channel 1 every millisecond, read a sample at a time into a ring, as
  // long as the unit lasts.
  ASSERT_EQ(configureEveryMillisecond({{1, 0, 2}}, 1'000'000).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  ASSERT_EQ(run(Command::ADC_START, Record::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer_.size())},
                                                   {AdcStart::flags, run::kCircular | run::kReadOneAtATime},
                                                   {AdcStart::buffer, token_.address()}}))
                .errorCode(),
            0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return run(Command::ADC_STATUS)[AdcStatus::transferred] > 0; }))
      << logText();

  // The step that sends the request loses the unit there, waits until this
  // test's status request has found the unit still online, then loses its
  // processor for longer than it may run: it ends after this block,
  // publishing what it counted, and the status request waiting for it
  // reads that.
  std::atomic<bool> left{false}, asking{false};
  bus_.beforePortWrite(kBase + GetParam().portOffset, GetParam().value, [&] {
    sim_.setFault(sim::TremoluxFault::Unplugged, true);
    left = true;
    EXPECT_TRUE(test_support::WaitUntil([&] { return asking.load(); }));
    const std::int64_t until = kernel::HostTimeTicks() + kLongerThanAStep;
    EXPECT_TRUE(test_support::WaitUntil([&] { return kernel::HostTimeTicks() >= until; }));
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return left.load(); })) << logText();
  asking = true;
  const std::uint32_t counted = run(Command::ADC_STATUS)[AdcStatus::transferred];
  // What the ring holds of the samples counted; the last is the block's.
  for (std::uint32_t k = counted - std::min<std::uint32_t>(counted, buffer_.size()); k < counted; ++k)
    ASSERT_EQ(buffer_[k % buffer_.size()], kLevel) << "sample " << k << " of " << counted << " counted";

  Record end;
  ASSERT_TRUE(awaitRunEnd(end)) << logText();
  EXPECT_EQ(end.errorCode(), driver_contract::err::kNotOnline);
}

INSTANTIATE_TEST_SUITE_P(LinkModes, UnitLeavingAtABlockTest, ::testing::ValuesIn(kBlockRequests),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
