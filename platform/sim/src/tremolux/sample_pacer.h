// The unit's sample clock: once started it owes one sample interrupt per
// period, by elapsed host time. The period comes from the pacer count of
// unit register 0 in 50-ns steps: the /516 family's counter takes the count
// plus two steps; the /512's is a 7-bit shift register (each step shifts in
// the complement of bits 6 and 5 XORed) whose count 79 takes 20 steps (1 us)
// and each count one shift after it in the sequence one step more. The unit
// serves what it owes when the host next looks at it, at most kCatchUpLimit
// interrupts at a time so that one look stays short.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace sim::tremolux {

class SamplePacer {
 public:
  static constexpr std::uint64_t kCatchUpLimit = 65536;
  static constexpr std::int64_t kNanosecondsPerTick = 100, kStepNs = 50;

  enum class Counter : std::uint8_t { Linear, ShiftRegister };

  // clock: host time in 100-ns ticks.
  explicit SamplePacer(std::function<std::int64_t()> clock, Counter counter = Counter::Linear)
      : clock_(std::move(clock)), counter_(counter) {}

  void start(std::uint8_t pacerCount) { startAt(pacerCount, nowNs()); }
  // The external sample clock in place of the pacer count (nullopt: the
  // count paces): one interrupt each externalNs, whatever the count.
  void setExternal(std::optional<std::int64_t> externalNs) { externalNs_ = externalNs; }
  // Started at an earlier moment (a trigger found late): it owes from then.
  void startAt(std::uint8_t pacerCount, std::int64_t atNs);
  std::int64_t nowNs() const { return clock_() * kNanosecondsPerTick; }
  std::int64_t periodNs(std::uint8_t pacerCount) const;
  void stop() { running_ = stopping_ = false; }
  // The clock halts after the interrupt that ends the period now running:
  // the conversion it started is still taken up.
  void stopAfterNextInterrupt() { stopping_ = running_; }
  bool stopping() const { return stopping_; }
  bool running() const { return running_; }
  // Interrupts owed since the last call (bounded), counting them as served.
  std::uint64_t owed();
  std::int64_t periodNs() const { return periodNs_; }
  // The moment of the last interrupt owed() counted.
  std::int64_t countedUntilNs() const { return since_; }

 private:
  std::function<std::int64_t()> clock_;
  Counter counter_;
  std::optional<std::int64_t> externalNs_;
  bool running_ = false;
  bool stopping_ = false;
  std::int64_t periodNs_ = 0;
  std::int64_t since_ = 0;  // the clock at the last interrupt counted, in ns
};

}  // namespace sim::tremolux
