// Interrupt lines: a device raises and lowers, the host is told of each
// rising edge.
#include "sim/bus.h"

namespace sim {
namespace {

// Outside the bus's lock: the sink may run a service routine that touches the line.
void deliverInterrupt(const std::function<void(std::uint32_t)>& sink, std::uint32_t line) {
  if (sink) {
    sink(line);
  } else {
    kernel::RaiseInterrupt(line);
  }
}

}  // namespace

void Bus::setInterruptSink(std::function<void(std::uint32_t)> sink) {
  std::lock_guard lock(interruptLock_);
  interruptSink_ = std::move(sink);
}

void Bus::raiseInterrupt(std::uint32_t line) {
  if (line >= kInterruptLines) return;
  std::function<void(std::uint32_t)> sink;
  {
    std::lock_guard lock(interruptLock_);
    if (raised_[line]) return;
    raised_[line] = true;
    sink = interruptSink_;
  }
  record(AccessKind::InterruptRaise, line, 0, 1);
  deliverInterrupt(sink, line);
}

void Bus::lowerInterrupt(std::uint32_t line) {
  if (line >= kInterruptLines) return;
  {
    std::lock_guard lock(interruptLock_);
    if (!raised_[line]) return;
    raised_[line] = false;
  }
  record(AccessKind::InterruptLower, line, 0, 0);
}

// Every pulse is its own edge, even when two devices' threads pulse the line
// at once; only a line held high by a level shows none.
void Bus::pulseInterrupt(std::uint32_t line) {
  if (line >= kInterruptLines) return;
  std::function<void(std::uint32_t)> sink;
  {
    std::lock_guard lock(interruptLock_);
    if (raised_[line]) return;
    sink = interruptSink_;
  }
  record(AccessKind::InterruptRaise, line, 0, 1);
  deliverInterrupt(sink, line);
  record(AccessKind::InterruptLower, line, 0, 0);
}

bool Bus::interruptRaised(std::uint32_t line) const {
  if (line >= kInterruptLines) return false;
  std::lock_guard lock(interruptLock_);
  return raised_[line];
}

void Bus::InterruptLineConnected(std::uint32_t line, bool connected) {
  if (line >= kInterruptLines) return;
  std::lock_guard lock(interruptLock_);
  if (connected) {
    ++connected_[line];
  } else if (connected_[line] > 0) {
    --connected_[line];
  }
}

bool Bus::interruptConnected(std::uint32_t line) const {
  if (line >= kInterruptLines) return false;
  std::lock_guard lock(interruptLock_);
  return connected_[line] > 0;
}

}  // namespace sim
