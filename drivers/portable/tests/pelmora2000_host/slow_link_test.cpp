// A network unit on a slow or stalling link. A stopped run keeps the tail
// the link holds after the stop (as a TCP retransmission holds it) and ends
// exact; a disarm and stop wait for a unit that answers late, however late
// within the link's bound, and never drop it.
#include <chrono>
#include <cstdio>
#include <string>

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

// How the unit ends a stopped stream besides its frames.
enum class StreamEnd : std::uint8_t {
  Marked,     // the end mark and its close
  OnRelease,  // its close, in answer to the driver's release
  PartsOnly,  // neither, and no frame without samples: its frames just stop
};

struct TailCase {
  const char* what;
  std::uint32_t ms, ns;  // the scan period
  std::chrono::milliseconds hold;  // the data after the stop's answer
  StreamEnd end;
  std::chrono::milliseconds latency = std::chrono::milliseconds(0);  // a steady link's, each way
  double loss = 0;  // of the link's segments, each resent as TCP would
};

const TailCase kTailCases[] = {
    {"1 kHz, tail held 0.6 s", 1, 0, 600ms, StreamEnd::Marked},
    {"1 kHz, tail held 2 s", 1, 0, 2000ms, StreamEnd::Marked},
    {"90 kHz, tail held 1 s", 0, 11'111, 1000ms, StreamEnd::Marked},
    {"1 kHz, tail held 1 s, closed on the release", 1, 0, 1000ms, StreamEnd::OnRelease},
    {"1 kHz, steady 400 ms link", 1, 0, 0ms, StreamEnd::Marked, 400ms},
    {"90 kHz, tail held 2 s, closed on the release", 0, 11'111, 2000ms, StreamEnd::OnRelease},
    // A unit that sends only its frames: the stream's silence ends it, about
    // the bound after its last frame.
    {"1 kHz, Parts-only", 1, 0, 0ms, StreamEnd::PartsOnly},
    {"90 kHz, Parts-only", 0, 11'111, 0ms, StreamEnd::PartsOnly},
    {"1 kHz, Parts-only, lossy 5 %", 1, 0, 0ms, StreamEnd::PartsOnly, 0ms, 0.05},
    {"90 kHz, Parts-only, lossy 5 %", 0, 11'111, 0ms, StreamEnd::PartsOnly, 0ms, 0.05},
    {"90 kHz, Parts-only, tail held 2 s", 0, 11'111, 2000ms, StreamEnd::PartsOnly},
    // Past the bound: the tail comes after the stream has ended. A frame
    // that said the unit held more makes the run short with the error of
    // samples lost (5); behind one that said it held nothing, nothing the
    // unit sends tells the cut apart from the stream's end.
    {"90 kHz, tail held 4 s", 0, 11'111, 4000ms, StreamEnd::Marked},
    {"90 kHz, Parts-only, tail held 4 s", 0, 11'111, 4000ms, StreamEnd::PartsOnly},
};

// A disarm and stop in the middle of a run whose data after the stop the
// link holds within the stream's silence bound: every scan the unit
// converted reaches the buffer, no error, whatever the unit sends besides
// its frames. Past the bound the unit stays online, and a run short by
// what the unit's frames said it held ends with the error of samples lost.
constexpr auto kStreamSilence = std::chrono::seconds(3);

TEST_F(PelmoraSlowLinkTest, AStoppedRunKeepsTheTailTheLinkHolds) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.what);
    startRun(c.ms, c.ns);
    if (HasFatalFailure()) return;
    peer().setLinkLatency(c.latency);
    peer().setLinkLoss(c.loss, 3);
    peer().setStreamTailHold(c.hold);
    peer().setStreamEndMark(c.end == StreamEnd::Marked);
    peer().setPartsOnly(c.end == StreamEnd::PartsOnly);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
    EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
    const double took = secondsSince(start);
    const CommandRecord status = send(unit_, Command::ADC_STATUS);
    peer().setHealthy();
    EXPECT_EQ(status[AdcStatus::status], 0u);
    EXPECT_EQ(send(unit_, Command::VYX_ONLINE)[Online::answers], 1u);
    const std::uint64_t converted = networkUnit().scansAcquired();
    if (c.hold < kStreamSilence) {
      EXPECT_EQ(status.errorCode(), 0u);
      EXPECT_EQ(status[AdcStatus::transferred] / 2, converted) << "scans delivered of those the unit converted";
    } else if (status.errorCode() != 0) {
      EXPECT_EQ(status.errorCode(), 5u) << "a cut tail ends the run with the error of samples lost";
      EXPECT_LT(status[AdcStatus::transferred] / 2, converted);
    }
    std::printf("[ figures ] %s: %u of %llu scans, error %u, stop returned after %.2f s\n", c.what,
                status[AdcStatus::transferred] / 2, static_cast<unsigned long long>(converted), status.errorCode(), took);
  }
}

// Stop-ended runs one after another on a unit kept open: each delivers
// every scan the unit converted, whatever the run before left behind. The
// stop comes at once after the disarm, or as the library sends it: once
// the disarmed run is seen to end, with a second disarm before it.
TEST_F(PelmoraSlowLinkTest, EveryStopEndedRunInARowOnAnOpenUnitDeliversEveryScan) {
  constexpr int kRuns = 20;
  struct Rate {
    const char* what;
    std::uint32_t ms, ns;
  };
  for (const bool asTheLibrary : {false, true}) {
    for (const Rate& rate : {Rate{"1 kHz", 1, 0}, Rate{"90 kHz", 0, 11'111}}) {
      int exact = 0;
      for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(std::string(rate.what) + (asTheLibrary ? ", as the library" : "") + ", run " +
                     std::to_string(run));
        startRun(rate.ms, rate.ns);
        if (HasFatalFailure()) return;
        EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
        if (asTheLibrary) {
          EXPECT_TRUE(test_support::WaitUntil(
              [&] { return (send(unit_, Command::ADC_STATUS)[AdcStatus::status] & 1u) == 0; }));
          EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
        }
        EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
        const CommandRecord status = send(unit_, Command::ADC_STATUS);
        EXPECT_EQ(status.errorCode(), 0u);
        const std::uint64_t converted = networkUnit().scansAcquired();
        EXPECT_EQ(status[AdcStatus::transferred] / 2, converted) << "scans delivered of those the unit converted";
        if (status[AdcStatus::transferred] / 2 == converted) ++exact;
      }
      std::printf("[ figures ] %s%s: %d of %d stop-ended runs in a row exact\n", rate.what,
                  asTheLibrary ? ", as the library" : "", exact, kRuns);
    }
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
