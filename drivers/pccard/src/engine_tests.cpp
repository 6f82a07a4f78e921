// VYX_TEST: the FIFO data test, the interrupt test and the FIFO input speed
// test, each after the reset pair.
#include <algorithm>

#include "driver_contract/command_views.h"
#include "engine.h"
#include "kernel/timing.h"

namespace drivers::pccard {
namespace {

using driver_contract::recordWord;
using driver_contract::record_views::VyxTest;

constexpr driver_contract::RecordWord kTestRan = recordWord(3);
constexpr driver_contract::RecordWord kTestResult = recordWord(4);
constexpr std::uint32_t kDataTestWords = 502;
constexpr std::uint32_t kSpeedTestSamples = 246;
constexpr std::uint32_t kLastSubCode = 6;
constexpr std::uint32_t kCheckWords = 512;
constexpr std::uint8_t kUpperDigitalBits = 0xF0;
// The interrupt reaches the driver on the host's interrupt thread: it is
// waited for this long (host time) after the FIFO passed its threshold.
constexpr LONGLONG kInterruptWaitTicks = 1'000'000;

LONGLONG now() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

}  // namespace

std::uint32_t Engine::fifoDataTest(std::uint32_t count) {
  // The cap keeps the pattern within the smallest FIFO size the engine knows, 512 samples.
  const std::uint32_t n = std::min(count, kDataTestWords);
  emptyFifo();
  for (std::uint32_t i = 0; i < n; ++i) ports_.writeWord(static_cast<std::uint16_t>(i));
  std::uint32_t wrong = 0;
  for (std::uint32_t i = 0; i < n; ++i) wrong += ports_.readRaw() != i ? 1 : 0;
  return wrong;
}

// Each run fills the FIFO to its threshold twice, first with its interrupts off, when none may
// arrive, then with them on, when one must. Returns the number of runs that failed either half.
std::uint32_t Engine::interruptTest(std::uint32_t count) {
  std::uint32_t failed = 0;
  for (std::uint32_t run = 0; run < count; ++run) {
    emptyFifo();
    // Cleared before testRunning_ is set, so an interrupt recorded in the previous run does not
    // count in this one.
    testInterrupt_ = false;
    testRunning_ = true;
    control_ &= static_cast<std::uint8_t>(~control_bit::kFifoIrqs);
    writeControl();
    halfFullTest();
    if (testInterrupt_) {  // an interrupt with the interrupts off
      testRunning_ = false;
      emptyFifo();
      ++failed;
      continue;
    }
    control_ |= control_bit::kFifoIrqs;
    writeControl();
    halfFullTest();
    const LONGLONG deadline = now() + kInterruptWaitTicks;
    // recordTestInterrupt() sets the flag from the interrupt side; it is atomic, so this loop sees
    // the change.
    while (!testInterrupt_ && now() < deadline) {
    }
    testRunning_ = false;
    control_ &= static_cast<std::uint8_t>(~control_bit::kFifoIrqs);
    writeControl();
    emptyFifo();
    if (!testInterrupt_) ++failed;
  }
  return failed;
}

std::uint32_t Engine::inputSpeedTest(std::uint32_t count) {
  halfFullTest();
  // The capped n, not the count asked, goes into the rate, as that many samples are read between
  // the two clock readings.
  const std::uint32_t n = std::min(count, kSpeedTestSamples);
  const std::uint64_t begin = shell_.speedClock();
  for (std::uint32_t i = 0; i < n; ++i) ports_.readRaw();
  const std::uint64_t end = shell_.speedClock();
  emptyFifo();
  return shell_.samplesPerSecond(n, begin, end);
}

bool Engine::checkCard() {
  // Fails before the FIFO is written or a command sent.
  if ((ports_.read(Port::Digital) & kUpperDigitalBits) != 0) return false;
  ports_.reset();
  ports_.command(command::kScanListClose);
  for (std::uint32_t i = 0; i < kCheckWords; ++i) ports_.writeWord(static_cast<std::uint16_t>(i));
  bool inOrder = true;
  // The read stands first in the condition so that it happens even after a mismatch; the other way
  // round, the first wrong word would leave the rest in the FIFO.
  for (std::uint32_t i = 0; i < kCheckWords; ++i) inOrder = ports_.readRaw() == i && inOrder;
  ports_.reset();
  ports_.command(command::kScanListClose);
  return inOrder;
}

void Engine::test(CommandRecord& record) {
  const std::uint32_t code = record[VyxTest::test];
  const std::uint32_t count = record[VyxTest::argument];
  if (code > kLastSubCode) {
    record.errorCode() = kErrorSubCode;
    return;
  }
  ports_.reset();
  // Cleared before the choice, because codes 2, 4, 5 and 6 return without an error: this word
  // staying 0 is how the client learns that no test ran.
  record[kTestRan] = 0;
  switch (code) {
    case 0: record[kTestResult] = fifoDataTest(count); break;
    case 1: record[kTestResult] = interruptTest(count); break;
    case 3: record[kTestResult] = inputSpeedTest(count); break;
    default: return;  // 2, 4, 5 and 6 do nothing
  }
  record[kTestRan] = 1;
}

}  // namespace drivers::pccard
