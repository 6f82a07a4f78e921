// A portable unit's device context (the device object's extension). The
// part the engine works with is cleared at every open; the identity block
// lives from driver entry to unload.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/common/engine/acq_status.h"
#include "drivers/common/log/debug_log.h"
#include "drivers/common/engine/event_task.h"
#include "drivers/common/engine/global_delay.h"
#include "drivers/common/link/link_context.h"
#include "drivers/common/shell/unit_family.h"
#include "kernel/device.h"
#include "kernel/file_lock.h"

namespace drivers::common {

// One per loaded driver, shared by its units.
struct UnitDriverState {
  explicit UnitDriverState(const UnitFamily& f) : family(f) {}
  const UnitFamily& family;
  DebugLog log;
};

// What the system parallel-port driver told about the unit's port.
struct ParallelPortInfo {
  std::uint64_t originalController = 0;  // the registers' bus address
  std::uint32_t controller = 0;          // register base, a port address
  std::uint32_t span = 0;                // registers decoded at the base
  BOOLEAN (*tryAllocatePort)(PVOID context) = nullptr;
  VOID (*freePort)(PVOID context) = nullptr;
  ULONG (*queryNumWaiters)(PVOID context) = nullptr;
  PVOID context = nullptr;
};

struct UnitIdentity {
  UnitDriverState* driver = nullptr;
  std::uint32_t unitNumber = 0;
  std::string keyPath;   // "vorq\TRMLUX0", relative to the services key
  bool network = false;  // the kind of unit is fixed when the driver starts
  std::atomic<bool> open{false};
  // Held while open, so a second process that loaded the driver cannot open
  // the unit beside the first.
  std::unique_ptr<kernel::CrossProcessLock> openLock;
  DEVICE_OBJECT* device = nullptr;
  DEVICE_OBJECT* portDevice = nullptr;  // parallel units
  FILE_OBJECT* portFile = nullptr;      // keeps portDevice from going while the unit exists
  ParallelPortInfo port;
  bool portAllocated = false;
  std::u16string linkName;  // "\DosDevices\TRMLUX0"
  bool linkCreated = false;
};

struct UnitDeviceContext {
  // Cleared at open.
  GlobalDelay globalDelay;
  std::uint32_t Flags = 0;  // the debug mask read at open
  LinkContext link;
  AcqStatusBlock status{};
  EventTask eventTask;
  std::unique_ptr<EnginePart> engine;
  // Kept.
  UnitIdentity identity;

  DebugLog& log() { return identity.driver->log; }
  const UnitFamily& family() const { return identity.driver->family; }
  template <class Part>
  Part& enginePart() {
    return static_cast<Part&>(*engine);
  }
};

// The host's device extensions are 16-byte aligned.
static_assert(alignof(UnitDeviceContext) <= 16);

// The context of one of the shell's device objects.
inline UnitDeviceContext& unitContextOf(DEVICE_OBJECT* device) {
  return *static_cast<UnitDeviceContext*>(device->DeviceExtension);
}

}  // namespace drivers::common
