// The interrupt controller's virtualisation service: a VxD takes a bus
// interrupt line and its hardware-interrupt routine is called on the host's
// interrupt thread whenever the simulated hardware raises the line.
//
// The line behaves as a PC interrupt controller's input does: it starts
// masked; a request that comes while it is masked, or while the previous
// one is still in service (no end-of-interrupt yet), is latched and
// delivered once the line is unmasked and the previous request ended.
#pragma once

#include <cstdint>

#include "vmm/virtual_machines.h"

namespace vmm {

struct VpicdIrq;
using IrqHandle = VpicdIrq*;  // nullptr: not virtualised

// Called on the interrupt thread with the VM the interrupt arrived in; true
// when the VxD handled the interrupt. It ends the request with
// VpicdPhysEoi; an unhandled request ends when the routine returns.
using HwIntProc = bool (*)(IrqHandle irq, VmHandle vm, void* refData);

struct IrqDescriptor {
  std::uint32_t irqNumber = 0;  // the bus's interrupt line
  HwIntProc hwIntProc = nullptr;
  void* refData = nullptr;
  // How long the VM may take to return from a reflected interrupt; the host
  // reflects none, so it is recorded only.
  std::uint32_t iretTimeOutMs = 0;
};

// nullptr when the descriptor has no routine or the line is taken.
IrqHandle VpicdVirtualizeIrq(const IrqDescriptor& descriptor);
// Virtualises the line for `routine` and unmasks it, as a VxD takes its
// device's line; nullptr as VpicdVirtualizeIrq.
IrqHandle VpicdTakeIrq(std::uint32_t irqNumber, HwIntProc routine, void* refData, std::uint32_t iretTimeOutMs);
// Ends the request in service; a latched one is delivered next.
void VpicdPhysEoi(IrqHandle irq);
// Whether a request of the line is still on its way to the routine or in
// service: raised and not yet delivered, latched, or not yet ended.
bool VpicdRequestOutstanding(IrqHandle irq);
void VpicdPhysicallyMask(IrqHandle irq);
void VpicdPhysicallyUnmask(IrqHandle irq);
// Gives the line back. Waits out a routine that is running, so it is never
// called from the routine itself.
void VpicdForceDefaultBehavior(IrqHandle irq);

}  // namespace vmm
