/*
 * Arbitrates printer ports between processes. A port name leads to the shared handler and to a
 * resource, which is the port's first I/O address; acquiring that resource takes a cross-process
 * lock named after it, and the returned handle stands for the lock until release. Handler,
 * resource and handle all use 0 for failure.
 */
#include "vmm/vcomm.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/file_lock.h"
#include "vmm/config_manager.h"

namespace vmm {
namespace {

// One handler serves every printer port.
constexpr ContentionHandler kPrinterPortHandler = 0x4C505400;

struct Held {
  std::mutex mutex;
  // Starts at 1 because a handle of 0 reports a failed acquire.
  ContentionHandle next = 1;
  std::map<ContentionHandle, std::unique_ptr<kernel::CrossProcessLock>> locks;
};

Held& held() {
  static Held* table = new Held();
  return *table;
}

// The same lock the system parallel-port driver takes for the port.
std::string portLockName(std::uint32_t base) {
  char text[40];
  // Base 0x378 gives "parallel-port-0x378". The text must match the other user of the lock
  // exactly, or the two would no longer exclude each other.
  std::snprintf(text, sizeof text, "parallel-port-0x%x", base);
  return text;
}

std::uint32_t portBase(const std::string& portName) {
  const DevNode node = FindPortDevNode(portName);
  if (node == 0) return 0;
  const std::optional<LogConf> conf = CmGetAllocLogConf(node);
  // A port without an I/O range maps to 0, which VcommAcquire refuses.
  return conf && !conf->io.empty() ? conf->io.front().base : 0;
}

}  // namespace

ContentionHandler VcommGetContentionHandler(const std::string& portName) {
  return FindPortDevNode(portName) != 0 ? kPrinterPortHandler : 0;
}

ContentionResource VcommMapNameToResource(const std::string& portName) { return portBase(portName); }

ContentionHandle VcommAcquire(ContentionHandler handler, ContentionResource resource, ContentionNotify, void*, bool) {
  if (handler != kPrinterPortHandler || resource == 0) return 0;
  auto lock = std::make_unique<kernel::CrossProcessLock>(portLockName(resource));
  // Waits no time at all: a port held elsewhere fails at once.
  if (!lock->TryAcquire(std::chrono::milliseconds(0))) return 0;
  Held& table = held();
  std::lock_guard guard(table.mutex);
  const ContentionHandle handle = table.next++;
  table.locks.emplace(handle, std::move(lock));
  return handle;
}

bool VcommRelease(ContentionHandler handler, ContentionHandle handle) {
  if (handler != kPrinterPortHandler) return false;
  Held& table = held();
  std::lock_guard guard(table.mutex);
  // Erasing the entry destroys its lock object. An unknown or already released handle erases
  // nothing and gives false.
  return table.locks.erase(handle) == 1;
}

}  // namespace vmm
