// The device extension of a PELMR or KELTHN unit: the shell's part (port,
// names, interrupt) lives from driver entry to unload; the link and the core
// from open to close.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "drivers/common/shell/unit_context.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_link.h"
#include "kernel/device.h"
#include "kernel/dpc.h"

namespace drivers::parallel_isa {

// PELMR or KELTHN.
struct UnitDriverKind {
  Model model;
  const char* keyBase;     // "vorq\pelmr" + slot
  const char* deviceWord;  // "\Device\Pelmora" + port
  const char* linkWord;    // "\DosDevices\PELMR" + port
};

// The registers over the link; the caller holds the register lock.
class LinkBus final : public RegisterBus {
 public:
  explicit LinkBus(UnitLink& link) : link_(link) {}
  std::uint8_t read(std::uint32_t reg) override;
  void write(std::uint32_t reg, std::uint8_t value) override;
  std::uint16_t readSample() override;
  void readFifo(std::span<std::uint16_t> samples) override;
  void writeWord(std::uint32_t reg, std::uint16_t value) override;
  void command(std::uint8_t byte) override;
  bool online() override;

 private:
  UnitLink& link_;
};

struct UnitDevice {
  explicit UnitDevice(const UnitDriverKind& k) : kind(k) {}
  const UnitDriverKind& kind;
  DEVICE_OBJECT* device = nullptr;
  DEVICE_OBJECT* portDevice = nullptr;
  FILE_OBJECT* portFile = nullptr;
  common::ParallelPortInfo port;
  std::u16string linkName;
  bool linkMade = false;
  std::uint32_t protocol = 0;
  std::uint32_t deviceType = 0;
  // Open to close.
  std::atomic<bool> open{false};
  bool portAllocated = false;
  bool interruptConnected = false;
  UnitLink link;
  LinkBus bus{link};
  std::unique_ptr<UnitCore> core;
  KDPC dpc{};
};

inline UnitDevice& unitDeviceOf(DEVICE_OBJECT* device) { return *static_cast<UnitDevice*>(device->DeviceExtension); }

// Create, close and device control of the units.
NTSTATUS unitOpen(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS unitClose(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS unitDeviceControl(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS completeRequest(IRP* irp, NTSTATUS status, ULONG_PTR information);
// The record of a device-control request run through the core.
NTSTATUS serveRecord(UnitCore* core, IRP* irp);

}  // namespace drivers::parallel_isa
