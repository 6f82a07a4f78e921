// The unit's or the board's interrupt in the VxD builds, taken through the
// interrupt controller's virtualisation service: the routine gathers the
// unit's interrupt status and schedules an acquisition step for each
// service request, or counts the requests while the interrupt test runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/parallel_isa/unit_core.h"
#include "vmm/vpicd.h"

namespace drivers::parallel_isa {

class VxdInterrupt {
 public:
  explicit VxdInterrupt(UnitCore& core) : core_(core) {}
  ~VxdInterrupt() { giveBack(); }
  VxdInterrupt(const VxdInterrupt&) = delete;
  VxdInterrupt& operator=(const VxdInterrupt&) = delete;

  // The unit's sources switched off and a pending request cleared, then the
  // line `level` virtualised and unmasked; false when the line cannot be
  // taken.
  bool take(std::uint32_t level);
  // Masks the line and gives it back; waits out a routine that is running.
  void giveBack();
  bool inUse() const { return irq_ != nullptr; }

  // `runs` runs of the interrupt test; answers how many failed. A run makes
  // three half-full test acquisitions with the unit's interrupt off, on and
  // off again, and passes when only the second raised an interrupt.
  std::uint32_t test(std::uint32_t runs);

 private:
  static bool onInterrupt(vmm::IrqHandle irq, vmm::VmHandle vm, void* refData);
  // The interrupts one half-full test acquisition raised with the unit's
  // interrupt on or off.
  std::uint32_t countDuring(bool enabled);
  // Waits, within a bound, until no request of the line is on its way to
  // the routine or in service.
  void waitForQuietLine();

  UnitCore& core_;
  vmm::IrqHandle irq_ = nullptr;
  std::atomic<std::uint8_t> status_{0};  // unit status bits the routine gathered
  std::atomic<bool> counting_{false};
  std::atomic<std::uint32_t> counted_{0};
};

}  // namespace drivers::parallel_isa
