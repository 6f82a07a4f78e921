// Create and close: one opener per unit; the unit's transport and engine
// exist only while it is open.
#include "drivers/common/host/registry_value.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/shell/unit_shell.h"
#include "drivers/common/shell/port_requests.h"
#include "kernel/cancelled_requests.h"
#include "unit_shell_internal.h"

namespace drivers::common {
namespace detail {
namespace {

// Everything but the identity block starts afresh.
void clearForOpen(UnitDeviceContext& unit) {
  unit.eventTask.destroy();
  unit.globalDelay = {};
  unit.Flags = 0;
  unit.link = {};
  unit.status = {};
  unit.engine = unit.family().newEnginePart ? unit.family().newEnginePart() : nullptr;
}

void freePort(UnitDeviceContext& unit) {
  if (!unit.identity.portAllocated) return;
  if (unit.identity.port.freePort != nullptr) unit.identity.port.freePort(unit.identity.port.context);
  unit.identity.portAllocated = false;
}

// What the engine leaves behind is released here, so a failed bring-up or
// an engine that forgot its task cannot keep a thread on a closed unit.
void releaseEngine(UnitDeviceContext& unit) {
  unit.eventTask.destroy();
  unit.engine.reset();
}

void markClosed(UnitDeviceContext& unit) {
  unit.identity.openLock->Release();
  unit.identity.open = false;
}

NTSTATUS openTransport(UnitDeviceContext& unit, const IO_STACK_LOCATION& stack) {
  const std::string& key = unit.identity.keyPath;
  unit.link.protocol = protocol::kNone;
  unit.link.configuredProtocol = readRegistryDword(key, "Protocol");
  if (unit.link.configuredProtocol == protocol::kNetwork) {
    unit.link.ipv4Address = readRegistryDword(key, "DMAChannel");
    unit.link.portPairIndex = readRegistryDword(key, "InterruptLevel");
    KeInitializeMutex(&unit.link.transportMutex, 0);
    return STATUS_SUCCESS;
  }
  // A unit created as a network unit has no port to allocate; a driver
  // restart creates it anew with its new kind.
  if (unit.identity.portDevice == nullptr) return STATUS_DEVICE_CONFIGURATION_ERROR;
  const std::uint32_t base = unit.identity.port.controller;
  for (std::size_t i = 0; i < kPortRegisterCount; ++i) unit.link.portRegister[i] = base + kPortRegisterOffsets[i];
  osSpinLockInit(unit.link.spinLock, unit.link.os);
  if ((stack.Parameters.Create.Options & FILE_DIRECTORY_FILE) != 0) return STATUS_NOT_A_DIRECTORY;
  const NTSTATUS status = allocatePort(unit.identity.portDevice, kPortAllocateTimeoutMs);
  if (NT_SUCCESS(status)) unit.identity.portAllocated = true;
  return status;
}

}  // namespace

NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS onCreate(DEVICE_OBJECT* device, IRP* irp) {
  UnitDeviceContext& unit = unitContextOf(device);
  bool wasOpen = false;
  if (!unit.identity.open.compare_exchange_strong(wasOpen, true)) {
    return complete(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  }
  if (!unit.identity.openLock->TryAcquire(std::chrono::milliseconds(0))) {
    unit.identity.open = false;
    return complete(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  }

  clearForOpen(unit);
  unit.Flags = readRegistryDword(unit.identity.keyPath, "Flags");
  NTSTATUS status = openTransport(unit, *IoGetCurrentIrpStackLocation(irp));
  if (!NT_SUCCESS(status)) {
    markClosed(unit);
    return complete(irp, status, 0);
  }
  // The unit's bring-up is the caller's open: on a network link it goes on
  // while the unit answers, and ends once the unit is silent for a time-out.
  const NetCallerBound bound;
  if (unit.family().entryInitDevice == nullptr || !unit.family().entryInitDevice(unit)) {
    releaseEngine(unit);
    freePort(unit);
    markClosed(unit);
    return complete(irp, STATUS_DEVICE_OFF_LINE, 0);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

void closeUnit(UnitDeviceContext& unit) {
  if (!unit.identity.open) return;
  // A close is never given up: the unit gets its teardown whole.
  const kernel::UncancellableRequests teardown;
  // The teardown reaches a network unit that answers, however late (its
  // acquisition and output stop, its own resets run): each exchange waits
  // out the unit's silence, not a budget for all of them. A unit that sends
  // nothing within the close's short bound is dropped, whichever thread has
  // an exchange under way, and the rest of the teardown finds it offline.
  if (unit.link.protocol == protocol::kNetwork && unit.link.netLink != nullptr) unit.link.netLink->closeWithinBound();
  if (unit.family().entryUninitDevice != nullptr) unit.family().entryUninitDevice(unit);
  releaseEngine(unit);
  freePort(unit);
  markClosed(unit);
}

NTSTATUS onCleanup(DEVICE_OBJECT* device, IRP* irp) {
  UnitDeviceContext& unit = unitContextOf(device);
  // The opener's last handle is gone, the close comes once its calls still
  // under way have returned: on a network unit that sends nothing they are
  // freed within the close's short bound (another thread's stop, the step's
  // exchange it waits on), so the close is not held for the link's.
  if (unit.identity.open && unit.link.configuredProtocol == protocol::kNetwork && unit.link.netLink != nullptr)
    unit.link.netLink->closeWithinBound();
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onClose(DEVICE_OBJECT* device, IRP* irp) {
  closeUnit(unitContextOf(device));
  return complete(irp, STATUS_SUCCESS, 0);
}

}  // namespace detail
}  // namespace drivers::common
