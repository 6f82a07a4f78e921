#include "sim/parallel_port_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "kernel/file_lock.h"
#include "sim/parallel_port.h"
#include "waiter_slots.h"

namespace sim {
namespace {

constexpr std::string_view kDevicePrefix = "\\Device\\ParallelPort";
// How often a waiter looks for a free from another process; a free in this
// process wakes it at once.
constexpr std::chrono::milliseconds kPollInterval{5};
constexpr std::chrono::hours kLongestWait{24 * 365 * 100};

std::string lockName(std::uint32_t base) {
  char text[40];
  std::snprintf(text, sizeof text, "parallel-port-0x%x", base);
  return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

struct ParallelPortDriver::Port {
  ParallelPortDriver* driver;
  std::size_t index;
  ParallelPort* port;
  kernel::CrossProcessLock lock;  // held while this driver holds the port
  std::string waiters;  // the file of its waiters in the lock folder
};

ParallelPortDriver::ParallelPortDriver(std::vector<ParallelPort*> ports, const std::filesystem::path& lockFolder)
    : ParallelPortDriver(std::move(ports), kernel::LockFolder(lockFolder)) {}

ParallelPortDriver::ParallelPortDriver(std::vector<ParallelPort*> ports, kernel::PrivateFolder lockFolder)
    : lockFolder_(std::move(lockFolder)) {
  for (std::size_t index = 0; index < ports.size(); ++index) {
    if (ports[index] == nullptr) throw std::invalid_argument("parallel-port driver: no port " + std::to_string(index));
    const std::string name = lockName(ports[index]->config().base);
    ports_.push_back(std::unique_ptr<Port>(
        new Port{this, index, ports[index], kernel::CrossProcessLock(name, lockFolder_), name + ".waiters"}));
  }
}

ParallelPortDriver::~ParallelPortDriver() = default;

ParallelPort& ParallelPortDriver::port(std::size_t index) const { return *ports_.at(index)->port; }

std::string ParallelPortDriver::deviceName(std::size_t index) {
  return std::string(kDevicePrefix) + std::to_string(index);
}

std::optional<std::size_t> ParallelPortDriver::portByDeviceName(std::string_view name) const {
  if (name.size() <= kDevicePrefix.size() || !equalIgnoringCase(name.substr(0, kDevicePrefix.size()), kDevicePrefix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kDevicePrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::size_t index = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9' || index > ports_.size()) return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(digit - '0');
  }
  if (index >= ports_.size()) return std::nullopt;
  return index;
}

bool ParallelPortDriver::portInformation(std::size_t index, ParallelPortInformation& info) {
  if (index >= ports_.size()) return false;
  Port& entry = *ports_[index];
  const std::uint32_t base = entry.port->config().base;
  info = {};
  info.OriginalController.QuadPart = base;
  info.Controller = reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(base));
  info.SpanOfController = entry.port->span();
  info.TryAllocatePort = [](PVOID context) -> BOOLEAN {
    auto* port = static_cast<Port*>(context);
    return port->driver->tryAllocate(port->index) ? TRUE : FALSE;
  };
  info.FreePort = [](PVOID context) {
    auto* port = static_cast<Port*>(context);
    port->driver->free(port->index);
  };
  info.QueryNumWaiters = [](PVOID context) -> ULONG {
    auto* port = static_cast<Port*>(context);
    return port->driver->numberOfWaiters(port->index);
  };
  info.Context = &entry;
  return true;
}

bool ParallelPortDriver::moreInformation(std::size_t index, MoreParallelPortInformation& info) const {
  if (index >= ports_.size()) return false;
  const std::uint32_t irq = ports_[index]->port->config().irq;
  info = {};
  info.InterfaceType = 1;
  info.BusNumber = 0;
  info.InterruptLevel = irq;
  info.InterruptVector = irq;
  info.InterruptAffinity = 1;
  info.InterruptMode = 1;
  return true;
}

bool ParallelPortDriver::tryAllocateLocked(Port& port) {
  return !port.lock.held() && port.lock.TryAcquire(std::chrono::milliseconds(0));
}

bool ParallelPortDriver::tryAllocate(std::size_t index) {
  if (index >= ports_.size()) return false;
  std::lock_guard lock(lock_);
  return tryAllocateLocked(*ports_[index]);
}

AllocateResult ParallelPortDriver::allocate(std::size_t index, std::chrono::nanoseconds timeout, std::stop_token stop) {
  if (index >= ports_.size()) return AllocateResult::NoSuchPort;
  Port& port = *ports_[index];
  std::unique_lock lock(lock_);
  if (tryAllocateLocked(port)) return AllocateResult::Allocated;
  if (!lockFolder_.usable()) return AllocateResult::Failed;
  // Counted as a waiter while a slot is free; waits all the same without one.
  const auto waiter = detail::WaiterSlot::take(lockFolder_, port.waiters);
  // Keeps "wait for ever" from overflowing the clock.
  const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::nanoseconds>(timeout, kLongestWait);
  for (;;) {
    if (tryAllocateLocked(port)) return AllocateResult::Allocated;
    if (stop.stop_requested()) return AllocateResult::Cancelled;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return AllocateResult::TimedOut;
    const auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, kPollInterval);
    const std::uint64_t seen = frees_;
    freed_.wait_for(lock, stop, wait, [&] { return frees_ != seen; });
  }
}

void ParallelPortDriver::free(std::size_t index) {
  if (index >= ports_.size()) return;
  {
    std::lock_guard lock(lock_);
    if (!ports_[index]->lock.held()) return;
    ports_[index]->lock.Release();
    ++frees_;
  }
  freed_.notify_all();
}

bool ParallelPortDriver::holds(std::size_t index) const {
  if (index >= ports_.size()) return false;
  std::lock_guard lock(lock_);
  return ports_[index]->lock.held();
}

ULONG ParallelPortDriver::numberOfWaiters(std::size_t index) const {
  if (index >= ports_.size()) return 0;
  return detail::countWaiters(lockFolder_, ports_[index]->waiters);
}

}  // namespace sim
