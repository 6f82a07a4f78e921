// The Plug and Play manager: the announced devices, their physical device
// objects (made by a bus driver of the host's own), the start and remove
// requests to the driver stacks on them, device interfaces and the
// enumeration keys.
#include "kernel/pnp.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "driver_scope.h"
#include "io_internal.h"
#include "kernel/dispatcher.h"
#include "kernel/hardware_description.h"
#include "kernel/irp.h"
#include "kernel/resources.h"
#include "pnp_internal.h"
#include "process_lifetime.h"
#include "registry/win32_registry.h"

namespace kernel {
namespace {

struct Enumerated {
  PlugAndPlayDevice device;
  unsigned instance = 1;
  DEVICE_OBJECT* physical = nullptr;  // while its driver has it
  bool started = false;
};

struct InterfaceLink {
  Enumerated* owner = nullptr;
  std::u16string link;    // "\??\NAME"
  bool enabled = false;
};

NTSTATUS BusDispatch(DEVICE_OBJECT*, IRP* irp);

struct Manager {
  Manager() {
    bus.Type = 4;
    bus.Size = sizeof(DRIVER_OBJECT);
    bus.DriverName.Buffer = busName.data();
    bus.DriverName.Length = static_cast<USHORT>(busName.size() * sizeof(char16_t));
    bus.DriverName.MaximumLength = bus.DriverName.Length;
    for (PDRIVER_DISPATCH& dispatch : bus.MajorFunction) dispatch = BusDispatch;
  }
  // Recursive: a driver's AddDevice and start routine register and enable
  // interfaces while the manager calls it.
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Enumerated>> devices;
  std::map<std::u16string, InterfaceLink> interfaces;  // by folded link key
  std::u16string busName = u"\\Driver\\PnpManager";
  DRIVER_OBJECT bus{};
  unsigned nextPhysical = 0;
};

Manager& State() { return detail::ProcessLifetime<Manager>(); }

// The bus's own part of a request: start, stop and remove succeed; nothing
// else is served by a bare physical device.
NTSTATUS BusDispatch(DEVICE_OBJECT*, IRP* irp) {
  const bool pnp = IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_PNP;
  const NTSTATUS status = pnp ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

std::string GuidText(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// ---- the enumeration keys ----

void WriteValue(HKEY key, const char* name, DWORD type, const void* data, std::size_t size) {
  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

void WriteEnumerationKey(const Enumerated& e) {
  HKEY key = nullptr;
  const std::string path = EnumerationKeyPath(e.device.enumerator, e.device.deviceId, e.instance);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  std::string multi = e.device.hardwareId;
  multi.append(2, '\0');
  WriteValue(key, "HardwareID", REG_MULTI_SZ, multi.data(), multi.size());
  WriteValue(key, "Service", REG_SZ, e.device.service.c_str(), e.device.service.size() + 1);
  const DWORD ui = e.device.uiNumber;
  WriteValue(key, "UINumber", REG_DWORD, &ui, sizeof ui);
  RegCloseKey(key);
}

void WriteAllocConfig(const Enumerated& e) {
  const std::string control =
      EnumerationKeyPath(e.device.enumerator, e.device.deviceId, e.instance) + "\\Control";
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  const std::vector<BYTE> list = RegistryResourceList(e.device.resources);
  WriteValue(key, "AllocConfig", REG_BINARY, list.data(), list.size());
  RegCloseKey(key);
}

// ---- requests to a device stack ----

NTSTATUS SignalDone(DEVICE_OBJECT*, IRP*, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), 0, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS SendPnp(DEVICE_OBJECT* physical, UCHAR minor, CM_RESOURCE_LIST* raw = nullptr,
                 CM_RESOURCE_LIST* translated = nullptr) {
  DEVICE_OBJECT* top = physical;
  while (top->AttachedDevice) top = top->AttachedDevice;
  IRP* irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = minor;
  next->Parameters.StartDevice.AllocatedResources = raw;
  next->Parameters.StartDevice.AllocatedResourcesTranslated = translated;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(top, irp) == STATUS_PENDING) {
    // A stack that never completes its Plug and Play request is a driver
    // fault; the host gives up on it rather than hang the caller.
    LARGE_INTEGER bound;
    bound.QuadPart = -static_cast<LONGLONG>(detail::PendingRequestTimeout().count()) * 10'000;
    if (KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &bound) != STATUS_SUCCESS) return STATUS_IO_TIMEOUT;
  }
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

// One full descriptor with the device's resources, as the bus gave them or
// translated for the driver (an interrupt's vector and level).
std::vector<std::byte> ResourceList(const PlugAndPlayDevice& device, bool translated) {
  const auto count = static_cast<ULONG>(device.resources.size());
  std::vector<std::byte> storage(ResourceListSize(count));
  auto* list = reinterpret_cast<CM_RESOURCE_LIST*>(storage.data());
  list->Count = 1;
  CM_FULL_RESOURCE_DESCRIPTOR& full = list->List[0];
  full.InterfaceType = PCMCIABus;
  full.BusNumber = 0;
  full.PartialResourceList.Version = 1;
  full.PartialResourceList.Revision = 1;
  full.PartialResourceList.Count = count;
  for (ULONG i = 0; i < count; ++i) {
    const PlugAndPlayResource& resource = device.resources[i];
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = full.PartialResourceList.PartialDescriptors[i];
    if (resource.kind == PlugAndPlayResource::Kind::Port) {
      d.Type = CmResourceTypePort;
      d.ShareDisposition = CmResourceShareDeviceExclusive;
      d.Flags = CM_RESOURCE_PORT_IO;
      d.u.Port.Start.QuadPart = resource.start;
      d.u.Port.Length = resource.length;
      continue;
    }
    d.Type = CmResourceTypeInterrupt;
    d.ShareDisposition = CmResourceShareDeviceExclusive;
    d.Flags = CM_RESOURCE_INTERRUPT_LATCHED;
    d.u.Interrupt.Level = resource.start;
    d.u.Interrupt.Vector = resource.start;
    d.u.Interrupt.Affinity = 1;
    if (translated) {
      KIRQL irql = 0;
      KAFFINITY affinity = 0;
      d.u.Interrupt.Vector = HalGetInterruptVector(PCMCIABus, 0, resource.start, resource.start, &irql, &affinity);
      d.u.Interrupt.Level = irql;
      d.u.Interrupt.Affinity = affinity;
    }
  }
  return storage;
}

void DisableInterfacesOf(Manager& m, Enumerated& e) {
  for (auto it = m.interfaces.begin(); it != m.interfaces.end();) {
    if (it->second.owner != &e) {
      ++it;
      continue;
    }
    if (it->second.enabled) {
      CountedString link(it->second.link);
      IoDeleteSymbolicLink(&link.string);
    }
    it = m.interfaces.erase(it);
  }
}

// The manager's lock is held.
void Offer(Manager& m, Enumerated& e, DRIVER_OBJECT* driver) {
  if (e.physical || !driver->DriverExtension || !driver->DriverExtension->AddDevice) return;
  const std::u16string name = u"\\Device\\PnpDevice" + Wide(std::to_string(m.nextPhysical++));
  CountedString deviceName(name);
  DEVICE_OBJECT* physical = nullptr;
  if (!NT_SUCCESS(IoCreateDevice(&m.bus, 0, &deviceName.string, FILE_DEVICE_UNKNOWN, 0, FALSE, &physical))) return;
  physical->Flags &= ~DO_DEVICE_INITIALIZING;
  e.physical = physical;
  NTSTATUS status;
  {
    detail::DriverScope scope(driver);
    status = driver->DriverExtension->AddDevice(driver, physical);
  }
  if (NT_SUCCESS(status)) {
    std::vector<std::byte> raw = ResourceList(e.device, false);
    std::vector<std::byte> translated = ResourceList(e.device, true);
    status = SendPnp(physical, IRP_MN_START_DEVICE, reinterpret_cast<CM_RESOURCE_LIST*>(raw.data()),
                     reinterpret_cast<CM_RESOURCE_LIST*>(translated.data()));
    if (NT_SUCCESS(status)) {
      e.started = true;
      WriteAllocConfig(e);
      return;
    }
    SendPnp(physical, IRP_MN_REMOVE_DEVICE);
  }
  DisableInterfacesOf(m, e);
  IoDeleteDevice(physical);
  e.physical = nullptr;
}

// The manager's lock is held.
void Withdraw(Manager& m, Enumerated& e) {
  if (!e.physical) return;
  if (e.started) SendPnp(e.physical, IRP_MN_STOP_DEVICE);
  SendPnp(e.physical, IRP_MN_REMOVE_DEVICE);
  e.started = false;
  DisableInterfacesOf(m, e);
  IoDeleteDevice(e.physical);
  e.physical = nullptr;
}

Enumerated* FindByPhysical(Manager& m, DEVICE_OBJECT* physical) {
  for (auto& e : m.devices) {
    if (e->physical == physical) return e.get();
  }
  return nullptr;
}

}  // namespace

std::string EnumerationKeyPath(const std::string& enumerator, const std::string& deviceId, unsigned instance) {
  return std::string(kEnumerationRoot) + "\\" + enumerator + "\\" + deviceId + "\\" + std::to_string(instance);
}

std::string DeviceInterfaceName(const std::string& enumerator, const std::string& deviceId, unsigned instance,
                                const GUID& interfaceClass) {
  return enumerator + "#" + deviceId + "#" + std::to_string(instance) + "#" + GuidText(interfaceClass);
}

std::vector<BYTE> RegistryResourceList(const std::vector<PlugAndPlayResource>& resources) {
  std::vector<BYTE> bytes;
  const auto put = [&](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  put(1, 4);          // full descriptors
  put(PCMCIABus, 4);  // interface type
  put(0, 4);          // bus number
  put(1, 2);          // version
  put(1, 2);          // revision
  put(resources.size(), 4);
  for (const PlugAndPlayResource& r : resources) {
    const bool port = r.kind == PlugAndPlayResource::Kind::Port;
    put(port ? CmResourceTypePort : CmResourceTypeInterrupt, 1);
    put(CmResourceShareDeviceExclusive, 1);
    put(port ? CM_RESOURCE_PORT_IO : CM_RESOURCE_INTERRUPT_LATCHED, 2);
    if (port) {
      put(r.start, 8);
      put(r.length, 4);
    } else {
      put(r.start, 4);  // level
      put(r.start, 4);  // vector
      put(1, 4);        // affinity
    }
  }
  return bytes;
}

void SetPlugAndPlayDevices(std::vector<PlugAndPlayDevice> devices) {
  // The service table first, as StartDriver takes it before the manager.
  std::lock_guard services(detail::ServiceTableLock());
  Manager& m = State();
  std::lock_guard lock(m.lock);
  for (auto& e : m.devices) Withdraw(m, *e);
  m.devices.clear();
  for (PlugAndPlayDevice& device : devices) {
    auto e = std::make_unique<Enumerated>();
    for (const auto& earlier : m.devices) {
      if (earlier->device.enumerator == device.enumerator && earlier->device.deviceId == device.deviceId) ++e->instance;
    }
    e->device = std::move(device);
    WriteEnumerationKey(*e);
    m.devices.push_back(std::move(e));
  }
  for (auto& e : m.devices) {
    if (DRIVER_OBJECT* driver = detail::RunningDriverObject(e->device.service)) Offer(m, *e, driver);
  }
}

std::vector<PlugAndPlayDevice> PlugAndPlayDevices() {
  Manager& m = State();
  std::lock_guard lock(m.lock);
  std::vector<PlugAndPlayDevice> devices;
  for (const auto& e : m.devices) devices.push_back(e->device);
  return devices;
}

namespace detail {

void OfferPlugAndPlayDevices(const std::string& service, DRIVER_OBJECT* driver) {
  Manager& m = State();
  std::lock_guard lock(m.lock);
  for (auto& e : m.devices) {
    if (FoldCase(Wide(e->device.service)) == FoldCase(Wide(service))) Offer(m, *e, driver);
  }
}

void WithdrawPlugAndPlayDevices(DRIVER_OBJECT* driver) {
  Manager& m = State();
  std::lock_guard lock(m.lock);
  for (auto& e : m.devices) {
    DEVICE_OBJECT* top = e->physical;
    while (top && top->AttachedDevice) top = top->AttachedDevice;
    if (top && top != e->physical && top->DriverObject == driver) Withdraw(m, *e);
  }
}

}  // namespace detail
}  // namespace kernel

NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* physicalDevice, const GUID* interfaceClass,
                                   UNICODE_STRING* referenceString, UNICODE_STRING* symbolicLinkName) {
  using namespace kernel;
  if (!interfaceClass || !symbolicLinkName) return STATUS_INVALID_PARAMETER;
  if (referenceString && referenceString->Length > 0) return STATUS_INVALID_PARAMETER;
  Manager& m = State();
  std::lock_guard lock(m.lock);
  Enumerated* e = FindByPhysical(m, physicalDevice);
  if (!e) return STATUS_INVALID_DEVICE_REQUEST;
  const std::u16string link =
      u"\\??\\" + Wide(DeviceInterfaceName(e->device.enumerator, e->device.deviceId, e->instance, *interfaceClass));
  m.interfaces.try_emplace(detail::LinkKey(link), InterfaceLink{e, link, false});
  const std::size_t bytes = link.size() * sizeof(char16_t);
  symbolicLinkName->Buffer = new char16_t[link.size() + 1];
  std::memcpy(symbolicLinkName->Buffer, link.c_str(), bytes + sizeof(char16_t));
  symbolicLinkName->Length = static_cast<USHORT>(bytes);
  symbolicLinkName->MaximumLength = static_cast<USHORT>(bytes + sizeof(char16_t));
  return STATUS_SUCCESS;
}

NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* symbolicLinkName, BOOLEAN enable) {
  using namespace kernel;
  if (!symbolicLinkName) return STATUS_INVALID_PARAMETER;
  Manager& m = State();
  std::lock_guard lock(m.lock);
  auto found = m.interfaces.find(detail::LinkKey(View(*symbolicLinkName)));
  if (found == m.interfaces.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  InterfaceLink& entry = found->second;
  if ((enable != FALSE) == entry.enabled) return STATUS_SUCCESS;
  CountedString link(entry.link);
  NTSTATUS status;
  if (enable) {
    CountedString target(entry.owner->physical->Host->name);
    status = IoCreateSymbolicLink(&link.string, &target.string);
  } else {
    status = IoDeleteSymbolicLink(&link.string);
  }
  if (NT_SUCCESS(status)) entry.enabled = enable != FALSE;
  return status;
}

