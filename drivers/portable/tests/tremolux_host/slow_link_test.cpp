// The network Tremolux on a slow or stalling link. A stopped run keeps the
// tail the link holds after the stop; a run that ends by its count behind a
// stall holds its whole count; a close of a unit seconds late is a whole
// teardown, and of a silent unit a short one; a disarm and stop wait for a
// unit that answers late and never drop it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "sim/network_unit.h"
#include "testing/wait_until.h"

namespace tremolux_host_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace bit = drivers::common::acqbit;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class TremoluxSlowLinkTest : public TremoluxHostTest {
 protected:
  void SetUp() override {
    buildMachine();
    if (HasFatalFailure()) return;
    writeUnitKey(kNetworkUnit, 7);
    startDriver();
    unit_ = open(kNetworkUnit);
    ASSERT_NE(unit_, kernel::INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    peer().setHealthy();
    if (unit_ != kernel::INVALID_HANDLE_VALUE) rig_.close(unit_);
    TremoluxHostTest::TearDown();
  }
  sim::NetworkUnit& peer() { return *networkUnit().network(); }

  // A two-input run at the period of `ns` for `samples` (a count) into
  // `buffer`; `cycle`: the buffer is cycled (a run the client stops).
  void startRun(std::uint32_t ns, std::uint32_t samples, std::uint32_t bufferSamples, bool cycle) {
    std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
    ASSERT_EQ(send(unit_, Command::ADC_CONFIG,
                   CommandRecord::with({{AdcConfig::acqMode, 0},
                                        {AdcConfig::postCount, samples},
                                        {AdcConfig::periodMs, 0},
                                        {AdcConfig::periodNs, ns},
                                        {AdcConfig::scanSequence, scan.address()},
                                        {AdcConfig::chanCount, 2}}))
                  .errorCode(),
              0u);
    ASSERT_EQ(send(unit_, Command::ADC_ARM).errorCode(), 0u);
    ASSERT_EQ(send(unit_, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, bufferSamples},
                                        {AdcStart::buffer, registered_.address()},
                                        {AdcStart::flags, cycle ? AdcStart::kCycle : 0u}}))
                  .errorCode(),
              0u);
    ASSERT_TRUE(test_support::WaitUntil([&] { return send(unit_, Command::ADC_STATUS)[AdcStatus::transferred] > 0; }));
  }
  // Waits until the transfer has ended; its last status.
  CommandRecord awaitEnd() {
    CommandRecord status;
    EXPECT_TRUE(test_support::WaitUntil(
        [&] {
          status = send(unit_, Command::ADC_STATUS);
          return (status[AdcStatus::status] & bit::kTransferActive) == 0 || status.errorCode() != 0;
        },
        30s));
    return status;
  }

  HANDLE unit_ = kernel::INVALID_HANDLE_VALUE;
  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(2'000'000);
  kernel::ScopedCallerBuffer registered_{buffer_.data(), buffer_.size() * 2};
};

// How the unit ends a stopped stream besides its frames.
enum class StreamEnd : std::uint8_t {
  Marked,     // the end mark and its close
  Unmarked,   // its close, in answer to the driver's release
  PartsOnly,  // neither, and no frame without samples (no idle frame): its frames just stop
};

struct TailCase {
  const char* what;
  std::uint32_t ns;  // the scan period
  std::chrono::milliseconds hold;  // the data after the stop's answer
  StreamEnd end;
  std::chrono::milliseconds latency = std::chrono::milliseconds(0);  // a steady link's, each way
  double loss = 0;  // of the link's segments, each resent as TCP would
};

