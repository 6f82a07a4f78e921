// Port and memory space: claims, routing, and the trace.
#include "sim/bus.h"

#include <cstdio>
#include <ostream>
#include <thread>

#include "bus_dma_channel.h"
#include "bus_spaces.h"

namespace sim {

using detail::allOnes;
using detail::byteCount;

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    release_ = std::exchange(other.release_, nullptr);
  }
  return *this;
}

void Claim::release() {
  if (auto release = std::exchange(release_, nullptr)) release();
}

std::uint32_t BytePortHandler::readPort(std::uint32_t port, AccessWidth width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < byteCount(width); ++i) value |= static_cast<std::uint32_t>(readByte(port + i)) << (8 * i);
  return value;
}

void PortHandler::readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) kernel::StorePortElement(out, i, width, readPort(port, width));
}

void BytePortHandler::writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) {
  for (unsigned i = 0; i < byteCount(width); ++i) writeByte(port + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

Bus::Bus() : spaces_(std::make_unique<Spaces>()), dma_(std::make_unique<DmaChannel[]>(kDmaChannels)) {}

Bus::~Bus() = default;

Claim Bus::claimPorts(std::uint32_t first, std::uint32_t count, PortHandler& handler, std::string owner) {
  if (first >= kPortSpaceSize || count > kPortSpaceSize - first) {
    throw BusError(owner + ": ports beyond the 64 KiB port space");
  }
  return spaces_->ports->add(first, count, handler, std::move(owner), "ports", 4);
}

Claim Bus::claimMemory(PhysicalAddress first, std::uint64_t size, MemoryHandler& handler, std::string owner) {
  if (size != 0 && first + (size - 1) < first) throw BusError(owner + ": memory window beyond the address space");
  return spaces_->memory->add(first, size, handler, std::move(owner), "memory", 8);
}

// A wide access that no single claim covers is split into bytes; the entry
// found is let go first, so a byte access never nests inside it.
std::uint32_t Bus::routePortRead(std::uint32_t port, AccessWidth width) {
  const unsigned bytes = byteCount(width);
  {
    auto use = spaces_->ports->find(port);
    if (use && use->last >= std::uint64_t{port} + bytes - 1) return use->handler->readPort(port, width);
    if (bytes == 1) return 0xFF;
  }
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= routePortRead(port + i, AccessWidth::Byte) << (8 * i);
  return value;
}

void Bus::routePortWrite(std::uint32_t port, AccessWidth width, std::uint32_t value) {
  const unsigned bytes = byteCount(width);
  {
    auto use = spaces_->ports->find(port);
    if (use && use->last >= std::uint64_t{port} + bytes - 1) return use->handler->writePort(port, width, value);
    if (bytes == 1) return;
  }
  for (unsigned i = 0; i < bytes; ++i) routePortWrite(port + i, AccessWidth::Byte, (value >> (8 * i)) & 0xFF);
}

std::uint32_t Bus::routeMemoryRead(PhysicalAddress address, AccessWidth width) {
  const unsigned bytes = byteCount(width);
  {
    auto use = spaces_->memory->find(address);
    if (use && use->last >= address + bytes - 1) return use->handler->readMemory(address, width);
    if (bytes == 1) return 0xFF;
  }
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= routeMemoryRead(address + i, AccessWidth::Byte) << (8 * i);
  return value;
}

void Bus::routeMemoryWrite(PhysicalAddress address, AccessWidth width, std::uint32_t value) {
  const unsigned bytes = byteCount(width);
  {
    auto use = spaces_->memory->find(address);
    if (use && use->last >= address + bytes - 1) return use->handler->writeMemory(address, width, value);
    if (bytes == 1) return;
  }
  for (unsigned i = 0; i < bytes; ++i) routeMemoryWrite(address + i, AccessWidth::Byte, (value >> (8 * i)) & 0xFF);
}

void Bus::holdPortRead(std::uint32_t port, std::uint32_t skip, std::chrono::microseconds hold) {
  std::lock_guard lock(holdLock_);
  holdPort_ = port;
  holdSkip_ = skip;
  hold_ = hold;
  holdAsked_ = true;
}

void Bus::holdIfAsked(std::uint32_t port) {
  if (!holdAsked_.load(std::memory_order_relaxed)) return;
  std::chrono::microseconds hold{0};
  {
    std::lock_guard lock(holdLock_);
    if (!holdAsked_ || port != holdPort_) return;
    if (holdSkip_ > 0) {
      --holdSkip_;
      return;
    }
    holdAsked_ = false;
    hold = hold_;
  }
  std::this_thread::sleep_for(hold);
}

std::uint32_t Bus::ReadPort(std::uint32_t port, AccessWidth width) {
  holdIfAsked(port);
  const std::uint32_t value = routePortRead(port, width) & allOnes(width);
  record(AccessKind::PortRead, port, byteCount(width), value);
  return value;
}

// A string read wholly inside one claim reaches its device as one access;
// the trace still shows every read.
void Bus::ReadPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) {
  holdIfAsked(port);
  const unsigned bytes = byteCount(width);
  bool served = false;
  {
    auto use = spaces_->ports->find(port);
    if (use && use->last >= std::uint64_t{port} + bytes - 1) {
      use->handler->readPortBuffer(port, width, out, count);
      served = true;
    }
  }
  if (!served) {
    for (std::uint32_t i = 0; i < count; ++i) kernel::StorePortElement(out, i, width, routePortRead(port, width));
  }
  if (!tracing()) return;
  const auto* at = static_cast<const unsigned char*>(out);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = 0;
    for (unsigned b = 0; b < bytes; ++b) value |= static_cast<std::uint32_t>(at[std::size_t{i} * bytes + b]) << (8 * b);
    record(AccessKind::PortRead, port, bytes, value);
  }
}

