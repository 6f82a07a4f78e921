// The manager's side of a VxD: its load and unload as a host driver, and its
// handles' requests turned into control messages.
#include "vmm/vxd.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <map>
#include <new>
#include <mutex>
#include <string>

#include "kernel/ioctl.h"
#include "kernel/ntddk.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "kernel/unicode_string.h"
#include "vmm/virtual_machines.h"

namespace vmm {
namespace {

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct VxdTable {
  std::mutex mutex;
  std::map<std::string, ControlProc, NameLess> controls;
};

VxdTable& Table() {
  static VxdTable* table = new VxdTable();
  return *table;
}

ControlProc ControlOf(const std::string& name) {
  VxdTable& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.controls.find(name);
  return it == table.controls.end() ? nullptr : it->second;
}

// What the VxD's one device object keeps.
struct VxdDevice {
  ControlProc control;
  std::u16string link;
};

VxdDevice& DeviceOf(DEVICE_OBJECT* device) { return *static_cast<VxdDevice*>(device->DeviceExtension); }

NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// Each open handle gets a number of its own, kept in its file object.
std::atomic<std::uint32_t> nextDeviceHandle{1};

std::uint32_t SendDioc(ControlProc control, IRP* irp, DiocParams& params) {
  params.vm = CurrentVmHandle();
  const FILE_OBJECT* file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  params.deviceHandle = file != nullptr ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(file->FsContext)) : 0;
  params.process = static_cast<std::uint32_t>(getpid());
  ControlArgs args;
  args.dioc = &params;
  return control(ControlMessage::W32DeviceIoControl, args);
}

// Open and close reach the VxD as device control with codes 0 and -1.
NTSTATUS OnOpenOrClose(DEVICE_OBJECT* device, IRP* irp) {
  const bool open = IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_CREATE;
  FILE_OBJECT* file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (open && file != nullptr) file->FsContext = reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(nextDeviceHandle++));
  DiocParams params;
  params.ioControlCode = open ? kDiocOpen : kDiocCloseHandle;
  const std::uint32_t answer = SendDioc(DeviceOf(device).control, irp, params);
  // A close cannot be refused.
  return Complete(irp, open && answer != kVxdSuccess ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS, 0);
}

// The VxD gets the caller's buffers as the packet carries them. With a
// buffered code one host buffer stands for both, and a VxD answers in the
// input buffer in place (the caller's own memory on a 9x system), so the
// whole output length goes back unless the VxD said how much it wrote.
NTSTATUS OnDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  const auto& parameters = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
  DiocParams params;
  params.ioControlCode = parameters.IoControlCode;
  params.inBufferBytes = parameters.InputBufferLength;
  params.outBufferBytes = parameters.OutputBufferLength;
  const bool buffered = METHOD_FROM_CTL_CODE(parameters.IoControlCode) == METHOD_BUFFERED;
  if (buffered) {
    params.inBuffer = irp->AssociatedIrp.SystemBuffer;
    params.outBuffer = irp->AssociatedIrp.SystemBuffer;
  } else {
    params.inBuffer = METHOD_FROM_CTL_CODE(parameters.IoControlCode) == METHOD_NEITHER
                          ? parameters.Type3InputBuffer
                          : irp->AssociatedIrp.SystemBuffer;
    params.outBuffer = irp->MdlAddress != nullptr ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority)
                                                  : irp->UserBuffer;
  }
  if (params.inBuffer == nullptr) params.inBufferBytes = 0;
  if (params.outBuffer == nullptr) params.outBufferBytes = 0;
  std::uint32_t written = UINT32_MAX;
  params.bytesReturned = &written;
  const std::uint32_t answer = SendDioc(DeviceOf(device).control, irp, params);
  if (answer != kVxdSuccess) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  const ULONG_PTR information =
      written != UINT32_MAX ? std::min(written, params.outBufferBytes) : (buffered ? params.outBufferBytes : 0);
  return Complete(irp, STATUS_SUCCESS, information);
}

void DeleteVxdDevice(DEVICE_OBJECT* device) {
  VxdDevice& vxd = DeviceOf(device);
  kernel::CountedString link(vxd.link);
  IoDeleteSymbolicLink(&link.string);
  vxd.~VxdDevice();
  IoDeleteDevice(device);
}

void OnUnload(DRIVER_OBJECT* driver) {
  DEVICE_OBJECT* device = driver->DeviceObject;
  if (device == nullptr) return;
  DeviceOf(device).control(ControlMessage::SysDynamicDeviceExit, ControlArgs{});
  DeleteVxdDevice(device);
}

// The host's entry for every VxD: the name comes from the driver object
// ("\Driver\NAME"). VxDs exist only under the 9x personality.
NTSTATUS VxdEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  if (kernel::CurrentOsFamily() != kernel::OsFamily::Windows9x) return STATUS_DRIVER_UNABLE_TO_LOAD;
  const std::u16string_view driverName = kernel::View(driver->DriverName);
  const std::u16string name(driverName.substr(driverName.rfind(u'\\') + 1));
  const ControlProc control = ControlOf(kernel::ToUtf8(name));
  if (control == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // A VxD may read the device nodes' dynamic data as it starts.
  CmPublishDynamicData();
  if (control(ControlMessage::SysDynamicDeviceInit, ControlArgs{}) != kVxdSuccess) return STATUS_DRIVER_UNABLE_TO_LOAD;

  kernel::CountedString deviceName(u"\\Device\\" + name);
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(VxdDevice), &deviceName.string, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) {
    control(ControlMessage::SysDynamicDeviceExit, ControlArgs{});
    return status;
  }
  VxdDevice* vxd = new (device->DeviceExtension) VxdDevice{control, u"\\DosDevices\\" + name};
  kernel::CountedString link(vxd->link);
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  if (!NT_SUCCESS(status)) {
    vxd->~VxdDevice();
    IoDeleteDevice(device);
    control(ControlMessage::SysDynamicDeviceExit, ControlArgs{});
    return status;
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  driver->MajorFunction[IRP_MJ_CREATE] = OnOpenOrClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = OnOpenOrClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = OnDeviceControl;
  driver->DriverUnload = OnUnload;
  return STATUS_SUCCESS;
}

}  // namespace

void RegisterVxd(const char* name, ControlProc control) {
  {
    VxdTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.controls[name] = control;
  }
  kernel::RegisterDriverEntry(name, VxdEntry);
}

std::uint32_t SendControlMessage(const char* name, ControlMessage message, const ControlArgs& args) {
  const ControlProc control = ControlOf(name);
  if (control == nullptr || !kernel::IsDriverRunning(name)) return kVxdFailure;
  return control(message, args);
}

}  // namespace vmm