const TailCase kTailCases[] = {
    {"1 kHz, tail held 0.6 s", 1'000'000, 600ms, StreamEnd::Marked},
    {"1 kHz, tail held 2 s", 1'000'000, 2000ms, StreamEnd::Marked},
    {"100 kHz, tail held 1 s", 10'000, 1000ms, StreamEnd::Marked},
    {"1 kHz, tail held 1 s, unmarked", 1'000'000, 1000ms, StreamEnd::Unmarked},
    {"1 kHz, steady 400 ms link", 1'000'000, 0ms, StreamEnd::Marked, 400ms},
    {"450 kHz, tail held 2 s, unmarked", 4'444, 2000ms, StreamEnd::Unmarked},
    // A unit that sends only its frames: the stream's silence ends it,
    // about the bound after its last frame, complete.
    {"1 kHz, Parts-only", 1'000'000, 0ms, StreamEnd::PartsOnly},
    {"450 kHz, Parts-only", 4'444, 0ms, StreamEnd::PartsOnly},
    {"1 kHz, Parts-only, lossy 5 %", 1'000'000, 0ms, StreamEnd::PartsOnly, 0ms, 0.05},
    {"450 kHz, Parts-only, tail held 2 s", 4'444, 2000ms, StreamEnd::PartsOnly},
    // Past the bound: the tail comes after the stream has ended. A frame
    // that said the unit held more makes the run short with the error of
    // samples lost (5); behind one that said it held nothing, nothing the
    // unit sends tells the cut apart from the stream's end.
    {"450 kHz, tail held 4 s", 4'444, 4000ms, StreamEnd::Marked},
    {"450 kHz, Parts-only, tail held 4 s", 4'444, 4000ms, StreamEnd::PartsOnly},
};

// A disarm and stop in the middle of a run whose data after the stop the
// link holds within the stream's silence bound: every sample the unit
// converted reaches the buffer, no error, whatever the unit sends besides
// its frames. Past the bound the unit stays online, and a run short by
// what the unit's frames said it held ends with the error of samples lost.
constexpr auto kStreamSilence = 3s;

TEST_F(TremoluxSlowLinkTest, AStoppedRunKeepsTheTailTheLinkHolds) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.what);
    startRun(c.ns, 100'000'000, static_cast<std::uint32_t>(buffer_.size()), true);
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
    const CommandRecord status = awaitEnd();
    peer().setHealthy();
    EXPECT_EQ(status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive), 0u);
    EXPECT_EQ(send(unit_, Command::VYX_ONLINE)[Online::answers], 1u);
    const std::uint64_t converted = networkUnit().samplesStored();
    if (c.hold < kStreamSilence) {
      EXPECT_EQ(status.errorCode(), 0u);
      EXPECT_EQ(status[AdcStatus::transferred], converted) << "samples delivered of those the unit converted";
    } else if (status.errorCode() != 0) {
      EXPECT_EQ(status.errorCode(), 5u) << "a cut tail ends the run with the error of samples lost";
      EXPECT_LT(status[AdcStatus::transferred], converted);
    }
    std::printf("[ figures ] %s: %u of %llu samples, error %u, stop returned after %.2f s\n", c.what,
                status[AdcStatus::transferred], static_cast<unsigned long long>(converted), status.errorCode(), took);
  }
}

struct CountCase {
  const char* what;
  std::uint32_t ns;                 // the scan period of two inputs
  std::uint32_t samples;            // the count
  std::chrono::milliseconds stall;  // the unit's process, from mid-run
  std::chrono::milliseconds hold;   // the data from the stop on
  bool cutAtStop;                   // the unit sends nothing after the stop
  std::chrono::milliseconds tailStall = std::chrono::milliseconds(0);  // from nine tenths of the count on
  bool partsOnly = false;  // the unit sends no frame without samples: no idle frame at its count
};

const CountCase kCountCases[] = {
    {"1 kHz, healthy", 1'000'000, 6'000, 0ms, 0ms, false},
    {"1 kHz, stalled 1 s, streaming ends at the stop", 1'000'000, 6'000, 1000ms, 0ms, true},
    {"1 kHz, tail stalled 4 s", 1'000'000, 6'000, 0ms, 0ms, false, 4000ms},
    {"50 kHz, stalled 1 s", 20'000, 60'000, 1000ms, 0ms, false},
    // Shorter than the second of quiet after which the step questions the
    // unit: a question would start the held tail mid-run.
    {"50 kHz, stalled 0.5 s, tail held 1 s", 20'000, 60'000, 500ms, 1000ms, false},
    {"50 kHz, stalled 1 s, streaming ends at the stop", 20'000, 60'000, 1000ms, 0ms, true},
    {"450 kHz, healthy", 4'444, 450'000, 0ms, 0ms, false},
    {"450 kHz, stalled 1 s", 4'444, 450'000, 1000ms, 0ms, false},
    {"450 kHz, stalled 1 s, streaming ends at the stop", 4'444, 450'000, 1000ms, 0ms, true},
    {"450 kHz, tail stalled 4 s", 4'444, 450'000, 0ms, 0ms, false, 4000ms},
    {"1 kHz, Parts-only", 1'000'000, 6'000, 0ms, 0ms, false, 0ms, true},
    {"450 kHz, Parts-only, streaming ends at the stop", 4'444, 450'000, 0ms, 0ms, true, 0ms, true},
    {"450 kHz, Parts-only, stalled 1 s", 4'444, 450'000, 1000ms, 0ms, false, 0ms, true},
};

// A run that ends by its count, healthy, behind a stall or with its tail
// stalled past the stream's silence bound, into a buffer filled once or
// cycled (as the library gives a run through its default buffer mode): it
// holds its whole count, or ends with the unit's error; never complete
// short.
TEST_F(TremoluxSlowLinkTest, ACountRunBehindAStallHoldsItsWholeCount) {
  for (const bool cycle : {false, true}) {
    for (const CountCase& c : kCountCases) {
      SCOPED_TRACE(std::string(c.what) + (cycle ? ", buffer cycled" : ", buffer filled once"));
      peer().setStreamTailHold(c.hold);
      peer().setStopCutsStream(c.cutAtStop);
      peer().setPartsOnly(c.partsOnly);
      // A cycled buffer a third of the count goes round three times.
      startRun(c.ns, c.samples, cycle ? c.samples / 3 : c.samples, cycle);
      if (HasFatalFailure()) return;
      peer().stall(c.stall);
      if (c.tailStall.count() != 0) {
        test_support::WaitUntil([&] {
          const CommandRecord status = send(unit_, Command::ADC_STATUS);
          return status[AdcStatus::transferred] >= c.samples / 10 * 9 ||
                 (status[AdcStatus::status] & bit::kTransferActive) == 0;
        });
        peer().stall(c.tailStall);
      }
      const CommandRecord status = awaitEnd();
      peer().setHealthy();
      if (status.errorCode() == 0) {
        EXPECT_EQ(status[AdcStatus::transferred], c.samples) << "a count run ended complete short of its count";
      }
      EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
      std::printf("[ figures ] count run, %s, %s: %u of %u samples, error %u\n", c.what,
                  cycle ? "buffer cycled" : "buffer filled once", status[AdcStatus::transferred], c.samples,
                  status.errorCode());
    }
  }
}

// A close of a unit that answers every request seconds late: the whole
// teardown reaches it (register 13 back to 0, the expansion bus reset).
TEST_F(TremoluxSlowLinkTest, ACloseOfAUnitSecondsLateIsAWholeTeardown) {
  constexpr unsigned kRegister13 = 13, kControl = 5;
  constexpr std::uint8_t kBusReset = 0x0B;
  const auto resets = [&] {
    const std::vector<std::uint8_t> writes = networkUnit().registerWrites(kControl);
    return std::count(writes.begin(), writes.end(), kBusReset);
  };
  // Just inside the close's bound on a silent unit: each answer 2.5 s late.
  for (const auto late : {2500ms}) {
    SCOPED_TRACE(late.count());
    if (unit_ == kernel::INVALID_HANDLE_VALUE) unit_ = open(kNetworkUnit);
    ASSERT_NE(unit_, kernel::INVALID_HANDLE_VALUE);
    const std::size_t register13Before = networkUnit().registerWrites(kRegister13).size();
    const auto resetsBefore = resets();
    peer().setReplyDelay(late);
    const Clock::time_point start = Clock::now();
    rig_.close(unit_);
    const double took = secondsSince(start);
    unit_ = kernel::INVALID_HANDLE_VALUE;
    peer().setReplyDelay(0ms);
    const std::vector<std::uint8_t> register13 = networkUnit().registerWrites(kRegister13);
    ASSERT_GT(register13.size(), register13Before) << "the close did not write register 13";
    EXPECT_EQ(register13.back(), 0u);
    EXPECT_GT(resets(), resetsBefore) << "the close did not reset the expansion bus";
    std::printf("[ figures ] close, unit %.1f s late: %.2f s, teardown whole\n", late.count() / 1000.0, took);
  }
}

// A unit that sends nothing at all is given up at the close's short bound.
TEST_F(TremoluxSlowLinkTest, ASilentUnitsCloseReturnsWithinItsShortBound) {
  peer().setFault(sim::NetworkUnitFault::StopAnswering);
  std::atomic<bool> closed{false};
  const Clock::time_point start = Clock::now();
  std::thread closer([&] {
    rig_.close(unit_);
    closed = true;
  });
  const bool inBound = test_support::WaitUntil([&] { return closed.load(); }, 4500ms);
  closer.join();
  const double took = secondsSince(start);
  unit_ = kernel::INVALID_HANDLE_VALUE;
  EXPECT_TRUE(inBound) << "the close took " << took << " s";
  std::printf("[ figures ] close of a silent unit: %.2f s\n", took);
  peer().setFault(sim::NetworkUnitFault::None);
  unit_ = open(kNetworkUnit);
  EXPECT_NE(unit_, kernel::INVALID_HANDLE_VALUE) << "the unit did not open again once it answered";
}

// The link's bound on an exchange is the unit's silence: a disarm and stop
// of a unit that answers 3.5 s late wait for it; the run ends without an
// error and the unit stays online.
TEST_F(TremoluxSlowLinkTest, AStopAfterADisarmWaitsForAUnitSecondsLate) {
  startRun(1'000'000, 100'000'000, static_cast<std::uint32_t>(buffer_.size()), true);
  if (HasFatalFailure()) return;
  peer().setReplyDelay(3500ms);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(send(unit_, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(send(unit_, Command::ADC_STOP).errorCode(), 0u);
  const double took = secondsSince(start);
  peer().setReplyDelay(0ms);
  const CommandRecord status = send(unit_, Command::ADC_STATUS);
  EXPECT_EQ(status.errorCode(), 0u) << "the unit was dropped";
  EXPECT_EQ(status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive), 0u);
  EXPECT_EQ(send(unit_, Command::VYX_ONLINE)[Online::answers], 1u);
  std::printf("[ figures ] disarm and stop, unit 3.5 s late: %.2f s, online\n", took);
}

// A unit that neither answers nor streams from 3 s into a run the client
// does not stop: the step's question to its command side is held for the
// link's bound, and the run then ends with the unit's error, within that
// bound and a few seconds of the fault.
TEST_F(TremoluxSlowLinkTest, ASilentUnitsRunEndsWithItsErrorWithinTheLinksBound) {
  constexpr double kLinkBound = 30.0;
  startRun(1'000'000, 100'000'000, static_cast<std::uint32_t>(buffer_.size()), true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(test_support::WaitUntil([&] { return send(unit_, Command::ADC_STATUS)[AdcStatus::transferred] >= 6000; }));
  peer().setFault(sim::NetworkUnitFault::StopAnswering);
  peer().stall(std::chrono::hours(1));
  const Clock::time_point fault = Clock::now();
  CommandRecord status;
  const bool ended = test_support::WaitUntil(
      [&] {
        status = send(unit_, Command::ADC_STATUS);
        return status.errorCode() != 0 || (status[AdcStatus::status] & bit::kTransferActive) == 0;
      },
      std::chrono::seconds(45));
  const double took = secondsSince(fault);
  peer().stall(0ms);
  EXPECT_TRUE(ended) << "the run did not end";
  EXPECT_EQ(status.errorCode(), 2u) << "the run did not end with the unit's error";
  EXPECT_LT(took, kLinkBound + 5.0);
  std::printf("[ figures ] silent unit, no stop: the run ended %.1f s after the fault, error %u\n", took,
              status.errorCode());
}

}  // namespace
}  // namespace tremolux_host_test
