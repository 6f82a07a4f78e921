#include "kernel/clock.h"
#include "process_lifetime.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <memory>

namespace kernel {
namespace {

using RealClock = std::chrono::steady_clock;

// One straight line host = hostOrigin + (real - realOrigin) * scale. A change
// of scale publishes a new line; old ones stay alive for readers in flight.
struct TimeLine {
  RealClock::time_point realOrigin;
  std::int64_t hostOrigin;  // 100-ns ticks
  double scale;
};

struct ClockState {
  std::mutex changeLock;
  std::vector<std::unique_ptr<TimeLine>> lines;
  std::atomic<const TimeLine*> current{nullptr};

  ClockState() {
    lines.push_back(std::make_unique<TimeLine>(TimeLine{RealClock::now(), 0, 1.0}));
    current.store(lines.back().get(), std::memory_order_release);
  }
};

ClockState& State() {
  return ::kernel::detail::ProcessLifetime<ClockState>();
}

// Hardware time as a line over host time: hw = hwOrigin + (host - hostOrigin) x factor.
struct HardwareLine {
  std::int64_t hostOrigin;
  std::int64_t hardwareOrigin;
  double factor;
};

struct HardwareState {
  std::mutex changeLock;
  std::vector<std::unique_ptr<HardwareLine>> lines;
  std::atomic<const HardwareLine*> current{nullptr};

  HardwareState() {
    lines.push_back(std::make_unique<HardwareLine>(HardwareLine{0, 0, 1.0}));
    current.store(lines.back().get(), std::memory_order_release);
  }
};

HardwareState& Hardware() {
  return ::kernel::detail::ProcessLifetime<HardwareState>();
}

std::int64_t HardwareTicksOn(const HardwareLine& line, std::int64_t host) {
  if (line.factor == 1.0) return line.hardwareOrigin + (host - line.hostOrigin);
  return line.hardwareOrigin + static_cast<std::int64_t>(static_cast<double>(host - line.hostOrigin) * line.factor);
}

std::chrono::nanoseconds RealNs(double ns) {
  // Far beyond any bounded wait; keeps the conversion from overflowing.
  constexpr double kMaxNs = 1e18;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns < kMaxNs ? ns : kMaxNs));
}

std::int64_t HostTicksOn(const TimeLine& line, RealClock::time_point real) {
  const auto realNs = std::chrono::duration_cast<std::chrono::nanoseconds>(real - line.realOrigin).count();
  if (line.scale == 1.0) return line.hostOrigin + realNs / 100;
  return line.hostOrigin + static_cast<std::int64_t>(static_cast<double>(realNs) * line.scale / 100.0);
}

}  // namespace

std::int64_t HostTimeTicks() {
  const TimeLine* line = State().current.load(std::memory_order_acquire);
  return HostTicksOn(*line, RealClock::now());
}

void SetTimeScale(double scale) {
  if (!(scale > 0.0)) return;
  ClockState& state = State();
  std::lock_guard lock(state.changeLock);
  const TimeLine* old = state.current.load(std::memory_order_acquire);
  const auto now = RealClock::now();
  state.lines.push_back(std::make_unique<TimeLine>(TimeLine{now, HostTicksOn(*old, now), scale}));
  state.current.store(state.lines.back().get(), std::memory_order_release);
}

double TimeScale() { return State().current.load(std::memory_order_acquire)->scale; }

std::chrono::nanoseconds ToRealDuration(std::int64_t hostTicks) {
  if (hostTicks <= 0) return std::chrono::nanoseconds(0);
  return RealNs(static_cast<double>(hostTicks) * 100.0 / TimeScale());
}

std::int64_t HardwareTimeTicks() {
  return HardwareTicksOn(*Hardware().current.load(std::memory_order_acquire), HostTimeTicks());
}

void SetHardwareTimeFactor(double factor) {
  if (!(factor > 0.0)) return;
  HardwareState& state = Hardware();
  std::lock_guard lock(state.changeLock);
  const HardwareLine* old = state.current.load(std::memory_order_acquire);
  const std::int64_t host = HostTimeTicks();
  state.lines.push_back(std::make_unique<HardwareLine>(HardwareLine{host, HardwareTicksOn(*old, host), factor}));
  state.current.store(state.lines.back().get(), std::memory_order_release);
}

double HardwareTimeFactor() { return Hardware().current.load(std::memory_order_acquire)->factor; }

double HardwareTimeScale() { return TimeScale() * HardwareTimeFactor(); }

std::chrono::nanoseconds HardwareToRealDuration(std::int64_t hardwareTicks) {
  if (hardwareTicks <= 0) return std::chrono::nanoseconds(0);
  return RealNs(static_cast<double>(hardwareTicks) * 100.0 / HardwareTimeScale());
}

}  // namespace kernel
