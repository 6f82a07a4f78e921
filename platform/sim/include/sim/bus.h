// The simulated machine's bus: what the driver host reaches through
// kernel::Bus, and what device models plug into.
//
// Devices claim I/O port ranges, physical memory windows, PCI configuration
// slots and ISA DMA channels; the bus routes each access to its claimant.
// Nobody answers for the rest: ports and memory read all ones, writes are
// dropped. An access that lies wholly inside one claim reaches the device as
// one access of its width; one that straddles claims is split into byte
// accesses, low address first.
//
// Thread-safe: drivers reach the bus from several threads. Device handlers
// run on the caller's thread without a bus lock held, so a handler may raise
// an interrupt or move DMA data; each device guards its own state.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kernel/bus.h"
#include "sim/access_trace.h"
#include "sim/device_wakes.h"

namespace sim {

using kernel::AccessWidth;
using kernel::PhysicalAddress;

// A claim that cannot be granted (overlap, out of range).
class BusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A device's registers in I/O port space. Addresses are absolute ports.
class PortHandler {
 public:
  virtual ~PortHandler() = default;
  virtual std::uint32_t readPort(std::uint32_t port, AccessWidth width) = 0;
  virtual void writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) = 0;
  // A string read of one port (kernel::Bus::ReadPortBuffer); by default that
  // many readPort calls. A device whose FIFO sits behind the port serves it
  // in one go, as the bus cycles of a rep ins follow each other.
  virtual void readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count);
};

// For devices whose registers are bytes: a word or dword access is that many
// byte accesses at rising ports, low byte first (what the ISA bus does with a
// wide access to an 8-bit device).
class BytePortHandler : public PortHandler {
 public:
  std::uint32_t readPort(std::uint32_t port, AccessWidth width) final;
  void writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) final;

 protected:
  virtual std::uint8_t readByte(std::uint32_t port) = 0;
  virtual void writeByte(std::uint32_t port, std::uint8_t value) = 0;
};

// A device's window in physical memory space. Addresses are absolute.
class MemoryHandler {
 public:
  virtual ~MemoryHandler() = default;
  virtual std::uint32_t readMemory(PhysicalAddress address, AccessWidth width) = 0;
  virtual void writeMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) = 0;
};

// One function's 256-byte configuration space on the PCI bus.
class PciFunction {
 public:
  virtual ~PciFunction() = default;
  // offset + size never exceeds 256.
  virtual void readConfig(std::uint32_t offset, std::span<std::uint8_t> out) = 0;
  virtual void writeConfig(std::uint32_t offset, std::span<const std::uint8_t> in) = 0;
};

struct PciAddress {
  std::uint8_t bus = 0;
  std::uint8_t device = 0;    // 0..31
  std::uint8_t function = 0;  // 0..7
  // The slot number as the host's configuration access gives it.
  std::uint32_t slot() const { return device | static_cast<std::uint32_t>(function) << 5; }
  friend bool operator==(const PciAddress&, const PciAddress&) = default;
};

// What a claim holds; releasing it (or destroying it) gives the range back.
// Release waits for accesses already inside the device to finish, so a
// device may be destroyed once its claims are gone. A handler must not
// release its own claim from inside one of its accesses.
class Claim {
 public:
  Claim() = default;
  explicit Claim(std::function<void()> release) : release_(std::move(release)) {}
  Claim(Claim&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  Claim& operator=(Claim&& other) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() { release(); }
  void release();
  explicit operator bool() const { return static_cast<bool>(release_); }

 private:
  std::function<void()> release_;
};

class Bus final : public kernel::Bus {
 public:
  static constexpr std::uint32_t kPortSpaceSize = 0x10000;
  static constexpr std::uint32_t kInterruptLines = 256;
  static constexpr std::uint32_t kDmaChannels = 8;

  Bus();
  ~Bus() override;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Claims; `owner` names the device in the error of a later overlapping
  // claim. Throw BusError when the range is taken or out of space.
  [[nodiscard]] Claim claimPorts(std::uint32_t first, std::uint32_t count, PortHandler& handler, std::string owner);
  [[nodiscard]] Claim claimMemory(PhysicalAddress first, std::uint64_t size, MemoryHandler& handler, std::string owner);
  [[nodiscard]] Claim plugPci(PciAddress address, PciFunction& function, std::string owner);

