#include "digital_counters.h"

#include <algorithm>

namespace sim::ostrane2000 {

namespace {
constexpr std::uint16_t kGate = 0x01;
constexpr std::uint16_t kClear = 0x02;
constexpr std::uint16_t kPerScan = 0x04;
constexpr std::uint16_t kAllCounters = 0xF0;
constexpr std::uint16_t kFirstCounter = 0x70;
constexpr std::uint16_t kCascadePair0 = 0x50;
constexpr std::uint16_t kCascadePair1 = 0x60;
constexpr std::uint16_t kTimerWords[3] = {0x00, 0x10, 0x40};
}  // namespace

std::size_t DigitalCounters::index(bool expansion, unsigned port) {
  return expansion ? kBoardPorts + port % kExpansionPorts : port % kBoardPorts;
}

void DigitalCounters::writeDioControl(std::uint16_t value) {
  switch (value) {
    case kDioBoardBank: expansionBank_ = false; break;
    case kDioExpansionBank: expansionBank_ = true; break;
    case kDioHsioInput: highSpeedOutput_ = false; break;
    case kDioHsioOutput: highSpeedOutput_ = true; break;
    default: break;
  }
}

std::uint16_t DigitalCounters::readPort(unsigned n) const {
  if (!expansionBank_ && n >= kBoardPorts) return 0xFFFF;
  const std::size_t at = index(expansionBank_, n);
  return inputs_[at].value_or(written_[at]);
}

void DigitalCounters::writePort(unsigned n, std::uint16_t value) {
  if (!expansionBank_ && n >= kBoardPorts) return;
  written_[index(expansionBank_, n)] = value;
}

std::uint64_t DigitalCounters::total(unsigned n, std::int64_t tick) const {
  const Counter& c = counters_[n];
  const std::int64_t at = std::max(tick, c.since);
  if (cascadedHigh(n)) {
    if (!c.gate) return c.base;
    return c.base + (total(n - 2, at) >> 16) - (c.lowMark >> 16);
  }
  return c.gate ? c.base + c.input.edges(c.since, at) : c.base;
}

void DigitalCounters::settle(std::int64_t now) {
  std::array<std::uint64_t, kCounters> totals{};
  for (unsigned n = 0; n < kCounters; ++n) totals[n] = total(n, now);
  for (unsigned n = 0; n < kCounters; ++n) {
    counters_[n].base = totals[n];
    counters_[n].since = now;
    if (n >= 2) counters_[n].lowMark = totals[n - 2];
  }
}

void DigitalCounters::writeControl(std::uint16_t value, std::int64_t now) {
  control_.push_back(value);
  if (control_.size() > kHistoryLimit) control_.pop_front();
  settle(now);
  const std::uint16_t group = value & 0xF0;
  if (group == kCascadePair0 || group == kCascadePair1) {
    cascade_[group == kCascadePair0 ? 0 : 1] = (value & kGate) != 0;
    return;
  }
  for (unsigned t = 0; t < kTimers; ++t)
    if (group == kTimerWords[t]) timerEnabled_[t] = (value & kGate) != 0;
  const bool all = group == kAllCounters;
  for (unsigned n = 0; n < kCounters; ++n) {
    if (!all && group != kFirstCounter + 0x10 * n) continue;
    Counter& c = counters_[n];
    c.gate = (value & kGate) != 0;
    if ((value & kClear) != 0) c.base = 0;
    c.perScan = (value & kPerScan) != 0;
    c.scanMark = c.base;
    c.scanned = 0;
  }
}

std::uint16_t DigitalCounters::scanCounter(unsigned n, std::int64_t tick) {
  n %= kCounters;
  const unsigned low = cascadedHigh(n) ? n - 2 : n;
  Counter& c = counters_[low];
  if (!c.perScan) return readCounter(n, tick);
  // The low counter's read takes the whole pair's count and clears it; the
  // high word, read next at the same tick, hands out the upper half.
  if (n == low) {
    const std::uint64_t now = total(low, tick);
    c.scanned = now >= c.scanMark ? now - c.scanMark : now;
    c.scanMark = now;
    return static_cast<std::uint16_t>(c.scanned);
  }
  return static_cast<std::uint16_t>(c.scanned >> 16);
}

void DigitalCounters::setCounter(unsigned n, std::uint16_t value, std::int64_t now) {
  settle(now);
  counters_[n % kCounters].base = value;
}

void DigitalCounters::setCounterClock(unsigned n, std::int64_t period, std::int64_t now) {
  settle(now);
  counters_[n % kCounters].input = PulseTrain{now, period, true};
}

void DigitalCounters::pulseCounter(unsigned n, std::uint32_t pulses, std::int64_t now) {
  settle(now);
  Counter& c = counters_[n % kCounters];
  if (c.gate && !cascadedHigh(n % kCounters)) c.base += pulses;
}

void DigitalCounters::setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value) {
  inputs_[index(expansion, port)] = value;
}

std::uint16_t DigitalCounters::portOutput(bool expansion, unsigned port) const {
  return written_[index(expansion, port)];
}

}  // namespace sim::ostrane2000
