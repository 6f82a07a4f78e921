// The /516 sample timing: a per-sample time in 50-ns steps and the samples
// of that time between scans, then the pacer and delay counts from them.
#include "driver_contract/acquisition_codes.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/handlers.h"
#include "program/parameters.h"
#include "program/sample_time_516.h"

namespace drivers::portable::tremolux {
namespace {

namespace acq_mode = driver_contract::acq_mode;

using namespace program;

// Finds a sample time whose whole samples fill the scan periods, then programs the pacers from it.
// armTiming516 counts the slots and takes the longest time that leaves valid delays; armDelays516
// reads that result from the program state, so it must run afterwards. Whole samples become delay
// counts, and what they leave of a period goes into the longer post and pre clocks. With the
// external clock no delays are derived, and the three pacers get the same clock.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kMaxDelay = 100'000'000;
constexpr std::uint32_t kStep = 50;
constexpr std::uint32_t kClockKind = 3, kExternalClock = 3;  // low two bits of the clock word

constexpr unsigned kComplexIndex = 5;
constexpr std::uint32_t kTimingLog = logcat::kAcquisition | logcat::kParams;

// Samples of time n in a period, less the slots the scan takes; -1 for n 0.
std::int64_t delayCount(const Period& period, std::int64_t n, std::int64_t slots) {
  if (n == 0) return -1;
  // The 25 ns, half a step, keep a period just short of a whole number of samples from losing one.
  // For 10,000 ns, n 1,100 and 4 slots: 10,025 / 1,100 is 9, less 4 leaves 5. A negative result
  // means the scan is longer than the period, and fits refuses it.
  return (std::int64_t{period.seconds} * kNanosecondsPerSecond + period.nanoseconds + 25) / n - slots;
}

bool fits(std::int64_t count) { return count >= 0 && count <= kMaxDelay; }

// q plus the remainder of the period that whole samples of t leave, in steps.
std::uint32_t remainderClock(std::uint32_t q, const Period& period, std::uint32_t t) {
  // Reducing the seconds and nanoseconds separately keeps the product within 64 bits. For 10,000
  // ns and t 1,100 the rest is 100 ns, two steps, so q 20 becomes 22. At 4,000 ns q is 78 and the
  // rest adds at most 79, so the clock still fits in eight bits.
  const std::uint64_t rest = ((kNanosecondsPerSecond % t) * std::uint64_t{period.seconds} + period.nanoseconds % t) % t;
  return q + static_cast<std::uint32_t>(rest / kStep);
}

}  // namespace

std::uint32_t armTiming516(Unit& unit, Timing516& timing) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  timing = Timing516{};
  std::uint32_t result = 0;
  timing.mode2 = acq.mode == acq_mode::kContinuous;
  timing.scanCount = acq.chanCount;
  if (acq.chanCount == 0) return 16;
  timing.settling = cardChannelFlag(unit, acq.scan[0].channel) ? 1 : 0;
  // The error is kept rather than returned, so the remaining fields are still derived; a period
  // that fails below does not replace it.
  if (timing.settling + timing.scanCount > kMaxScanSlots) result = kTooManySlots;
  if (acq.triggerIndex == kComplexIndex) {
    timing.triggerCount = acq.triggerCount;
    timing.operatorPlus = !acq.operatorText.empty() && acq.operatorText[0] == '+';
    const bool settles = acq.mode != acq_mode::kPreTrigger && acq.triggerCount > 0 &&
                         cardChannelFlag(unit, acq.triggerChannels[0].channel);
    timing.triggerSettling = settles ? 1 : 0;
    if (timing.triggerSettling + timing.triggerCount > kMaxTriggerSlots) result = kTooManySlots;
  }
  SampleTime516 time = sampleTime516(engine.mainCardType);
  if ((acq.clockSource & kClockKind) == kExternalClock) {
    timing.sampleNs = time.base + time.extra;
    return result;
  }
  const std::int64_t slots = timing.settling + timing.scanCount;
  // With a complex trigger the pre-trigger scan also samples the trigger channels, so they use up
  // part of the pre period.
  const std::int64_t preSlots =
      acq.triggerIndex == kComplexIndex ? timing.scanCount + timing.triggerCount + timing.settling : slots;
  // Tries 1,100, 1,050 and 1,000 ns, or just 4,000 ns on the fixed-time card. For a period of
  // 4,000 ns and 4 slots the first two hold only 3 samples and give -1; 1,000 ns gives a delay of
  // 0 and is taken.
  for (;;) {
    const std::int64_t n = time.base + time.extra;
    const std::int64_t post = delayCount(acq.post, n, slots);
    const std::int64_t pre = acq.mode == acq_mode::kPreTrigger ? delayCount(acq.pre, n, preSlots) : 0;
    if (fits(post) && fits(pre)) {
      timing.sampleNs = static_cast<std::uint32_t>(n);
      timing.postDelay = static_cast<std::uint32_t>(post);
      timing.preDelay = static_cast<std::uint32_t>(pre);
      return result;
    }
    if (time.extra == 0) return result != 0 ? result : kBadPeriod;
    time.extra -= kStep;
  }
}

