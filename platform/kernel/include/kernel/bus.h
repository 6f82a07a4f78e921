// The hardware seen by the driver host. Drivers never call this directly:
// their port, register, PCI-configuration and interrupt calls route here.
// The simulated bus implements Bus and installs it with SetBus; the host
// implements PhysicalMemory so that a bus-master device can reach the
// memory the host handed out (DMA common buffers, locked caller buffers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernel {

// Width of one bus access in bytes.
enum class AccessWidth : std::uint8_t { Byte = 1, Word = 2, Dword = 4 };

// A physical address as the host hands it out; fits 32 bits for bus-master
// descriptors, kept 64 wide as NT's PHYSICAL_ADDRESS is.
using PhysicalAddress = std::uint64_t;

class Bus {
 public:
  virtual ~Bus() = default;

  // I/O port space. A read of a port nobody decodes returns all ones.
  virtual std::uint32_t ReadPort(std::uint32_t port, AccessWidth width) = 0;
  virtual void WritePort(std::uint32_t port, AccessWidth width, std::uint32_t value) = 0;
  // A string read (rep insb, insw, insd): `count` reads of one port, stored
  // one after another at `out`, each `width` bytes. A bus may serve them as
  // one access to the device; by default they are that many single reads.
  virtual void ReadPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count);

  // Memory-mapped device windows, addressed physically (what a driver maps
  // with MmMapIoSpace). Unclaimed addresses read as all ones.
  virtual std::uint32_t ReadMemory(PhysicalAddress address, AccessWidth width) = 0;
  virtual void WriteMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) = 0;

  // PCI configuration space of (bus, slot) where slot is device | function<<5
  // as HalGetBusData numbers it. Returns the number of bytes moved; 0 when the
  // bus number does not exist. An empty slot reads vendor id 0xFFFF (the
  // caller asked for at least 2 bytes: 2 is returned).
  virtual std::uint32_t ReadPciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset,
                                      void* buffer, std::uint32_t length) = 0;
  virtual std::uint32_t WritePciConfig(std::uint32_t bus, std::uint32_t slot, std::uint32_t offset,
                                       const void* buffer, std::uint32_t length) = 0;

  // Told when a driver connects (true) or disconnects (false) an interrupt
  // on a line, so a device may hold back a line nobody listens to.
  virtual void InterruptLineConnected(std::uint32_t line, bool connected) {
    (void)line;
    (void)connected;
  }

  // The system (ISA) DMA controller. The host programs a channel when a
  // driver maps a transfer through a system DMA adapter: `length` bytes at
  // `address` (host memory reachable through HostPhysicalMemory()), towards
  // the device when toDevice, else from it; an auto-initialising channel
  // starts over at its terminal count. The device side moves the data and
  // counts the residue down.
  virtual void ProgramSystemDma(std::uint32_t channel, PhysicalAddress address, std::uint32_t length,
                                bool toDevice, bool autoInitialize) {
    (void)channel;
    (void)address;
    (void)length;
    (void)toDevice;
    (void)autoInitialize;
  }
  // Bytes of the programmed transfer not yet moved (0 when none is programmed).
  virtual std::uint32_t SystemDmaResidue(std::uint32_t channel) {
    (void)channel;
    return 0;
  }
  // The driver is done with the transfer (it flushes the adapter): stop
  // moving data. The residue stays readable until the channel is programmed
  // again, as a masked channel's count does.
  virtual void ReleaseSystemDma(std::uint32_t channel) { (void)channel; }
};

// Stores element `index` of a string read's buffer.
void StorePortElement(void* out, std::uint32_t index, AccessWidth width, std::uint32_t value);

// Installs the bus the host routes hardware access to (nullptr: none; ports
// and memory then read all ones and writes are dropped). The bus must outlive
// its installation. Not meant to change while drivers run.
void SetBus(Bus* bus);
Bus* CurrentBus();

// Raised by the bus when a device asserts an interrupt line. Never calls the
// service routines on the caller's thread: the host delivers the interrupt on
// its own interrupt thread, so the bus may raise a line from inside a port
// access of a driver that holds its interrupt's lock. Lines with no connected
// interrupt are ignored.
void RaiseInterrupt(std::uint32_t line);
// Whether a request raised on `line` waits for the interrupt thread or is
// being delivered: its routines have not all returned yet.
bool InterruptPending(std::uint32_t line);

// Host memory behind physical addresses the host handed out.
class PhysicalMemory {
 public:
  virtual ~PhysicalMemory() = default;
  // The host pointer of [address, address + length), or nullptr when the range
  // is not wholly inside one block the host handed out.
  virtual void* Map(PhysicalAddress address, std::size_t length) = 0;
};

// The host's physical memory, for bus-master devices.
PhysicalMemory& HostPhysicalMemory();

}  // namespace kernel
