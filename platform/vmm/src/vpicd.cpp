/*
 * Keeps masked, in-service and latched state for each interrupt line a driver takes over. A
 * request reaches the driver's routine only if the line is unmasked and no earlier request is in
 * service; otherwise it is latched, and the unmask or end-of-interrupt that clears the way raises
 * it again. Handles are pointers to the line's own state and stay valid until
 * VpicdForceDefaultBehavior deletes it.
 */
#include "vmm/vpicd.h"

#include <mutex>

#include "kernel/bus.h"
#include "kernel/hardware_description.h"
#include "kernel/interrupt.h"

struct vmm::VpicdIrq {
  IrqDescriptor descriptor;
  KINTERRUPT* interrupt = nullptr;
  std::mutex lock;
  bool masked = true;
  bool inService = false;
  // A single flag, so several requests held back together are delivered as one.
  bool latched = false;  // a request waits for unmask or end-of-interrupt
};

namespace vmm {
namespace {

// Under irq.lock: a latched request goes to the host's controller again
// once nothing holds it back.
void deliverLatched(VpicdIrq& irq) {
  if (!irq.latched || irq.masked || irq.inService) return;
  irq.latched = false;
  kernel::RaiseInterrupt(irq.descriptor.irqNumber);
}

BOOLEAN onInterrupt(KINTERRUPT*, void* context) {
  auto& irq = *static_cast<VpicdIrq*>(context);
  {
    // The test and the change to inService are one step under the lock. The lock is released
    // before the driver's routine runs, since that routine may call VpicdPhysEoi or a mask
    // function, which take it again.
    std::lock_guard guard(irq.lock);
    if (irq.masked || irq.inService) {
      irq.latched = true;
      return TRUE;
    }
    irq.inService = true;
  }
  const bool handled = irq.descriptor.hwIntProc(&irq, CurrentVmHandle(), irq.descriptor.refData);
  // A routine that returns true must end the interrupt itself with VpicdPhysEoi; until it does,
  // further requests are only latched.
  if (!handled) VpicdPhysEoi(&irq);
  return TRUE;
}

}  // namespace

// The line comes back masked, so its routine is not called before VpicdPhysicallyUnmask.
IrqHandle VpicdVirtualizeIrq(const IrqDescriptor& descriptor) {
  if (descriptor.hwIntProc == nullptr) return nullptr;
  auto* irq = new VpicdIrq();
  irq->descriptor = descriptor;
  KIRQL level = 0;
  KAFFINITY affinity = 0;
  const ULONG vector =
      HalGetInterruptVector(Isa, 0, descriptor.irqNumber, descriptor.irqNumber, &level, &affinity);
  if (!NT_SUCCESS(IoConnectInterrupt(&irq->interrupt, onInterrupt, irq, nullptr, vector, level, level, Latched, FALSE,
                                     affinity, FALSE))) {
    delete irq;
    return nullptr;
  }
  return irq;
}

IrqHandle VpicdTakeIrq(std::uint32_t irqNumber, HwIntProc routine, void* refData, std::uint32_t iretTimeOutMs) {
  IrqDescriptor descriptor;
  descriptor.irqNumber = irqNumber;
  descriptor.hwIntProc = routine;
  descriptor.refData = refData;
  descriptor.iretTimeOutMs = iretTimeOutMs;
  IrqHandle irq = VpicdVirtualizeIrq(descriptor);
  // Unlike VpicdVirtualizeIrq alone, this leaves the line ready to deliver at once.
  if (irq != nullptr) VpicdPhysicallyUnmask(irq);
  return irq;
}

void VpicdPhysEoi(IrqHandle irq) {
  std::lock_guard guard(irq->lock);
  irq->inService = false;
  deliverLatched(*irq);
}

// True while a request is latched or in service here, or is still pending at the host's
// controller.
bool VpicdRequestOutstanding(IrqHandle irq) {
  {
    std::lock_guard guard(irq->lock);
    if (irq->latched || irq->inService) return true;
  }
  return kernel::InterruptPending(irq->descriptor.irqNumber);
}

void VpicdPhysicallyMask(IrqHandle irq) {
  std::lock_guard guard(irq->lock);
  // A request already in service is not affected; those that follow are latched until the unmask.
  irq->masked = true;
}

void VpicdPhysicallyUnmask(IrqHandle irq) {
  std::lock_guard guard(irq->lock);
  irq->masked = false;
  deliverLatched(*irq);
}

void VpicdForceDefaultBehavior(IrqHandle irq) {
  if (irq == nullptr) return;
  // Disconnected before the delete because irq is the context onInterrupt receives.
  IoDisconnectInterrupt(irq->interrupt);
  delete irq;
}

}  // namespace vmm
