// PELMR and KELTHN driver entry: one device per configured slot on top of
// the system parallel-port driver's port device, and unload.
#include <new>
#include <string>

#include "drivers/common/shell/port_requests.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/parallel_isa/drivers.h"
#include "kernel/object.h"
#include "kernel/unicode_string.h"
#include "unit_device.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::uint32_t kSlots = 4;
constexpr DEVICE_TYPE kUnitDeviceType = 0x16;
// Data, status and control at offsets 0 to 2 are the least that the protocols use.
constexpr std::uint32_t kMinimumPortSpan = 3;

const UnitDriverKind kPelmora = {Model::Pelmora, "vorq\\pelmr", "\\Device\\Pelmora", "\\DosDevices\\PELMR"};
const UnitDriverKind kKelthorn = {Model::Kelthorn, "vorq\\kelthn", "\\Device\\Kelthorn", "\\DosDevices\\KELTHN"};

// Word and number are joined directly: "\Device\Pelmora" with 2 names "\Device\Pelmora2".
std::u16string numbered(const char* word, std::uint32_t n) { return kernel::ToUtf16(word + std::to_string(n)); }

// Runs after theIsr has queued it. The core exists only while the unit is open, hence the test.
void unitDeferredCall(KDPC*, PVOID context, PVOID, PVOID) {
  auto* unit = static_cast<UnitDevice*>(context);
  if (unit->core) unit->core->unitDeferredCall();
}

// Serves both unload and a creation that failed halfway, so it undoes only what linkMade and
// portFile show was done.
void destroyDevice(DEVICE_OBJECT* device) {
  UnitDevice& unit = unitDeviceOf(device);
  if (unit.linkMade) {
    kernel::CountedString link(unit.linkName);
    IoDeleteSymbolicLink(&link.string);
  }
  // Gives back the reference that IoGetDeviceObjectPointer took; the port device pointer is not to
  // be used after this.
  if (unit.portFile != nullptr) ObDereferenceObject(unit.portFile);
  // The extension was built with placement new, so its destructor is called by hand, and before
  // IoDeleteDevice frees the memory.
  unit.~UnitDevice();
  IoDeleteDevice(device);
}

// Cleans up nothing on failure: the file object stays in the unit for destroyDevice to release.
NTSTATUS attachPort(UnitDevice& unit, std::uint32_t portIndex) {
  kernel::CountedString portName(numbered("\\Device\\ParallelPort", portIndex));
  NTSTATUS status = IoGetDeviceObjectPointer(&portName.string, FILE_READ_ATTRIBUTES, &unit.portFile, &unit.portDevice);
  if (!NT_SUCCESS(status)) return status;
  // One stack location more than the port device needs, so that a request passed down from this
  // device has room for both.
  unit.device->StackSize = static_cast<CCHAR>(unit.portDevice->StackSize + 1);
  status = common::detail::queryPortInformation(unit.portDevice, unit.port);
  if (!NT_SUCCESS(status)) return status;
  if (unit.port.span < kMinimumPortSpan) return STATUS_INSUFFICIENT_RESOURCES;
  return common::detail::queryMorePortInformation(unit.portDevice);
}

// initializeDriverObject: the device on port `portIndex`, named by the port.
NTSTATUS createUnit(DRIVER_OBJECT* driver, const UnitDriverKind& kind, std::uint32_t portIndex,
                    std::uint32_t protocol, std::uint32_t deviceType) {
  kernel::CountedString deviceName(numbered(kind.deviceWord, portIndex));
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status =
      IoCreateDevice(driver, sizeof(UnitDevice), &deviceName.string, kUnitDeviceType, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  // IoCreateDevice supplies only raw memory of the requested size. The strings, the atomic and the
  // bus reference inside the unit need a real constructor before use.
  auto* unit = new (device->DeviceExtension) UnitDevice(kind);
  unit->device = device;
  unit->protocol = protocol;
  unit->deviceType = deviceType;
  device->Flags |= DO_BUFFERED_IO;
  status = attachPort(*unit, portIndex);
  if (!NT_SUCCESS(status)) {
    // The device name is already taken in the system, so a failure from here on must remove the
    // device or the name would stay occupied.
    destroyDevice(device);
    return status;
  }
  kernel::CountedString link(numbered(kind.linkWord, portIndex));
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  if (!NT_SUCCESS(status)) {
    destroyDevice(device);
    return status;
  }
  // Set only after the link was made; otherwise destroyDevice could delete a link of the same name
  // belonging to something else.
  unit->linkMade = true;
  unit->linkName = link.text;
  KeInitializeDpc(&unit->dpc, unitDeferredCall, unit);
  // Cleared last, once the unit is complete, because the I/O manager refuses opens while the flag
  // is set.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

void onUnload(DRIVER_OBJECT* driver) {
  while (DEVICE_OBJECT* device = driver->DeviceObject) destroyDevice(device);
}

// A slot that fails is passed over, and one working unit is enough for the driver to load.
NTSTATUS unitDriverEntry(DRIVER_OBJECT* driver, const UnitDriverKind& kind) {
  const std::uint32_t ports = IoGetConfigurationInformation()->ParallelCount;
  bool created = false;
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    const std::string key = kind.keyBase + std::to_string(slot);
    // A slot without a key reads as zeros, like a missing value.
    const std::uint32_t portIndex = common::readRegistryDword(key, "BasePortAddress");
    // With two ports in the system, indexes 0 and 1 go on and 2 skips the slot. An unconfigured
    // slot reads index 0, so it tries the first port and fails if that name is taken.
    if (portIndex >= ports) continue;
    const std::uint32_t protocol = common::readRegistryDword(key, "Protocol");
    const std::uint32_t deviceType = common::readRegistryDword(key, "DeviceType");
    // A second slot on the same port finds the name taken and makes nothing.
    if (NT_SUCCESS(createUnit(driver, kind, portIndex, protocol, deviceType))) created = true;
  }
  // Nothing is left to undo here, as each failed createUnit has removed its own device.
  if (!created) return STATUS_NO_SUCH_DEVICE;
  driver->MajorFunction[IRP_MJ_CREATE] = unitOpen;
  driver->MajorFunction[IRP_MJ_CLOSE] = unitClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = unitDeviceControl;
  driver->DriverUnload = onUnload;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS PelmoraDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) { return unitDriverEntry(driver, kPelmora); }
NTSTATUS KelthornDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) { return unitDriverEntry(driver, kKelthorn); }

}  // namespace drivers::parallel_isa
