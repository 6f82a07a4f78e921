// PELMR and KELTHN open, close and commands: the port borrowed from the
// system parallel-port driver, the link proven, the interrupt connected,
// the core started.
#include <cstring>

#include "driver_contract/command_record.h"
#include "drivers/common/shell/port_requests.h"
#include "drivers/common/requests/served_request.h"
#include "drivers/parallel_isa/dispatch.h"
#include "drivers/parallel_isa/drivers.h"
#include "kernel/irp.h"
#include "kernel/parallel_port.h"
#include "kernel/port_io.h"
#include "unit_device.h"

namespace drivers::parallel_isa {
namespace {

// The top bit is set in both codes, so NT_SUCCESS counts them as failures.
constexpr NTSTATUS kOpenFailed = static_cast<NTSTATUS>(0x80000010);
constexpr NTSTATUS kAllocationTimedOut = static_cast<NTSTATUS>(0x80000011);
constexpr std::uint32_t kAllocateTimeoutMs = 1000;
constexpr std::uint8_t kPortInterruptEnable = 0x10;

constexpr char kDirectoryText[] = "Invalid IRP parameters.";
constexpr char kCallFailedText[] = "Parallel port request IOCallDriver failed.\r\n\r\nInsufficient resources.";
constexpr char kTimedOutText[] = "Parallel port request timed out.\r\n\r\nInsufficient resources.";
constexpr char kRefusedText[] = "Parallel port request failed.\r\n\r\nInsufficient resources.";
constexpr char kProtocolText[] = "Communication protocol test failed.\r\n\r\nPlease try different protocol.";
constexpr char kTestCommText[] =
    "TestComm function call failed. Unable to establish communication with the device.";

PUCHAR portAddress(std::uint32_t port) { return reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(port)); }

// The port's interrupt is enabled in its control register.
void DeferredPortCheck(PVOID context) {
  // Called directly by openUnit and also handed to the port driver together with the interrupt
  // routine.
  auto* unit = static_cast<UnitDevice*>(context);
  const std::uint32_t control = unit->port.controller + 2;
  // The old value is read first so that the other control bits survive: 0x0C becomes 0x1C.
  WRITE_PORT_UCHAR(portAddress(control), READ_PORT_UCHAR(portAddress(control)) | kPortInterruptEnable);
}

// The unit's interrupt: queue the deferred call once while armed.
BOOLEAN theIsr(KINTERRUPT*, PVOID context) {
  auto* unit = static_cast<UnitDevice*>(context);
  (void)READ_PORT_UCHAR(portAddress(unit->port.controller + 1));
  // The pointer is read without a lock. It stays valid because the core is stored before the
  // interrupt is connected and reset only after releasePort has disconnected it.
  UnitCore* core = unit->core.get();
  if (core == nullptr || !core->armed()) return TRUE;
  bool wasBusy = false;
  // Only the interrupt that turns busy from false to true queues the call; those arriving while it
  // is still true add nothing.
  if (core->busy().compare_exchange_strong(wasBusy, true)) KeInsertQueueDpc(&unit->dpc, nullptr, nullptr);
  return TRUE;
}

// A connect or disconnect of the interrupt, waited for.
NTSTATUS interruptRequest(UnitDevice& unit, ULONG code) {
  // The request's data, event and status block all live on this stack, so the function must not
  // return while the request is pending.
  ParallelInterruptServiceRoutine service{theIsr, &unit, DeferredPortCheck, &unit};
  ParallelInterruptInformation answer{};
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK status{};
  IRP* irp = IoBuildDeviceIoControlRequest(code, unit.portDevice, &service, sizeof service, &answer, sizeof answer,
                                           TRUE, &done, &status);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS result = IoCallDriver(unit.portDevice, irp);
  // For a pending request the real outcome is in the status block, which is filled by the time the
  // event is signalled.
  if (result == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    result = status.Status;
  }
  return result;
}

// The flag makes a second call harmless, so the port is given back once per allocation.
void freePort(UnitDevice& unit) {
  if (!unit.portAllocated) return;
  if (unit.port.freePort != nullptr) unit.port.freePort(unit.port.context);
  unit.portAllocated = false;
}

// The link let go, the interrupt disconnected (and no deferred call left
// behind), the port given back.
void releasePort(UnitDevice& unit) {
  // The register lock belongs to the core, so callers reset the core only after this function
  // returns. The link goes first, while the port is still held.
  if (unit.core) {
    const Registers::Guard guard(unit.core->registers().lock());
    vyxProtocol(unit.link, 0);
  }
  if (unit.interruptConnected) {
    interruptRequest(unit, kParallelDisconnectInterrupt);
    unit.interruptConnected = false;
  }
  // A call still queued is removed and one already running is waited for. Without both, it could
  // reach a core that the caller is about to delete.
  KeRemoveQueueDpc(&unit.dpc);
  KeFlushQueuedDpcs();
  freePort(unit);
}

// The failed allocation as the open reports it, its text left.
NTSTATUS allocationFailure(NTSTATUS status) {
  // This case leaves no text, so LastError keeps what was there before.
  if (status == STATUS_INSUFFICIENT_RESOURCES) return STATUS_INSUFFICIENT_RESOURCES;
  // A request cancelled because its time ran out is reported the same way as a timeout.
  if (status == STATUS_IO_TIMEOUT || status == STATUS_CANCELLED) {
    writeLastError(kTimedOutText);
    return kAllocationTimedOut;
  }
  if (status == STATUS_INVALID_DEVICE_REQUEST) {
    writeLastError(kCallFailedText);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  writeLastError(kRefusedText);
  return kOpenFailed;
}

// Takes the port, the link, the interrupt and the core in that order, and gives back whatever it
// has taken when a step fails. The open flag is left to unitOpen.
NTSTATUS openUnit(UnitDevice& unit, const IO_STACK_LOCATION& stack) {
  unit.interruptConnected = false;
  if ((stack.Parameters.Create.Options & FILE_DIRECTORY_FILE) != 0) {
    writeLastError(kDirectoryText);
    return STATUS_NOT_A_DIRECTORY;
  }
  // The port request is cancelled and waited for when the second runs out,
  // so a late answer never lands in storage that has gone.
  const NTSTATUS allocated = common::detail::allocatePort(unit.portDevice, kAllocateTimeoutMs);
  if (!NT_SUCCESS(allocated)) return allocationFailure(allocated);
  unit.portAllocated = true;

  // Drops the state of the last open. The bus refers to this same object, so assigning to it keeps
  // the bus usable.
  unit.link = UnitLink{};
  unit.link.base = unit.port.controller;
  auto core = std::make_unique<UnitCore>(unit.kind.model, unit.deviceType, unit.protocol, writeLastError);
  core->registers().attach(&unit.bus);
  {
    const Registers::Guard guard(core->registers().lock());
    // The protocol gets a second try only if the first returned 0. At this point there is no
    // stored core and no connected interrupt, so freePort alone is enough to undo the open.
    if (vyxProtocol(unit.link, unit.protocol) == 0 && vyxProtocol(unit.link, unit.protocol) == 0) {
      writeLastError(kProtocolText);
      freePort(unit);
      return kOpenFailed;
    }
  }
  // Stored before the interrupt is connected, because theIsr and the deferred call find the core
  // through the unit.
  unit.core = std::move(core);
  // A refused connection does not fail the open. The flag stays false, and releasePort then skips
  // the disconnect.
  if (NT_SUCCESS(interruptRequest(unit, kParallelConnectInterrupt))) {
    DeferredPortCheck(&unit);
    unit.interruptConnected = true;
  }
  UnitCore& started = *unit.core;
  // Zero means success here, the opposite of vyxProtocol.
  if (started.testcomm() != 0) {
    writeLastError(kTestCommText);
    // The port is released before the core is reset: releasePort needs the core's lock, and the
    // interrupt must be off before the core goes.
    releasePort(unit);
    unit.core.reset();
    return kOpenFailed;
  }
  if (!started.initializeAdc()) {
    releasePort(unit);
    unit.core.reset();
    return kOpenFailed;
  }
  if (unit.kind.model == Model::Pelmora) started.initializeDac();
  // An empty text replaces the one left by an earlier failed open.
  writeLastError("");
  return STATUS_SUCCESS;
}

}  // namespace

// The status is returned from the parameter, since the request may be gone once IoCompleteRequest
// has been called.
NTSTATUS completeRequest(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS serveRecord(UnitCore* core, IRP* irp) {
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const auto& parameters = stack->Parameters.DeviceIoControl;
  if (core == nullptr || parameters.InputBufferLength < driver_contract::kRecordBytes ||
      parameters.OutputBufferLength < driver_contract::kRecordBytes || irp->AssociatedIrp.SystemBuffer == nullptr) {
    // A closed unit or a short buffer still completes with success. The caller can tell only from
    // the byte count, 0 instead of kRecordBytes.
    return completeRequest(irp, STATUS_SUCCESS, 0);
  }
  auto* buffer = static_cast<std::byte*>(irp->AssociatedIrp.SystemBuffer);
  CommandRecord record = CommandRecord::fromBytes(std::span<const std::byte>(buffer, driver_contract::kRecordBytes));
  const common::ServedRequest served(irp);
  dispatchCommand(*core, parameters.IoControlCode, record);
  // Checked before the record is written back, so a cancelled request returns no bytes and leaves
  // the buffer without a result.
  if (served.cancelled()) return completeRequest(irp, STATUS_CANCELLED, 0);
  record.toBytes(std::span<std::byte>(buffer, driver_contract::kRecordBytes));
  return completeRequest(irp, STATUS_SUCCESS, driver_contract::kRecordBytes);
}

NTSTATUS unitOpen(DEVICE_OBJECT* device, IRP* irp) {
  UnitDevice& unit = unitDeviceOf(device);
  bool wasOpen = false;
  // The exchange is atomic, so of two opens at the same moment one goes on and the other takes the
  // waiter's path.
  if (!unit.open.compare_exchange_strong(wasOpen, true)) {
    // The holder keeps the port: the allocation runs out as for any other
    // waiter, and the open state stays the holder's.
    const NTSTATUS allocated = common::detail::allocatePort(unit.portDevice, kAllocateTimeoutMs);
    // Should the port be granted after all, it is handed straight back and the open still fails as
    // timed out.
    if (NT_SUCCESS(allocated) && unit.port.freePort != nullptr) unit.port.freePort(unit.port.context);
    return completeRequest(irp, allocationFailure(NT_SUCCESS(allocated) ? STATUS_IO_TIMEOUT : allocated), 0);
  }
  const NTSTATUS status = openUnit(unit, *IoGetCurrentIrpStackLocation(irp));
  // Without this reset, one failed open would block later ones.
  if (!NT_SUCCESS(status)) unit.open = false;
  return completeRequest(irp, status, 0);
}

NTSTATUS unitClose(DEVICE_OBJECT* device, IRP* irp) {
  UnitDevice& unit = unitDeviceOf(device);
  // A close while an open is still under way finds no core and leaves the flag to that open.
  if (unit.open.load() && unit.core) {
    // The thread ends before the link it reads through goes.
    unit.core->uninitializeAdc();
    releasePort(unit);
    unit.core.reset();
    // Cleared last, so that a new open cannot start while the port and core are still being taken
    // down.
    unit.open = false;
  }
  return completeRequest(irp, STATUS_SUCCESS, 0);
}

// Before an open and after a close the core is null, which serveRecord answers with zero bytes.
NTSTATUS unitDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  UnitDevice& unit = unitDeviceOf(device);
  return serveRecord(unit.core.get(), irp);
}

}  // namespace drivers::parallel_isa