void armDelays516(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  ProgramState& state = engine.program;
  const Timing516& t = state.timing;
  // The pacer value is the time in steps less 2: 18 for 1,000 ns, 78 for 4,000 ns. sampleNs must
  // be at least 100, or the unsigned subtraction wraps.
  const std::uint32_t q = t.sampleNs / kStep - 2;
  std::uint32_t qpost = q, qpre = q;
  if ((acq.clockSource & kClockKind) != kExternalClock) {
    // Splits a count into an inner part and an outer one that is one more than the whole
    // ten-thousands: 25,000 gives 5,000 and 3. The limit kMaxDelay gives an outer word of 10,001,
    // which fits in 16 bits. A count of 0 leaves both words untouched.
    const auto writeDelay = [&unit](std::uint32_t count, std::uint16_t inner, std::uint16_t outer) {
      if (count == 0) return;
      dspWriteDM(unit, inner, static_cast<std::uint16_t>(count % 10'000));
      dspWriteDM(unit, outer, static_cast<std::uint16_t>(count / 10'000 + 1));
    };
    writeDelay(t.postDelay, dm::kPostPacingInner, dm::kPostPacingOuter);
    writeDelay(t.preDelay, dm::kPrePacingInner, dm::kPrePacingOuter);
    // One sample of the period runs on this longer clock. With q 20, 4 slots, a delay of 5 and
    // qpost 22, the steps are 22 + 22 * 8 + 2 = 200, the full 10,000 ns.
    qpost = remainderClock(q, acq.post, t.sampleNs);
    const std::uint64_t sampleUs = std::uint64_t{q} * kStep + 100;
    unit.log().print(kTimingLog, "post delay: (%u(ssh) + %u(data) + %u(delay) - 1) * %u(us) + %u(us) = %u", t.settling,
                     t.scanCount, t.postDelay, static_cast<unsigned>(sampleUs), qpost * kStep + 100,
                     static_cast<unsigned>((qpost + std::uint64_t{q + 2} * (t.postDelay + t.scanCount + t.settling - 1) + 2) * kStep));
    if (acq.mode == acq_mode::kPreTrigger) {
      qpre = remainderClock(q, acq.pre, t.sampleNs);
      unit.log().print(kTimingLog, "pre delay: (%u(ssh) + %u(data) + %u(enh) + %u(delay) - 1) * %u(us) + %u(us) = %u",
                       t.settling, t.scanCount, t.triggerCount, t.preDelay, static_cast<unsigned>(sampleUs),
                       qpre * kStep + 100,
                       static_cast<unsigned>((qpre + std::uint64_t{q + 2} *
                                                         (t.preDelay + t.scanCount + t.triggerCount + t.settling - 1) +
                                              2) * kStep));
    }
  }
  state.sampleClock = static_cast<std::uint8_t>(q);
  state.postSampleClock = static_cast<std::uint8_t>(qpost);
  state.preSampleClock = static_cast<std::uint8_t>(qpre);
  writeRegister(unit, reg::kPacer0, state.sampleClock);
  writeRegister(unit, reg::kPacer2, state.postSampleClock);
  writeRegister(unit, reg::kPacer1, state.preSampleClock);
}

}  // namespace drivers::portable::tremolux
