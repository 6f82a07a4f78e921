// The unit's sample clock: once started it owes one sample interrupt per
// period, by elapsed host time. The period is the pacer count of unit
// register 0 plus two, in 50-ns steps. The unit serves what it owes when the
// host next looks at it, at most kCatchUpLimit interrupts at a time so that
// one look stays short.
#pragma once

#include <cstdint>
#include <functional>

namespace sim::tremolux {

class SamplePacer {
 public:
  static constexpr std::uint64_t kCatchUpLimit = 65536;
  static constexpr std::int64_t kNanosecondsPerTick = 100, kStepNs = 50;

  // clock: host time in 100-ns ticks.
  explicit SamplePacer(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

  void start(std::uint8_t pacerCount) { startAt(pacerCount, nowNs()); }
  // Started at an earlier moment (a trigger found late): it owes from then.
  void startAt(std::uint8_t pacerCount, std::int64_t atNs);
  std::int64_t nowNs() const { return clock_() * kNanosecondsPerTick; }
  static std::int64_t periodNs(std::uint8_t pacerCount) { return (std::int64_t{pacerCount} + 2) * kStepNs; }
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // Interrupts owed since the last call (bounded), counting them as served.
  std::uint64_t owed();
  std::int64_t periodNs() const { return periodNs_; }

 private:
  std::function<std::int64_t()> clock_;
  bool running_ = false;
  std::int64_t periodNs_ = 0;
  std::int64_t since_ = 0;  // the clock at the last interrupt counted, in ns
};

}  // namespace sim::tremolux
