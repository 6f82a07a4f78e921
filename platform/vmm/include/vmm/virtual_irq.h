// The programmable interrupt controller's virtualisation of a hardware
// interrupt, as a VxD that serves its own device's interrupt uses it: the
// VxD's hardware-interrupt routine is called for every interrupt of the line
// while the line is physically unmasked; giving the line back restores its
// default behaviour. Over the host's interrupt objects: the routine runs on
// the host's interrupt thread.
#pragma once

#include <cstdint>

namespace vmm {

using IrqHandle = std::uint32_t;  // 0: none
// Called for each interrupt of the line; `refData` as given.
using HardwareInterruptProc = void (*)(IrqHandle irq, void* refData);

struct VirtualIrqDescriptor {
  std::uint32_t irq = 0;
  HardwareInterruptProc hardwareInterrupt = nullptr;
  void* refData = nullptr;
  std::uint32_t iretTimeOutMs = 500;
};

// 0 when the line cannot be virtualised (no routine, or another owner holds
// the line). The line starts masked.
IrqHandle VpicdVirtualizeIrq(const VirtualIrqDescriptor& descriptor);
void VpicdPhysicallyUnmask(IrqHandle irq);
void VpicdPhysicallyMask(IrqHandle irq);
// The end of an interrupt at the controller.
void VpicdPhysEoi(IrqHandle irq);
// Gives the line back; when this returns the routine is no longer running
// and will not be called again.
void VpicdForceDefaultBehavior(IrqHandle irq);

}  // namespace vmm
