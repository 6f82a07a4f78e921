// A network unit on a slow or stalling link. A stopped run keeps the tail
// the link holds after the stop (as a TCP retransmission holds it) and ends
// exact; a disarm and stop wait for a unit that answers late, however late
// within the link's bound, and never drop it.
#include <chrono>
#include <cstdio>

#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "sim/network_unit.h"
#include "testing/wait_until.h"

namespace pelmora_host_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class PelmoraSlowLinkTest : public PelmoraHostTest {
 protected:
  void SetUp() override {
    PelmoraHostTest::SetUp();
    if (HasFatalFailure()) return;
    writeUnitKey(kNetworkUnit, 7);
    startDriver();
    unit_ = open(kNetworkUnit);
    ASSERT_NE(unit_, kernel::INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    peer().setHealthy();
    if (unit_ != kernel::INVALID_HANDLE_VALUE) rig_.close(unit_);
    PelmoraHostTest::TearDown();
  }
  sim::NetworkUnit& peer() { return *networkUnit().network(); }

  // A two-input run into a cycled buffer, streaming once this returns.
  void startRun(std::uint32_t ms, std::uint32_t ns) {
    ASSERT_EQ(configure(unit_, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 200'000'000, ms, ns).errorCode(), 0u);
    ASSERT_EQ(send(unit_, Command::ADC_ARM).errorCode(), 0u);
    ASSERT_EQ(send(unit_, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer_.size())},
                                        {AdcStart::buffer, registered_.address()},
                                        {AdcStart::flags, AdcStart::kCycle}}))
                  .errorCode(),
              0u);
    ASSERT_TRUE(test_support::WaitUntil([&] { return send(unit_, Command::ADC_STATUS)[AdcStatus::transferred] > 0; }));
  }

  HANDLE unit_ = kernel::INVALID_HANDLE_VALUE;
  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(400'000);
  kernel::ScopedCallerBuffer registered_{buffer_.data(), buffer_.size() * 2};
};

struct TailCase {
  const char* what;
  std::uint32_t ms, ns;  // the scan period
  std::chrono::milliseconds hold;  // the data after the stop's answer
  bool marked;  // the unit ends its stream with the mark and its close
  std::chrono::milliseconds latency = std::chrono::milliseconds(0);  // a steady link's, each way
};

const TailCase kTailCases[] = {
    {"1 kHz, tail held 0.6 s", 1, 0, 600ms, true},
    {"1 kHz, tail held 2 s", 1, 0, 2000ms, true},
    {"90 kHz, tail held 1 s", 0, 11'111, 1000ms, true},
    // No mark: the unit's close in answer to the release of the data
    // connection ends it, behind the tail.
    {"1 kHz, tail held 1 s, unmarked", 1, 0, 1000ms, false},
    {"1 kHz, steady 400 ms link", 1, 0, 0ms, true, 400ms},
    // Near the top rate, inside and past the 3 s a stream's silence is
    // otherwise given: the unit's word is waited for up to the link's bound.
    {"90 kHz, tail held 2 s, unmarked", 0, 11'111, 2000ms, false},
    {"90 kHz, tail held 4 s", 0, 11'111, 4000ms, true},
    {"90 kHz, tail held 4 s, unmarked", 0, 11'111, 4000ms, false},
};

// A disarm and stop in the middle of a run whose data after the stop the
// link holds: every scan the unit converted reaches the buffer, no error.
TEST_F(PelmoraSlowLinkTest, AStoppedRunKeepsTheTailTheLinkHolds) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.what);
    startRun(c.ms, c.ns);
    if (HasFatalFailure()) return;
    peer().setLinkLatency(c.latency);
    peer().setStreamTailHold(c.hold);
    peer().setStreamEndMark(c.marked);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
    EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
    const double took = secondsSince(start);
    const CommandRecord status = send(unit_, Command::ADC_STATUS);
    peer().setStreamTailHold(0ms);
    peer().setStreamEndMark(true);
    peer().setLinkLatency(0ms);
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::status], 0u);
    const std::uint64_t converted = networkUnit().scansAcquired();
    EXPECT_EQ(status[AdcStatus::transferred] / 2, converted) << "scans delivered of those the unit converted";
    std::printf("[ figures ] %s: %u of %llu scans, stop returned after %.2f s\n", c.what,
                status[AdcStatus::transferred] / 2, static_cast<unsigned long long>(converted), took);
  }
}

// The link's bound on an exchange is the unit's silence: a disarm and stop
// of a unit that answers 3.5 s late (past any bound of a few seconds) wait
// for it; the run ends without an error and the unit stays online.
TEST_F(PelmoraSlowLinkTest, AStopAfterADisarmWaitsForAUnitSecondsLate) {
  startRun(1, 0);
  if (HasFatalFailure()) return;
  peer().setReplyDelay(3500ms);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
  const double took = secondsSince(start);
  peer().setReplyDelay(0ms);
  const CommandRecord status = send(unit_, Command::ADC_STATUS);
  EXPECT_EQ(status.errorCode(), 0u) << "the unit was dropped";
  EXPECT_EQ(status[AdcStatus::status], 0u);
  EXPECT_EQ(send(unit_, Command::VYX_ONLINE)[Online::answers], 1u);
  EXPECT_FALSE(networkUnit().pacerRunning());
  std::printf("[ figures ] disarm and stop, unit 3.5 s late: %.2f s, online\n", took);
}

}  // namespace
}  // namespace pelmora_host_test
