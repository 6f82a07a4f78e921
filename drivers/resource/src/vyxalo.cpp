// vyxalo: answers the applet's questions about the parallel ports from the
// system's hardware description: which exist, and the interrupt, I/O ranges
// and DMA channel of one. Each request keeps its state on its own stack, so
// concurrent callers cannot mix their answers.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver_contract/resource_queries.h"
#include "kernel/controller_description.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/driver.h"
#include "kernel/irp.h"
#include "kernel/unicode_string.h"

namespace drivers::resource {

using namespace driver_contract::resource;

namespace {

constexpr DEVICE_TYPE kFileDeviceUnknown = 0x22;
// The highest bus type asked for, inclusive: queryControllers counts from 0 to 14, fifteen calls
// for each request.
constexpr ULONG kLastBusType = 14;
constexpr std::size_t kPorts = 4;
// Size of the zeroed local copy of the name. At most 127 bytes are copied in, so the last byte
// stays 0 and ends the string.
constexpr std::size_t kNameField = 128;
constexpr std::uint32_t kNoOperation = 0xFFFFFFFF;
constexpr std::string_view kPortNames[kPorts] = {"LPT1", "LPT2", "LPT3", "LPT4"};

// One port's configuration as the hardware description gives it.
struct PortRecord {
  // A base of 0 means no range: configCallBack takes it as a free slot, dispatch as nothing to
  // answer. The interrupt and channel have no such mark, so a port without one answers a 0 byte.
  ULONG firstBase = 0;
  ULONG firstLength = 0;
  ULONG secondBase = 0;
  ULONG secondLength = 0;
  ULONG interruptLevel = 0;
  ULONG dmaChannel = 0;
};

// The state one request hands to configCallBack as its context. It can live on dispatch's stack
// because IoQueryControllerDescription runs the callback before it returns. presenceMode decides
// which part is filled: the present bytes, or the port record.
struct Query {
  bool presenceMode = false;
  std::array<std::uint8_t, kPorts> present{};
  PortRecord port{};
};

NTSTATUS configCallBack(PVOID context, INTERFACE_TYPE, ULONG, CONFIGURATION_TYPE, ULONG controllerNumber,
                        const CM_FULL_RESOURCE_DESCRIPTOR* configuration) {
  auto* query = static_cast<Query*>(context);
  // Presence needs only the controller number, so this branch returns before the configuration is
  // read.
  if (query->presenceMode) {
    DbgPrint("Context == NULL and Parallel Controller number %d", static_cast<int>(controllerNumber));
    // Controller numbers count from 0, so 0 sets the byte of LPT1. A number of 4 or more has no
    // byte in the answer and is dropped.
    if (controllerNumber < kPorts) query->present[controllerNumber] = 1;
    return STATUS_SUCCESS;
  }
  const CM_PARTIAL_RESOURCE_LIST& list = configuration->PartialResourceList;
  PortRecord& port = query->port;
  for (ULONG i = 0; i < list.Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = list.PartialDescriptors[i];
    switch (d.Type) {
      case CmResourceTypePort:
        // The first range while its slot is free; every later one goes to
        // the second slot, so the last of several stays there.
        if (port.firstBase == 0) {
          // The descriptor's address is 64 bits wide and its low 32 bits are kept. With ranges
          // 0x378 and 0x778, the first lands here and the second, finding firstBase taken, in the
          // other slot.
          port.firstBase = static_cast<ULONG>(d.u.Port.Start.QuadPart);
          port.firstLength = d.u.Port.Length;
        } else {
          port.secondBase = static_cast<ULONG>(d.u.Port.Start.QuadPart);
          port.secondLength = d.u.Port.Length;
        }
        DbgPrint("Base Address is 0x%x", static_cast<unsigned>(d.u.Port.Start.QuadPart));
        break;
      case CmResourceTypeInterrupt:
        port.interruptLevel = d.u.Interrupt.Level;
        DbgPrint("Interrupt is %d", static_cast<int>(port.interruptLevel));
        break;
      case CmResourceTypeDma:
        port.dmaChannel = d.u.Dma.Channel;
        DbgPrint("Dma Channel is %d", static_cast<int>(port.dmaChannel));
        break;
      default: break;
    }
  }
  return STATUS_SUCCESS;
}

// A null number asks for every parallel controller, a given one for that controller alone. The
// returned statuses are dropped: a bus type without a match makes no callback and leaves the query
// untouched, so finding nothing shows as zeros.
void queryControllers(Query& query, const ULONG* number) {
  for (ULONG bus = 0; bus <= kLastBusType; ++bus) {
    IoQueryControllerDescription(static_cast<INTERFACE_TYPE>(bus), nullptr, ParallelController, number, configCallBack,
                                 &query);
  }
}

// isValidName: the name exactly, its terminating 0 included; the input is
// taken into a field of its own size at most.
std::optional<ULONG> portNumberOf(const void* input, ULONG length) {
  char name[kNameField] = {};
  if (input != nullptr) std::memcpy(name, input, std::min<std::size_t>(length, kNameField - 1));
  for (std::size_t i = 0; i < kPorts; ++i) {
    // The length test requires the 0 to be part of the input. The field is zeroed, so the four
    // bytes of "LPT1" alone would compare equal, but 4 is less than 5 and they are refused. The
    // comparison minds case and stops at the first 0, so bytes after it are ignored. The index is
    // also the controller number.
    if (length >= kPortNames[i].size() + 1 && std::string_view(name) == kPortNames[i]) return static_cast<ULONG>(i);
  }
  return std::nullopt;
}

// Low byte first, with the upper 16 bits dropped: 0x378 becomes 0x78, 0x03.
void putWord(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// The answer's bytes, cut to the caller's output buffer.
ULONG answer(IRP* irp, const std::uint8_t* bytes, ULONG count, ULONG outputLength) {
  // With two ranges and a 4-byte buffer, 8 is cut to 4 and just the first range is given. The
  // result becomes the request's Information, its count of returned bytes.
  const ULONG copied = std::min(count, outputLength);
  std::memcpy(irp->AssociatedIrp.SystemBuffer, bytes, copied);
  return copied;
}

// Both status fields must be set before IoCompleteRequest, after which the IRP may no longer be
// touched; the return value therefore comes from the parameter.
NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS openClose(DEVICE_OBJECT*, IRP* irp) { return complete(irp, STATUS_SUCCESS, 0); }

NTSTATUS dispatch(DEVICE_OBJECT*, IRP* irp) {
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MajorFunction != IRP_MJ_DEVICE_CONTROL) return complete(irp, STATUS_SUCCESS, 0);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG inputLength = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG outputLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  Query query;
  // Room for the longest answer: two ranges, each a 2-byte base and a 2-byte length.
  std::uint8_t out[8] = {};
  if (code == RES_LPT_PRESENT) {
    query.presenceMode = true;
    queryControllers(query, nullptr);
    std::copy(query.present.begin(), query.present.end(), out);
    return complete(irp, STATUS_SUCCESS, answer(irp, out, kPorts, outputLength));
  }
  if (code == RES_LPT_IRQ || code == RES_LPT_PORTS || code == RES_LPT_DMA) {
    // Input and answer share SystemBuffer, so the name has to be read before answer() writes
    // there.
    const std::optional<ULONG> number = portNumberOf(irp->AssociatedIrp.SystemBuffer, inputLength);
    if (!number) return complete(irp, STATUS_INVALID_PARAMETER, 0);
    queryControllers(query, &*number);
    const PortRecord& port = query.port;
    if (code == RES_LPT_IRQ) {
      out[0] = static_cast<std::uint8_t>(port.interruptLevel);
      return complete(irp, STATUS_SUCCESS, answer(irp, out, 1, outputLength));
    }
    if (code == RES_LPT_DMA) {
      out[0] = static_cast<std::uint8_t>(port.dmaChannel);
      return complete(irp, STATUS_SUCCESS, answer(irp, out, 1, outputLength));
    }
    // A valid name whose port is absent leaves the count at 0 and still succeeds, with no bytes.
    ULONG count = 0;
    if (port.firstBase != 0) {
      putWord(out, port.firstBase);
      putWord(out + 2, port.firstLength);
      count = 4;
      if (port.secondBase != 0) {
        putWord(out + 4, port.secondBase);
        putWord(out + 6, port.secondLength);
        count = 8;
      }
    }
    return complete(irp, STATUS_SUCCESS, answer(irp, out, count, outputLength));
  }
  if (code == kNoOperation) return complete(irp, STATUS_SUCCESS, 0);
  return complete(irp, STATUS_INVALID_PARAMETER, 0);
}

// The link goes first, so the name no longer leads to a device being deleted. IoDeleteDevice takes
// the device off the driver's list, which is what ends the loop.
void unload(DRIVER_OBJECT* driver) {
  kernel::CountedString link(u"\\DosDevices\\vyxalo");
  IoDeleteSymbolicLink(&link.string);
  while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
}

NTSTATUS driverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  kernel::CountedString deviceName(u"\\Device\\vyxalo");
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, 0, &deviceName.string, kFileDeviceUnknown, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  kernel::CountedString link(u"\\DosDevices\\vyxalo");
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  if (!NT_SUCCESS(status)) {
    // Unload is not called for a driver whose entry fails, so the device must be removed here.
    IoDeleteDevice(device);
    return status;
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  driver->MajorFunction[IRP_MJ_CREATE] = openClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = openClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}

}  // namespace
}  // namespace drivers::resource

KERNEL_DRIVER_ENTRY(driver_contract::resource::kService, drivers::resource::driverEntry);
