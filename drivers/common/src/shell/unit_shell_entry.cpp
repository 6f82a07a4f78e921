// Driver entry: one device per configured unit, and unload.
#include <new>

#include "drivers/common/log/log_categories.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/shell/unit_shell.h"
#include "kernel/object.h"
#include "kernel/unicode_string.h"
#include "drivers/common/shell/port_requests.h"
#include "unit_shell_internal.h"

namespace drivers::common {
namespace {

// A port whose registers span 2 or fewer cannot carry a unit's protocol.
constexpr std::uint32_t kMinimumPortSpan = 3;

void destroyUnit(DEVICE_OBJECT* device) {
  UnitDeviceContext& unit = unitContextOf(device);
  detail::closeUnit(unit);
  if (unit.identity.portFile != nullptr) ObDereferenceObject(unit.identity.portFile);
  if (unit.identity.linkCreated) {
    kernel::CountedString link(unit.identity.linkName);
    IoDeleteSymbolicLink(&link.string);
  }
  unit.~UnitDeviceContext();
  IoDeleteDevice(device);
}

// Gets the port's device object, keeps its answer to the information
// request and sizes the unit's stack for passing requests down to it. The
// port's file object is kept until the unit goes, so the port driver cannot
// unload under the unit.
NTSTATUS attachPort(UnitDeviceContext& unit, std::uint32_t portNumber) {
  kernel::CountedString portName(parallelPortDeviceName(portNumber));
  FILE_OBJECT* file = nullptr;
  DEVICE_OBJECT* port = nullptr;
  NTSTATUS status = IoGetDeviceObjectPointer(&portName.string, FILE_READ_ATTRIBUTES, &file, &port);
  if (!NT_SUCCESS(status)) return status;
  unit.identity.portFile = file;
  unit.identity.portDevice = port;
  unit.identity.device->StackSize = static_cast<CCHAR>(port->StackSize + 1);
  status = detail::queryPortInformation(port, unit.identity.port);
  if (!NT_SUCCESS(status)) return status;
  if (unit.identity.port.span < kMinimumPortSpan) return STATUS_INSUFFICIENT_RESOURCES;
  return detail::queryMorePortInformation(port);
}

// Creates the unit's device; parallel units also reach their port. The
// unit counts only when its link exists.
NTSTATUS createUnit(DRIVER_OBJECT* driver, UnitDriverState& state, std::uint32_t number, bool network) {
  const UnitFamily& family = state.family;
  const std::string keyPath = unitKeyPath(family, number);
  bool present = false;
  const std::uint32_t portNumber = readRegistryDword(keyPath, "BasePortAddress", &present);
  if (!present) return STATUS_UNSUCCESSFUL;

  kernel::CountedString deviceName(unitDeviceName(family, number));
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(UnitDeviceContext), &deviceName.string, FILE_DEVICE_PARALLEL_PORT, 0,
                                   FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* unit = new (device->DeviceExtension) UnitDeviceContext;
  unit->identity.driver = &state;
  unit->identity.unitNumber = number;
  unit->identity.keyPath = keyPath;
  unit->identity.network = network;
  unit->identity.device = device;
  unit->identity.openLock =
      std::make_unique<kernel::CrossProcessLock>(std::string("unit-") + family.shortName + std::to_string(number));
  device->Flags |= DO_BUFFERED_IO;

  if (!network) {
    status = attachPort(*unit, portNumber);
    if (!NT_SUCCESS(status)) {
      state.log.print(logcat::kUnitBringUp | logcat::kError,
                      "UnitShellDriverEntry: ERROR...unit %u: parallel port %u not usable (0x%08X)",
                      static_cast<unsigned>(number), static_cast<unsigned>(portNumber), static_cast<unsigned>(status));
      destroyUnit(device);
      return status;
    }
  }

  // A protected link: in this host only the process that loaded the driver
  // sees its devices, so no other user can reach the unit anyway.
  kernel::CountedString link(unitLinkName(family, number));
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  if (NT_SUCCESS(status)) {
    unit->identity.linkCreated = true;
    unit->identity.linkName = link.text;
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return status;
}

void destroyAllUnits(DRIVER_OBJECT* driver) {
  UnitDriverState* state = nullptr;
  while (DEVICE_OBJECT* device = driver->DeviceObject) {
    UnitDeviceContext& unit = unitContextOf(device);
    state = unit.identity.driver;
    destroyUnit(device);
  }
  delete state;
}

}  // namespace

NTSTATUS UnitShellDriverEntry(DRIVER_OBJECT* driver, const UnitFamily& family) {
  auto* state = new UnitDriverState(family);
  std::uint32_t created = 0;
  for (std::uint32_t number = 0; number < kMaxUnits; ++number) {
    const std::uint32_t kind = readRegistryDword(unitKeyPath(family, number), "Protocol");
    if (!protocol::isParallel(kind) && kind != protocol::kNetwork) continue;
    if (NT_SUCCESS(createUnit(driver, *state, number, kind == protocol::kNetwork))) ++created;
  }
  if (created == 0) {
    // Devices whose link failed would otherwise outlive the failed entry.
    if (driver->DeviceObject != nullptr) {
      destroyAllUnits(driver);
    } else {
      delete state;
    }
    return STATUS_NO_SUCH_DEVICE;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = &detail::onCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = &detail::onCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = &detail::onClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = &detail::onDeviceControl;
  driver->DriverUnload = &detail::onUnload;
  return STATUS_SUCCESS;
}

namespace detail {

void onUnload(DRIVER_OBJECT* driver) { destroyAllUnits(driver); }

}  // namespace detail
}  // namespace drivers::common