void Bus::WritePort(std::uint32_t port, AccessWidth width, std::uint32_t value) {
  value &= allOnes(width);
  runIfAsked(Access{.kind = AccessKind::PortWrite, .address = port, .width = byteCount(width), .value = value});
  record(AccessKind::PortWrite, port, byteCount(width), value);
  routePortWrite(port, width, value);
}

void Bus::beforeMemoryRead(PhysicalAddress address, std::function<void()> action) {
  askAction(Access{.kind = AccessKind::MemoryRead, .address = address}, std::move(action));
}

void Bus::beforePortWrite(std::uint32_t port, std::uint8_t value, std::function<void()> action) {
  askAction(Access{.kind = AccessKind::PortWrite, .address = port, .width = 1, .value = value}, std::move(action));
}

void Bus::askAction(const Access& at, std::function<void()> action) {
  std::lock_guard lock(holdLock_);
  actionAt_ = at;
  action_ = std::move(action);
  actionAsked_ = static_cast<bool>(action_);
}

void Bus::runIfAsked(const Access& access) {
  if (!actionAsked_.load(std::memory_order_relaxed)) return;
  std::function<void()> action;
  {
    std::lock_guard lock(holdLock_);
    if (!actionAsked_ || access.kind != actionAt_.kind || access.address != actionAt_.address) return;
    if (access.kind == AccessKind::PortWrite && (access.width != actionAt_.width || access.value != actionAt_.value))
      return;
    actionAsked_ = false;
    action = std::exchange(action_, nullptr);
  }
  action();
}

std::uint32_t Bus::ReadMemory(PhysicalAddress address, AccessWidth width) {
  runIfAsked(Access{.kind = AccessKind::MemoryRead, .address = address});
  const std::uint32_t value = routeMemoryRead(address, width) & allOnes(width);
  record(AccessKind::MemoryRead, address, byteCount(width), value);
  return value;
}

void Bus::WriteMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) {
  value &= allOnes(width);
  record(AccessKind::MemoryWrite, address, byteCount(width), value);
  routeMemoryWrite(address, width, value);
}

void Bus::setTracing(bool on) { tracing_.store(on, std::memory_order_relaxed); }

void Bus::record(AccessKind kind, std::uint64_t address, std::uint32_t width, std::uint32_t value) {
  if (!tracing()) return;
  std::lock_guard lock(traceLock_);
  if (trace_.size() >= kTraceLimit) {
    ++traceDropped_;
    return;
  }
  trace_.push_back(Access{kind, address, width, value});
}

std::vector<Access> Bus::trace() const {
  std::lock_guard lock(traceLock_);
  return trace_;
}

std::size_t Bus::traceDropped() const {
  std::lock_guard lock(traceLock_);
  return traceDropped_;
}

void Bus::clearTrace() {
  std::lock_guard lock(traceLock_);
  trace_.clear();
  traceDropped_ = 0;
}

namespace {

constexpr const char* kKindNames[] = {
    "PortRead",       "PortWrite",      "MemoryRead",     "MemoryWrite",    "PciConfigRead",
    "PciConfigWrite", "InterruptRaise", "InterruptLower", "HostMemoryRead", "HostMemoryWrite",
};

}  // namespace

std::string toString(const Access& access) {
  const auto kind = static_cast<std::size_t>(access.kind);
  char text[96];
  std::snprintf(text, sizeof text, "%s 0x%llx/%u = 0x%x", kind < std::size(kKindNames) ? kKindNames[kind] : "?",
                static_cast<unsigned long long>(access.address), access.width, access.value);
  return text;
}

std::ostream& operator<<(std::ostream& out, const Access& access) { return out << toString(access); }

}  // namespace sim
