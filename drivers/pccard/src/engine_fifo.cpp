// The data FIFO: emptying it, measuring it, programming its threshold, and
// the short test acquisition the measurement and the tests run.
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "engine.h"
#include "kernel/caller_buffers.h"
#include "kernel/timing.h"

namespace drivers::pccard {
namespace {

// The card fills its FIFO in milliseconds; a status bit that has not come
// within this much host time never will.
constexpr LONGLONG kStatusWaitTicks = 2 * 10'000'000;
constexpr std::uint16_t kMeasureThreshold = 0x0200;
constexpr std::uint32_t kFifoSizes[] = {512, 2048, 4096};
constexpr std::uint32_t kLargestFifo = 8192;

LONGLONG now() { return KeQueryPerformanceCounter(nullptr).QuadPart; }

}  // namespace

std::uint32_t Engine::emptyFifo() {
  std::uint32_t samples = 0;
  // A card that never reports empty (absent, reading all ones) is bounded
  // by the largest FIFO there is.
  while (!(ports_.status() & status_bit::kEmpty) && samples <= 2 * kLargestFifo) {
    ports_.readRaw();
    ++samples;
  }
  return samples;
}

bool Engine::waitForStatus(std::uint8_t bit) {
  const LONGLONG deadline = now() + kStatusWaitTicks;
  while (!(ports_.status() & bit)) {
    if (now() > deadline) return false;
  }
  return true;
}

void Engine::configureTestAcquisition() {
  driver_contract::ScanEntry entry{0, 0, 2, 0};
  kernel::ScopedCallerBuffer token(&entry, sizeof entry);
  CommandRecord record;
  using driver_contract::record_views::AdcConfig;
  record[AdcConfig::acqMode] = 0;
  record[AdcConfig::postCount] = 1;
  record[AdcConfig::periodNs] = 20'000;
  record[AdcConfig::scanSequence] = token.address();
  record[AdcConfig::chanCount] = 1;
  configure(record);
}

void Engine::measureFifo() {
  ports_.reset();
  configureTestAcquisition();
  ports_.reset();
  ports_.command(command::kThresholdPrefix);
  ports_.command(command::kThresholdOpen);
  for (int word = 0; word < 2; ++word) ports_.writeWord(kMeasureThreshold);
  ports_.command(command::kReset);
  ports_.status();
  emptyFifo();
  ports_.command(command::kStart);
  waitForStatus(status_bit::kFull);
  ports_.reset();
  const std::uint32_t held = emptyFifo();
  fifoSize_ = kLargestFifo;
  for (const std::uint32_t size : kFifoSizes) {
    if (held <= size) {
      fifoSize_ = size;
      break;
    }
  }
}

// The threshold words: a quarter of the FIFO before the flag rises.
void Engine::programDataFifo() {
  ports_.reset();
  ports_.command(command::kThresholdPrefix);
  ports_.command(command::kThresholdOpen);
  ports_.writeWord(static_cast<std::uint16_t>(fifoSize_ / 2));
  ports_.writeWord(static_cast<std::uint16_t>(3 * (fifoSize_ / 2)));
  ports_.command(command::kReset);
}

void Engine::halfFullTest() {
  ports_.reset();
  configureTestAcquisition();
  ports_.status();
  ports_.command(command::kStart);
  waitForStatus(status_bit::kThreshold);
  ports_.reset();
  std::uint32_t read = 0;
  while ((ports_.status() & status_bit::kThreshold) && read <= 2 * kLargestFifo) {
    ports_.readRaw();
    ++read;
  }
}

void Engine::start() {
  control_ = 0;
  armed_ = triggered_ = transferActive_ = false;
  testRunning_ = testInterrupt_ = false;
  stepQueued_ = false;
  fifoSize_ = 512;
  measureFifo();
  programDataFifo();
}

}  // namespace drivers::pccard
