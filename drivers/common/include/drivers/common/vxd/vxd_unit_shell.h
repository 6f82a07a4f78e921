// The VxD shell of the portable-unit drivers: one unit on the computer's
// first printer port, brought up when the VxD loads and served to every
// handle until it unloads. The unit's event task runs as an event chain, and
// its status block, link lock and delays are the manager's (OsForm::Vmm).
// The families' VxDs (each built once per instance digit) differ only in the
// data of their VxdUnitFamily.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/common/shell/unit_family.h"
#include "vmm/vxd.h"

namespace drivers::common {

inline constexpr std::uint32_t kVxdUnitInstances = 4;
// The one port a portable-unit VxD drives.
inline constexpr char kVxdUnitPort[] = "LPT1";

struct VxdUnitFamily {
  const UnitFamily& family;  // the engine's entries and the not-supported number
  const char* vxdPrefix;     // "TRMLUX": VxD "TRMLUX<n>", key Vorq\TRMLUX<n>
  // Requests from a VM other than the system VM answer 1011 and run nothing.
  bool systemVmOnly;
  // Requests while the load did not bring the unit online answer errorCode 2,
  // and the load's steps are written to the driver's log.
  bool onlineGate;
  // Loaded as a new device node's device loader, it registers as the node's
  // driver: start succeeds, a test is refused (19) while the unit is online,
  // anything else gets the default answer. Otherwise the message answers 1.
  bool registersDevNode;
  // ADC_START's word 4 names the caller's Win32 event (its ring-0 handle);
  // ADC_STOP has a priority event of the system VM set it, so that a waiting
  // program wakes.
  bool endOfTransferEvent;
};

// "TRMLUX" followed by the digit.
std::string vxdUnitName(const VxdUnitFamily& family, std::uint32_t instance);

// The control procedure of the family's instance `instance` (below
// kVxdUnitInstances).
std::uint32_t vxdUnitControl(const VxdUnitFamily& family, std::uint32_t instance, vmm::ControlMessage message,
                             const vmm::ControlArgs& args);

}  // namespace drivers::common