  // kernel::Bus: what the driver host calls.
  std::uint32_t ReadPort(std::uint32_t port, AccessWidth width) override;
  void WritePort(std::uint32_t port, AccessWidth width, std::uint32_t value) override;
  void ReadPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) override;
  std::uint32_t ReadMemory(PhysicalAddress address, AccessWidth width) override;
  void WriteMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) override;
  std::uint32_t ReadPciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, void* buffer,
                              std::uint32_t length) override;
  std::uint32_t WritePciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset, const void* buffer,
                               std::uint32_t length) override;
  void InterruptLineConnected(std::uint32_t line, bool connected) override;

  // Interrupt lines. Raising a line that is low delivers the interrupt to
  // the sink (by default the host's kernel::RaiseInterrupt); raising a line
  // already high delivers nothing until it has been lowered. Lines outside
  // 0..255 are ignored.
  void raiseInterrupt(std::uint32_t line);
  void lowerInterrupt(std::uint32_t line);
  // Raise then lower: one edge, as an ISA device's pulse; concurrent pulses
  // are each an edge.
  void pulseInterrupt(std::uint32_t line);
  bool interruptRaised(std::uint32_t line) const;
  // Whether some driver has connected a service routine to the line.
  bool interruptConnected(std::uint32_t line) const;
  // For tests without a host; nullptr restores the host's.
  void setInterruptSink(std::function<void(std::uint32_t line)> sink);

  // ISA DMA, host side: the host programs a channel for one transfer (its
  // address cut to the controller's 24 bits) and reads back its residue; at the terminal count an auto-initialising
  // channel starts over, any other stops.
  void ProgramSystemDma(std::uint32_t channel, PhysicalAddress address, std::uint32_t length, bool toDevice,
                        bool autoInitialize) override;
  std::uint32_t SystemDmaResidue(std::uint32_t channel) override;
  void ReleaseSystemDma(std::uint32_t channel) override;

  // ISA DMA, device side: moves bytes while the channel has a count left
  // in that direction; returns how many moved (fewer when the count ends,
  // the channel is not programmed that way, or the memory is not the
  // host's).
  std::size_t dmaToMemory(std::uint32_t channel, std::span<const std::uint8_t> data);
  std::size_t dmaFromMemory(std::uint32_t channel, std::span<std::uint8_t> data);
  // Whether the channel's last transfer reached its terminal count.
  bool dmaTerminalCount(std::uint32_t channel) const;
  // As the controller's status register: whether the channel reached its
  // terminal count since the last look, which clears it.
  bool takeDmaTerminalCount(std::uint32_t channel);
  // Whether the channel still moves data (an auto-initialising channel
  // does after its terminal count).
  bool dmaChannelActive(std::uint32_t channel) const;
  // Called after the host programs the channel, so that a device can start
  // moving what it owes; nullptr removes it.
  void setDmaListener(std::uint32_t channel, std::function<void(std::uint32_t channel)> listener);

  // Bus-master access to host memory by physical address. False when the
  // range is not wholly inside one block the host handed out.
  bool readHostMemory(PhysicalAddress address, std::span<std::uint8_t> out);
  bool writeHostMemory(PhysicalAddress address, std::span<const std::uint8_t> in);
  // For tests without a host; nullptr restores the host's.
  void setPhysicalMemory(kernel::PhysicalMemory* memory);

  // Trace of accesses, off by default. Keeps at most kTraceLimit entries;
  // later ones are counted in traceDropped().
  static constexpr std::size_t kTraceLimit = 1u << 20;
  void setTracing(bool on);
  bool tracing() const { return tracing_.load(std::memory_order_relaxed); }
  std::vector<Access> trace() const;
  std::size_t traceDropped() const;
  void clearTrace();

  // Timed wakes of devices that owe an interrupt at a known time.
  DeviceWakes& wakes() { return wakes_; }

  // A host that loses its processor in the middle of a transfer, as a busy
  // desktop's may: the read of `port` that comes after `skip` more reads of
  // it (a string read counts once) first waits `hold` of real time, while
  // the devices go on by their clocks, then is served. One read, once;
  // another call replaces what was asked. For provoking what a driver meets
  // when its service comes late.
  void holdPortRead(std::uint32_t port, std::uint32_t skip, std::chrono::microseconds hold);
  // The next read of memory at `address` first runs `action` on the reading
  // thread (no bus lock held), then is served as the machine then stands.
  // One read, once; another call replaces what was asked (an empty action
  // asks nothing). For provoking a
  // device that changes (leaves the bus, moves on) between two reads of a
  // driver, with no timing involved.
  void beforeMemoryRead(PhysicalAddress address, std::function<void()> action);
  // The same for the next write of the byte `value` to `port`: a device
  // that leaves just as the driver sends it a particular byte. Shares the
  // one action asked with beforeMemoryRead: either call replaces it.
  void beforePortWrite(std::uint32_t port, std::uint8_t value, std::function<void()> action);

 private:
  struct Spaces;
  struct DmaChannel;

  void record(AccessKind kind, std::uint64_t address, std::uint32_t width, std::uint32_t value);
  std::uint32_t routePortRead(std::uint32_t port, AccessWidth width);
  void routePortWrite(std::uint32_t port, AccessWidth width, std::uint32_t value);
  std::uint32_t routeMemoryRead(PhysicalAddress address, AccessWidth width);
  void routeMemoryWrite(PhysicalAddress address, AccessWidth width, std::uint32_t value);
  std::uint8_t* mapHost(PhysicalAddress address, std::size_t length);
  // move(host address, bytes done so far, piece length) -> moved.
  using DmaPiece = std::function<bool(PhysicalAddress, std::size_t, std::size_t)>;
  std::size_t dmaMove(std::uint32_t channel, bool toDevice, std::size_t length, const DmaPiece& move);

  std::unique_ptr<Spaces> spaces_;

  mutable std::mutex interruptLock_;
  std::array<bool, kInterruptLines> raised_{};
  std::array<int, kInterruptLines> connected_{};
  std::function<void(std::uint32_t)> interruptSink_;

  mutable std::mutex dmaLock_;
  std::unique_ptr<DmaChannel[]> dma_;

  std::atomic<kernel::PhysicalMemory*> physicalMemory_{nullptr};

  // Reads of the held port are counted only while a hold is asked for.
  void holdIfAsked(std::uint32_t port);
  std::atomic<bool> holdAsked_{false};
  std::mutex holdLock_;
  std::uint32_t holdPort_ = 0;
  std::uint32_t holdSkip_ = 0;
  std::chrono::microseconds hold_{0};
  // The one asked action runs before the access `actionAt_` (its value
  // compared only for a port write).
  void askAction(const Access& at, std::function<void()> action);
  void runIfAsked(const Access& access);
  std::atomic<bool> actionAsked_{false};
  Access actionAt_;
  std::function<void()> action_;

  std::atomic<bool> tracing_{false};
  mutable std::mutex traceLock_;
  std::vector<Access> trace_;
  std::size_t traceDropped_ = 0;

  // Last: its thread ends before the rest of the bus goes.
  DeviceWakes wakes_;
};

}  // namespace sim
