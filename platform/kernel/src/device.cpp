#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "io_internal.h"
#include "kernel/object.h"
#include "kernel/pnp.h"
#include "kernel/unicode_string.h"
#include "physical_memory.h"
#include "resources_internal.h"
#include "process_lifetime.h"

namespace kernel::detail {
namespace {

constexpr std::size_t kExtensionAlignment = 16;
constexpr PhysicalAddress kAnyAddress = 0xFFFFFFFF;

// Device names and links, both by folded name.
struct NameTables {
  std::mutex lock;
  std::map<std::u16string, DEVICE_OBJECT*> devices;
  std::map<std::u16string, std::u16string> links;  // link key -> folded device name
};

NameTables& Names() {
  return ::kernel::detail::ProcessLifetime<NameTables>();
}

std::size_t ExtensionOffset() {
  return (sizeof(DEVICE_OBJECT) + kExtensionAlignment - 1) & ~(kExtensionAlignment - 1);
}

void FreeDevice(DEVICE_OBJECT* device) {
  if (device->DeviceExtension) ReleasePhysicalOf(device->DeviceExtension);
  delete device->Host;
  device->~DEVICE_OBJECT();
  ::operator delete(static_cast<void*>(device), std::align_val_t{kExtensionAlignment});
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::u16string LinkKey(std::u16string_view linkName) {
  const std::u16string folded = FoldCase(linkName);
  for (std::u16string_view prefix : {u"\\dosdevices\\", u"\\global??\\", u"\\??\\"}) {
    if (StartsWith(folded, prefix)) return u"\\??\\" + folded.substr(prefix.size());
  }
  return {};
}

void ReferenceDevice(DEVICE_OBJECT* device) { device->Host->references.fetch_add(1, std::memory_order_relaxed); }

void DereferenceDevice(DEVICE_OBJECT* device) {
  if (device->Host->references.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeDevice(device);
}

DEVICE_OBJECT* ReferenceDeviceByName(std::u16string_view deviceName) {
  NameTables& names = Names();
  std::lock_guard lock(names.lock);
  auto found = names.devices.find(FoldCase(deviceName));
  if (found == names.devices.end()) return nullptr;
  ReferenceDevice(found->second);
  return found->second;
}

DEVICE_OBJECT* ReferenceDeviceByLink(std::u16string_view linkName) {
  const std::u16string key = LinkKey(linkName);
  if (key.empty()) return nullptr;
  NameTables& names = Names();
  std::lock_guard lock(names.lock);
  auto link = names.links.find(key);
  if (link == names.links.end()) return nullptr;
  auto found = names.devices.find(link->second);
  if (found == names.devices.end()) return nullptr;
  // An open of a device in a stack reaches the stack's top.
  DEVICE_OBJECT* device = found->second;
  while (device->AttachedDevice) device = device->AttachedDevice;
  ReferenceDevice(device);
  return device;
}

bool DriverHasOpenDevices(DRIVER_OBJECT* driver) {
  for (DEVICE_OBJECT* device = driver->DeviceObject; device; device = device->NextDevice) {
    if (device->Host->openFiles.load() > 0) return true;
  }
  return false;
}

void DeleteRemainingDevices(DRIVER_OBJECT* driver) {
  while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
}

}  // namespace kernel::detail

DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
  if (!source || !target) return nullptr;
  std::lock_guard lock(kernel::detail::Names().lock);
  DEVICE_OBJECT* top = target;
  while (top->AttachedDevice) top = top->AttachedDevice;
  if (top->Host->deleted.load()) return nullptr;
  top->AttachedDevice = source;
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  return top;
}

void IoDetachDevice(DEVICE_OBJECT* target) {
  if (!target) return;
  std::lock_guard lock(kernel::detail::Names().lock);
  target->AttachedDevice = nullptr;
}

using namespace kernel::detail;

NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING* deviceName,
                        DEVICE_TYPE deviceType, ULONG characteristics, BOOLEAN exclusive,
                        DEVICE_OBJECT** deviceObject) {
  if (!driver || !deviceObject) return STATUS_INVALID_PARAMETER;
  *deviceObject = nullptr;
  const std::u16string name(deviceName ? kernel::View(*deviceName) : std::u16string_view{});
  if (!name.empty() && name.front() != u'\\') return STATUS_OBJECT_NAME_INVALID;

  const std::size_t bytes = ExtensionOffset() + extensionSize;
  void* block = ::operator new(bytes, std::align_val_t{kExtensionAlignment}, std::nothrow);
  if (!block) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(block, 0, bytes);
  auto* device = new (block) DEVICE_OBJECT{};
  device->Host = new (std::nothrow) HostDevice;
  if (!device->Host) {
    ::operator delete(block, std::align_val_t{kExtensionAlignment});
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  device->Type = 3;
  device->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT));
  device->DriverObject = driver;
  device->DeviceType = deviceType;
  device->Characteristics = characteristics;
  device->StackSize = 1;
  device->Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
  if (extensionSize > 0) {
    device->DeviceExtension = static_cast<char*>(block) + ExtensionOffset();
    if (AssignPhysical(device->DeviceExtension, extensionSize, kAnyAddress, true) == 0) {
      device->DeviceExtension = nullptr;
      FreeDevice(device);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  device->Host->name = name;
  device->Host->folded = kernel::FoldCase(name);
  device->Host->exclusive = exclusive != FALSE;

  NameTables& names = Names();
  std::lock_guard lock(names.lock);
  if (!name.empty()) {
    if (!names.devices.emplace(device->Host->folded, device).second) {
      FreeDevice(device);
      return STATUS_OBJECT_NAME_COLLISION;
    }
  }
  device->NextDevice = driver->DeviceObject;
  driver->DeviceObject = device;
  *deviceObject = device;
  return STATUS_SUCCESS;
}

void IoDeleteDevice(DEVICE_OBJECT* device) {
  if (!device || device->Host->deleted.exchange(true)) return;
  ReleaseClaimsOf(device);
  {
    NameTables& names = Names();
    std::lock_guard lock(names.lock);
    if (!device->Host->folded.empty()) names.devices.erase(device->Host->folded);
    DEVICE_OBJECT** link = &device->DriverObject->DeviceObject;
    while (*link && *link != device) link = &(*link)->NextDevice;
    if (*link) *link = device->NextDevice;
    device->NextDevice = nullptr;
  }
  DereferenceDevice(device);
}

namespace {

NTSTATUS CreateLink(UNICODE_STRING* linkName, UNICODE_STRING* deviceName) {
  if (!linkName || !deviceName) return STATUS_INVALID_PARAMETER;
  const std::u16string key = LinkKey(kernel::View(*linkName));
  if (key.empty() || key.size() <= 4) return STATUS_OBJECT_NAME_INVALID;
  NameTables& names = Names();
  std::lock_guard lock(names.lock);
  if (!names.links.emplace(key, kernel::FoldCase(kernel::View(*deviceName))).second) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS IoCreateSymbolicLink(UNICODE_STRING* linkName, UNICODE_STRING* deviceName) {
  return CreateLink(linkName, deviceName);
}

NTSTATUS IoCreateUnprotectedSymbolicLink(UNICODE_STRING* linkName, UNICODE_STRING* deviceName) {
  return CreateLink(linkName, deviceName);
}

NTSTATUS IoDeleteSymbolicLink(UNICODE_STRING* linkName) {
  if (!linkName) return STATUS_INVALID_PARAMETER;
  const std::u16string key = LinkKey(kernel::View(*linkName));
  NameTables& names = Names();
  std::lock_guard lock(names.lock);
  return names.links.erase(key) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS IoGetDeviceObjectPointer(UNICODE_STRING* deviceName, ACCESS_MASK access, FILE_OBJECT** fileObject,
                                  DEVICE_OBJECT** deviceObject) {
  if (!deviceName || !fileObject || !deviceObject) return STATUS_INVALID_PARAMETER;
  DEVICE_OBJECT* device = ReferenceDeviceByName(kernel::View(*deviceName));
  if (!device) return STATUS_OBJECT_NAME_NOT_FOUND;
  FILE_OBJECT* file = nullptr;
  const NTSTATUS status = OpenDevice(device, access, 0, &file);
  DereferenceDevice(device);
  if (!NT_SUCCESS(status)) return status;
  *fileObject = file;
  *deviceObject = device;
  return STATUS_SUCCESS;
}

namespace {

void IoDpcTrampoline(KDPC* dpc, PVOID context, PVOID argument1, PVOID argument2) {
  auto* device = static_cast<DEVICE_OBJECT*>(context);
  if (PIO_DPC_ROUTINE routine = device->Host->dpcRoutine) routine(dpc, device, static_cast<IRP*>(argument1), argument2);
}

}  // namespace

void IoInitializeDpcRequest(DEVICE_OBJECT* device, PIO_DPC_ROUTINE routine) {
  device->Host->dpcRoutine = routine;
  KeInitializeDpc(&device->Dpc, IoDpcTrampoline, device);
}

void IoRequestDpc(DEVICE_OBJECT* device, IRP* irp, PVOID context) { KeInsertQueueDpc(&device->Dpc, irp, context); }

CONFIGURATION_INFORMATION* IoGetConfigurationInformation() {
  static CONFIGURATION_INFORMATION information{};
  return &information;
}
