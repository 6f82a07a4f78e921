// The sample-interrupt path: the pacer's interrupts run the program the host
// uploaded (here the simulated-acquisition program, assembled by hand with
// its label addresses), the program's counters split over the count stack,
// and its samples reach the FIFO until the program ends the run; streamed
// over the network, they leave in frames even when the simulation falls
// behind the sample clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "network_peer_client.h"
#include "sim/network_unit.h"
#include "tremolux_fixture.h"

namespace sim::testing {
namespace {

std::atomic<std::int64_t> g_ticks{0};
// Ticks the clock moves at each look at it: a simulation slower than the
// unit's sample clock finds more owed at every look.
std::atomic<std::int64_t> g_stride{0};
constexpr std::uint8_t kFifoFilledId = 0x02;  // register 5's FIFO-full event

TremoluxConfig clockedUnit(TremoluxModel model) {
  TremoluxConfig config;
  config.model = model;
  config.clock = [] { return g_ticks.fetch_add(g_stride.load()); };
  return config;
}

std::uint32_t label(std::uint32_t form, std::uint16_t address) { return form | std::uint32_t{address} << 4; }

// The simulated-acquisition program in mode 0 (the 16-bit shift sequence
// from 1) for `count` samples, placed at `origin`; returns the words and
// sets `entry` to the address the jump at PM word 16 names.
std::vector<std::uint32_t> shiftSequenceProgram(std::uint16_t origin, std::uint32_t count, std::uint16_t& entry) {
  constexpr std::uint32_t kN = 0x380003, kQ = 0x18000E, kT = 0x3E7105, kRti = 0x0A001F, kO3 = 0x933005;
  const std::uint16_t end = origin, state = origin + 2, wrapOuter = origin + 8, wrapMiddle = origin + 9,
                      sample = origin + 10;
  entry = origin + 15;
  return {kO3, kRti,                                                           // 300
          label(kQ, sample), label(kQ, wrapMiddle), label(kQ, wrapOuter),       // 200
          label(kN, end), kO3, kRti,
          kT,                                                                   // 230
          kT,                                                                   // 220
          0x93100A, 0x0D004A, 0x22620F, 0x23CA08, kRti,                         // 210, mode 0
          0x3C0015 + (count / 100'000'000 << 4),                                // 100
          0x3C0015 + ((count / 10'000 % 10'000) << 4), 0x3C0015 + ((count % 10'000) << 4),
          0x40001A, 0x410215, 0x378000, 0x878FE8, 0x340015, label(kN, state), kRti};
}

std::vector<std::uint16_t> shiftSequence(std::size_t count) {
  std::vector<std::uint16_t> values;
  std::uint16_t x = 1;
  for (std::size_t k = 0; k < count; ++k) {
    values.push_back(x);
    x = static_cast<std::uint16_t>(x << 1 ^ (x & 0x8000 ? 0x1021 : 0));
  }
  return values;
}

class TremoluxAcquisition : public TremoluxFixture, public ::testing::Test {
 protected:
  TremoluxAcquisition() : TremoluxFixture(clockedUnit(TremoluxModel::T512)) {}
  ~TremoluxAcquisition() override {
    g_stride = 0;
    unit_.stopNetwork();
  }
  void SetUp() override { ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp) << logText(); }

  // Loads the program, sends the FIFO command and starts the pacer as the
  // simulated acquisition does; the unit then runs as the clock moves.
  void start(std::uint32_t count, std::uint16_t fifoWord) {
    const auto origin = static_cast<std::uint16_t>((readPm(3) >> 4) & 0x3FFF);
    std::uint16_t entry = 0;
    const std::vector<std::uint32_t> words = shiftSequenceProgram(origin, count, entry);
    for (std::size_t i = 0; i < words.size(); ++i) writePm(static_cast<std::uint16_t>(origin + i), words[i]);
    writePm(4, 0x0B00CF);  // the sample vector: jump to the state in I7
    writePm(16, label(0x18000F, entry));
    for (unsigned reg : {0u, 2u, 1u}) dc::linkWriteRegister(link_, reg, 79);
    fifoCommand(fifoWord);
    for (std::uint8_t value : {13, 0, 1}) dc::linkWriteRegister(link_, kControl, value);
  }
  // Serves the unit on the network to `host` and starts a run whose stream
  // has connected back.
  void startStreaming(NetworkPeerClient& host) {
    NetworkUnitConfig network;
    network.portPairIndex = host.pair();
    std::string error;
    ASSERT_TRUE(unit_.startNetwork(network, &error)) << error;
    ASSERT_TRUE(host.connectCommand());
    ASSERT_TRUE(host.listenForData());
    start(500'000'000, 0x0008);
    ASSERT_TRUE(host.transact(kStartAcq));
    ASSERT_TRUE(host.acceptData()) << "the unit did not connect back";
  }
  // Moves the clock on until the unit shows idle (bounded).
  bool runToIdle() {
    for (int i = 0; i < kPolls; ++i) {
      g_ticks += 100'000;  // 10 ms
      if (status() & 0x80) return true;
    }
    return false;
  }
};

TEST_F(TremoluxAcquisition, PacedProgramFillsTheFifoWithItsCountAndGoesIdle) {
  constexpr std::uint32_t kCount = 10'003;  // inner, middle and outer counters all take part
  start(kCount, 0x0008);
  EXPECT_FALSE(status() & 0x80) << "running";
  EXPECT_TRUE(dc::linkReadRegister(link_, kTwoWire) & 0x3C) << "busy bits while the clock runs";
  ASSERT_TRUE(runToIdle());
  EXPECT_EQ(unit_.processorFault(), std::nullopt);
  ASSERT_EQ(unit_.fifoLevel(), kCount);
  EXPECT_EQ(readFifo(kCount), shiftSequence(kCount));
  // The count's end strobes the run's end, and the end state strobes again
  // at the interrupt of the conversion still in flight, the last one.
  EXPECT_EQ(unit_.portWrites(0x3300).size(), 2u) << "the clock stopped after the end state's interrupt";
}

TEST_F(TremoluxAcquisition, TestModeFlagsSeeAShallowFifo) {
  // Type 1 (65,536 words): the test mode's depth is 32 + 6 words.
  fifoCommand(0x0500);
  EXPECT_EQ(status() & 0x0E, 0);
  for (int k = 0; k < 2; ++k) writeDm(0x3100, 0x55AA);
  EXPECT_EQ(status() & 0x0E, 8);
  for (int k = 0; k < 3; ++k) writeDm(0x3100, 0x55AA);
  EXPECT_EQ(status() & 0x0E, 12);
  fifoCommand(0x0500);
  EXPECT_EQ(status() & 0x0E, 0);
  const std::uint32_t testSize = (65536 >> 11) + 7;
  start(testSize, 0x0508);
  ASSERT_TRUE(runToIdle());
  EXPECT_EQ(status() & 0x0E, 14) << "not empty, half full and full";
  EXPECT_EQ(readFifo(testSize - 1), shiftSequence(testSize - 1));
  EXPECT_EQ(status() & 0x0E, 0);
}

TEST_F(TremoluxAcquisition, CrcSelectsAnswerTheStoredWordsCrc) {
  fifoCommand(0x0000);
  for (std::uint16_t w : {0x0102, 0x0304, 0x0506}) writeDm(0x3100, w);
  fifoCommand(0x4060);
  const std::uint16_t low = readFifo(1)[0];
  fifoCommand(0x4070);
  const std::uint16_t high = readFifo(1)[0];
  // The register after 01 02 03 04 05 06 shifted in from a clear start: the
  // first two words fill it, the third folds the polynomial in.
  EXPECT_EQ(std::uint32_t{high} << 16 | low, 0xD89FFFB4u);
}

// A block read over the parallel link from a unit whose clock owes 10,000
// more interrupts at each look: the samples the FIFO holds come out as they
// are, in order, with no overflow the unit never had. (Serving what was
// owed before each sample filled the 65,536-word FIFO within a few
// samples.)
TEST_F(TremoluxAcquisition, ABlockReadBehindTheSampleClockTakesWhatTheFifoHolds) {
  start(500'000'000, 0x0008);
  g_ticks += 40'000;  // 4 ms: 4,000 samples
  ASSERT_TRUE(status() & kNotEmpty);
  g_stride = 100'000;
  const std::vector<std::uint16_t> samples = readFifo(2'000);
  g_stride = 0;
  EXPECT_FALSE(status() & kOverflow) << "an overflow while the block was read";
  EXPECT_EQ(samples, shiftSequence(samples.size()));
}

// Each look at the clock owes 10,000 more interrupts (10 ms at 1 us), a
// sample each: a stream look serves what is owed once and sends what the
// FIFO then holds, the first samples in order, with no overflow the unit
// never had. (A look that served again before each sample it took filled
// the 65,536-word FIFO within a few samples and sent its first frame only
// after thousands of batches.)
TEST_F(TremoluxAcquisition, AStreamBehindItsSampleClockSendsWhatTheFifoHolds) {
  NetworkPeerClient host;
  ASSERT_NO_FATAL_FAILURE(startStreaming(host));
  g_stride = 100'000;
  // Frames of the unit's events alone may come first.
  std::optional<Frame> frame;
  std::uint8_t ids = 0;
  for (int k = 0; k < 8 && (!frame || frame->data.empty()); ++k) {
    frame = receiveFrame(host.data());
    if (frame) ids |= frame->super[6];
  }
  g_stride = 0;
  ASSERT_TRUE(frame) << "no frame within " << kFrameWaitMs << " ms";
  EXPECT_EQ(ids & kFifoFilledId, 0) << "an overflow before the first samples";
  const std::vector<std::uint16_t> samples = frame->samples();
  ASSERT_EQ(samples.size(), kMaxStreamSamples);
  EXPECT_EQ(samples, shiftSequence(samples.size()));
}

// A unit far behind its clock, provoked on purpose: every look at the
// clock finds one more interrupt owed (a simulation that keeps up with
// nothing), so each catch-up yields a sample; then a minute of unit time
// the host never gave it (a long descheduling). A stream look or a
// request serves one catch-up slice in one hold of the unit's lock and
// answers with what the FIFO then holds, so commands and frames keep
// flowing. (A stream look that caught up again for every sample it took
// served 2,048 slices, each up to 65,536 interrupts, in one hold: seconds
// of a loaded host, while commands and the unit's own observers waited.)
TEST_F(TremoluxAcquisition, ALookFarBehindItsClockServesOneSliceInOneHoldOfTheLock) {
  NetworkPeerClient host;
  ASSERT_NO_FATAL_FAILURE(startStreaming(host));
  g_stride = 10;  // 1 us: one interrupt, one sample, each look
  std::size_t withSamples = 0;
  for (int k = 0; k < 64 && withSamples < 8; ++k) {
    const std::optional<Frame> frame = receiveFrame(host.data());
    ASSERT_TRUE(frame) << "no frame within " << kFrameWaitMs << " ms";
    if (!frame->data.empty()) ++withSamples;
    // Requests are answered meanwhile.
    const std::optional<Frame> answer = host.transact(kPassThrough, {regRead(4)});
    ASSERT_TRUE(answer) << "a request went unanswered";
  }
  EXPECT_EQ(withSamples, 8u);
  // A minute's jump: one slice a look, however much is owed.
  g_ticks += 600'000'000;
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(host.transact(kPassThrough, {regRead(4)})) << "a request went unanswered";
  g_stride = 0;
  EXPECT_EQ(unit_.mostSlicesInOneLook(), 1u);
  EXPECT_EQ(unit_.processorFault(), std::nullopt);
}

}  // namespace
}  // namespace sim::testing
