// A unit unplugged just as the event step sends it a request, after the
// step has read the unit's state from a unit still there: the request for
// the first byte of a block brings the floating lines, or nothing, into the
// block; the request for the status register brings a floating status that
// says the FIFO is half full, and the block then read from the dead port.
// None of such a block is counted, and the run ends with the unit offline.
// Per link mode, at the request's own port write.
#include <algorithm>
#include <atomic>
#include <string>
#include <tuple>

#include "buffered_run_fixture.h"
#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "kernel/clock.h"
#include "testing/wait_until.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// Where each link mode sends its requests, and the byte that asks for the
// first byte of a block (ECP: the command for channel 0; EPP: the address
// of the FIFO's first byte) and for the status register (register 4).
struct LinkRequests {
  const char* name;
  std::uint32_t mode;
  std::uint32_t portOffset;
  std::uint8_t blockFirstByte;
  std::uint8_t statusRegister;
};

const LinkRequests kLinks[] = {
    {"Ecp", common::protocol::kEcp, 0, 0x80, 0x84},
    {"Epp", common::protocol::kEpp, 3, 0x08, 0x04},
    {"EppFast", common::protocol::kEppFast, 3, 0x08, 0x04},
    {"Epp8", common::protocol::kEpp8, 3, 0x08, 0x04},
};

enum class Request { BlockFirstByte, StatusRegister };

// Longer than the event step may run (40 ms).
constexpr std::int64_t kLongerThanAStep = 50 * kernel::kTicksPerMillisecond;

class UnitLeavingAtARequestTest : public BufferedRunTest,
                                  public ::testing::WithParamInterface<std::tuple<LinkRequests, Request>> {
 protected:
  static constexpr std::uint16_t kLevel = 0x2000;
  static const LinkRequests& Link() { return std::get<0>(GetParam()); }
  static std::uint8_t RequestByte() {
    return std::get<1>(GetParam()) == Request::BlockFirstByte ? Link().blockFirstByte : Link().statusRegister;
  }
  void SetUp() override {
    ASSERT_TRUE(attach(Link().mode)) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    // Without the status log: it reads one register more after the status,
    // which would find the unit gone before the step reads its block.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration | logcat::kStatus));
    sim_.setInputSignal(1, sim::InputSignal{.level = kLevel});
  }
  // Between the step, paused in the simulated bus, and the test.
  std::atomic<bool> left_{false}, asking_{false};
};

TEST_P(UnitLeavingAtARequestTest, NoneOfTheBlockIsCountedAndTheRunEndsOffline) {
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
  bus_.beforePortWrite(kBase + Link().portOffset, RequestByte(), [&] {
    sim_.setFault(sim::TremoluxFault::Unplugged, true);
    left_ = true;
    EXPECT_TRUE(test_support::WaitUntil([&] { return asking_.load(); }));
    const std::int64_t until = kernel::HostTimeTicks() + kLongerThanAStep;
    EXPECT_TRUE(test_support::WaitUntil([&] { return kernel::HostTimeTicks() >= until; }));
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return left_.load(); })) << logText();
  asking_ = true;
  const std::uint32_t counted = run(Command::ADC_STATUS)[AdcStatus::transferred];
  // What the ring holds of the samples counted.
  for (std::uint32_t k = counted - std::min<std::uint32_t>(counted, buffer_.size()); k < counted; ++k)
    ASSERT_EQ(buffer_[k % buffer_.size()], kLevel) << "sample " << k << " of " << counted << " counted";

  Record end;
  ASSERT_TRUE(awaitRunEnd(end)) << logText();
  EXPECT_EQ(end.errorCode(), driver_contract::err::kNotOnline);
}

INSTANTIATE_TEST_SUITE_P(LinkModes, UnitLeavingAtARequestTest,
                         ::testing::Combine(::testing::ValuesIn(kLinks),
                                            ::testing::Values(Request::BlockFirstByte, Request::StatusRegister)),
                         [](const auto& info) {
                           const bool block = std::get<1>(info.param) == Request::BlockFirstByte;
                           return std::string(std::get<0>(info.param).name) +
                                  (block ? "_BlockFirstByte" : "_StatusRegister");
                         });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
