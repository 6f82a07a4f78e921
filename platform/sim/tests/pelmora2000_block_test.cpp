// The unit's two ways of making scans, a block at a time from per-channel
// tables and one sample at a time, give the same FIFO contents, scan count
// and FIFO status: levels, ramps (also stepping down and across the code
// range's wrap), sines of a short and a long period, a signal changed
// part-way through the run, and a FIFO that overruns.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pelmora2000_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kPeriodUs = 10;
constexpr std::int64_t kTicksPerScan = 100;
constexpr std::int64_t kRunTicks = 600'000;  // 60 ms: 6,000 scans
constexpr std::size_t kFifoSamples = 8192;   // an unread run of three channels overruns it
constexpr std::uint8_t kOverrun = 0x22;      // register 122

InputSignal ramp(std::uint16_t level, std::int32_t step) {
  return InputSignal{.kind = InputSignal::Kind::Ramp, .level = level, .step = step};
}
InputSignal sine(std::uint16_t level, std::uint16_t amplitude, std::uint32_t period) {
  return InputSignal{.kind = InputSignal::Kind::Sine, .level = level, .amplitude = amplitude, .period = period};
}

struct Outcome {
  std::vector<std::uint16_t> samples;
  std::uint64_t scans = 0;
  std::uint8_t status = 0;
};

struct Case {
  const char* what;
  std::vector<unsigned> channels;
  std::function<void(Pelmora2000&)> setUp;
  std::function<void(Pelmora2000&)> midway = nullptr;  // part-way through the run
  bool drained = true;                                  // the FIFO is read as the run goes
};

// One unit with the production way a run picks.
class UnitRun : public PelmoraFixture {
 public:
  explicit UnitRun(bool blocks)
      : PelmoraFixture(Pelmora2000Config{.fifoSamples = kFifoSamples, .blockProduction = blocks}) {}

  Outcome run(const Case& c) {
    EXPECT_EQ(dc::vyxProtocol(link_, dc::protocol::kEpp), dc::protocol::kEpp) << logText();
    c.setUp(unit_);
    startScanning(c.channels, kPeriodUs);
    Outcome outcome;
    // Uneven steps and reads, so that blocks start and end anywhere within a scan.
    for (std::int64_t done = 0, step = 1; done < kRunTicks; done += step, step = step * 3 % 997 + 1) {
      if (c.midway && done < kRunTicks / 2 && done + step >= kRunTicks / 2) c.midway(unit_);
      const std::int64_t ticks = std::min(step * 37, kRunTicks - done);
      now_ += ticks;
      // About what the step made, give or take a few samples.
      if (c.drained) take(outcome, static_cast<std::size_t>(ticks / kTicksPerScan) * c.channels.size() + step % 7);
    }
    outcome.status = unit_.fifoStatus();
    outcome.scans = unit_.scansAcquired();
    take(outcome, unit_.fifoLevel());
    return outcome;
  }

 private:
  void take(Outcome& outcome, std::size_t wanted) {
    const std::size_t n = std::min(wanted, unit_.fifoLevel());
    if (n == 0) return;
    const std::vector<std::uint16_t> samples = readFifo(n);
    outcome.samples.insert(outcome.samples.end(), samples.begin(), samples.end());
  }
};

const Case kCases[] = {
    {"levels of three channels", {2, 9, 5}, [](Pelmora2000&) {}},
    {"ramps up, down and across the wrap, beside a level",
     {0, 1, 2, 7},
     [](Pelmora2000& u) {
       u.setInputSignal(0, ramp(0, 1));
       u.setInputSignal(1, ramp(0x0100, -3));
       u.setInputSignal(2, ramp(0xFF00, 0x107));
     }},
    {"sines of a short and a long period",
     {0, 1},
     [](Pelmora2000& u) {
       u.setInputSignal(0, sine(0x8000, 0x7000, 37));
       u.setInputSignal(1, sine(0x8000, 0x1000, 100'000));
     }},
    {"a signal changed part-way through the run",
     {3, 4},
     [](Pelmora2000& u) { u.setInputSignal(3, ramp(0x4000, 5)); },
     [](Pelmora2000& u) { u.setInputSignal(4, ramp(0x2000, 9)); }},
    {"a FIFO nobody reads overruns", {0, 1, 2}, [](Pelmora2000& u) { u.setInputSignal(1, ramp(0, 2)); }, nullptr,
     false},
};

TEST(Pelmora2000BlockTest, BlocksGiveTheSamplesSampleBySampleProductionGives) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // One unit at a time: each takes the host's bus while it lives.
    const Outcome expected = UnitRun(false).run(c);
    const Outcome actual = UnitRun(true).run(c);
    EXPECT_GE(expected.scans, 5999u) << "the run made its scans";
    EXPECT_GT(expected.samples.size(), 1000u) << "the FIFO was read";
    EXPECT_EQ((expected.status & kOverrun) == kOverrun, !c.drained) << "only the unread FIFO overruns";
    EXPECT_EQ(actual.scans, expected.scans);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.samples, expected.samples);
  }
}

}  // namespace
}  // namespace sim::testing
