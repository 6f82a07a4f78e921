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
  const double scale = TimeScale();
  const double ns = static_cast<double>(hostTicks) * 100.0 / scale;
  // Far beyond any bounded wait; keeps the conversion from overflowing.
  constexpr double kMaxNs = 1e18;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns < kMaxNs ? ns : kMaxNs));
}

}  // namespace kernel
