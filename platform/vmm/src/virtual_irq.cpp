/*
 * Connects a VxD's interrupt routine to a host interrupt line and identifies it by a number. Each
 * line starts masked, so onInterrupt passes nothing on until VpicdPhysicallyUnmask is called.
 * VpicdForceDefaultBehavior ends the connection and frees the entry.
 */
#include "vmm/virtual_irq.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/hardware_description.h"
#include "kernel/interrupt.h"

namespace vmm {
namespace {

struct Virtualised {
  VirtualIrqDescriptor descriptor;
  IrqHandle handle = 0;
  PKINTERRUPT interrupt = nullptr;
  // Atomic because onInterrupt reads it without taking the table's mutex, while the mask calls may
  // change it from other threads.
  std::atomic<bool> unmasked{false};
};

struct Lines {
  std::mutex mutex;
  IrqHandle next = 1;
  // Entries are held by pointer so their address stays the same when they move into the map; that
  // address is the context given to IoConnectInterrupt.
  std::map<IrqHandle, std::unique_ptr<Virtualised>> byHandle;
};

Lines& lines() {
  static Lines* table = new Lines();
  return *table;
}

// A masked line's interrupts do not reach the VxD.
BOOLEAN onInterrupt(KINTERRUPT*, PVOID context) {
  auto* line = static_cast<Virtualised*>(context);
  if (line->unmasked) line->descriptor.hardwareInterrupt(line->handle, line->descriptor.refData);
  return TRUE;
}

// Gives null for an unknown handle, which turns masking or unmasking it into a no-op.
Virtualised* find(IrqHandle irq) {
  Lines& table = lines();
  std::lock_guard guard(table.mutex);
  const auto it = table.byHandle.find(irq);
  return it == table.byHandle.end() ? nullptr : it->second.get();
}

}  // namespace

IrqHandle VpicdVirtualizeIrq(const VirtualIrqDescriptor& descriptor) {
  if (descriptor.hardwareInterrupt == nullptr) return 0;
  auto line = std::make_unique<Virtualised>();
  line->descriptor = descriptor;
  KIRQL level = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(Isa, 0, descriptor.irq, descriptor.irq, &level, &affinity);
  Lines& table = lines();
  std::lock_guard guard(table.mutex);
  // Set before connecting, so the entry is complete when onInterrupt first sees it. The counter
  // advances only after success, so a failed connect uses up no number.
  line->handle = table.next;
  if (!NT_SUCCESS(IoConnectInterrupt(&line->interrupt, onInterrupt, line.get(), nullptr, vector, level, level,
                                     Latched, FALSE, affinity, FALSE))) {
    return 0;
  }
  ++table.next;
  const IrqHandle handle = line->handle;
  table.byHandle.emplace(handle, std::move(line));
  return handle;
}

void VpicdPhysicallyUnmask(IrqHandle irq) {
  if (Virtualised* line = find(irq)) line->unmasked = true;
}

void VpicdPhysicallyMask(IrqHandle irq) {
  if (Virtualised* line = find(irq)) line->unmasked = false;
}

// The host's interrupt objects need no acknowledgement: a line is raised
// anew for each interrupt.
void VpicdPhysEoi(IrqHandle) {}

void VpicdForceDefaultBehavior(IrqHandle irq) {
  std::unique_ptr<Virtualised> line;
  {
    Lines& table = lines();
    std::lock_guard guard(table.mutex);
    const auto it = table.byHandle.find(irq);
    if (it == table.byHandle.end()) return;
    // Taken out under the lock but disconnected after it is released: disconnecting can wait for a
    // running interrupt routine, and that routine may need the lock to mask or unmask its line.
    line = std::move(it->second);
    table.byHandle.erase(it);
  }
  line->unmasked = false;
  // The entry is freed only when the function returns, after the disconnect, because it is still
  // the interrupt's context until then.
  IoDisconnectInterrupt(line->interrupt);
}

}  // namespace vmm
