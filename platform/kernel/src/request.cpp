#include <algorithm>
#include <atomic>
#include <cstring>

#include "io_internal.h"
#include "kernel/client.h"
#include "kernel/clock.h"
#include "object_manager.h"

namespace kernel::detail {
namespace {

std::atomic<long long> pendingTimeoutMs{kernel::kDefaultPendingRequestTimeout.count()};

// Waits for a pending packet with the caller's bound; past it, cancels and
// waits a little more. False when the packet never completed.
bool WaitForCompletion(IRP* irp) {
  auto wait = [&](std::chrono::nanoseconds real) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -static_cast<LONGLONG>(static_cast<double>(real.count()) * TimeScale() / 100.0) - 1;
    return KeWaitForSingleObject(&irp->Host->done, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
  };
  if (wait(PendingRequestTimeout())) return true;
  IoCancelIrp(irp);
  return wait(std::chrono::seconds(5));
}

IRP* BuildPacket(FILE_OBJECT* file, UCHAR major, std::size_t bufferBytes) {
  DEVICE_OBJECT* device = file->DeviceObject;
  IRP* irp = AllocatePacket(device->StackSize, bufferBytes, IrpOrigin::Client);
  if (!irp) return nullptr;
  irp->RequestorMode = UserMode;
  irp->Tail.Overlay.OriginalFileObject = file;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = major;
  next->FileObject = file;
  return irp;
}

// Issues the packet and waits for it; the caller then reads the results and
// releases its ownership.
NTSTATUS Issue(DEVICE_OBJECT* device, IRP* irp, bool* abandoned) {
  *abandoned = false;
  NTSTATUS status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    if (!WaitForCompletion(irp)) {
      *abandoned = true;
      return STATUS_IO_TIMEOUT;
    }
    return irp->IoStatus.Status;
  }
  if (!irp->Host->completed.load(std::memory_order_acquire)) {
    // Answered without completing: the packet is the host's again.
    irp->Host->completed.store(true, std::memory_order_relaxed);
    ReleasePacketOwner(irp);
  }
  return status;
}

// Issue, with the packet listed on its file meanwhile, so that CancelIoEx
// from another thread reaches it.
NTSTATUS IssueCancellable(FILE_OBJECT* file, DEVICE_OBJECT* device, IRP* irp, bool* abandoned) {
  auto* body = reinterpret_cast<FileObjectBody*>(file);
  {
    std::lock_guard lock(body->runningLock);
    body->running.push_back(irp);
  }
  const NTSTATUS status = Issue(device, irp, abandoned);
  std::lock_guard lock(body->runningLock);
  std::erase(body->running, irp);
  return status;
}

}  // namespace

bool CancelRunningRequests(FILE_OBJECT* file) {
  auto* body = reinterpret_cast<FileObjectBody*>(file);
  // Held while cancelling: the issuer still owns each listed packet, and
  // takes it off the list under this lock before letting it go.
  std::lock_guard lock(body->runningLock);
  for (IRP* irp : body->running) IoCancelIrp(irp);
  return !body->running.empty();
}

std::chrono::milliseconds PendingRequestTimeout() { return std::chrono::milliseconds(pendingTimeoutMs.load()); }

NTSTATUS OpenDevice(DEVICE_OBJECT* device, ACCESS_MASK access, ULONG createOptions, FILE_OBJECT** file) {
  HostDevice* host = device->Host;
  if (host->deleted.load()) return STATUS_NO_SUCH_DEVICE;
  if (host->openFiles.fetch_add(1) > 0 && host->exclusive) {
    host->openFiles.fetch_sub(1);
    return STATUS_ACCESS_DENIED;
  }
  ReferenceDevice(device);
  auto* body = CreateObject<FileObjectBody>(ObjectKind::File);
  body->file.Type = 5;
  body->file.Size = sizeof(FILE_OBJECT);
  body->file.DeviceObject = device;
  body->file.GrantedAccess = access;

  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  if (IRP* irp = BuildPacket(&body->file, IRP_MJ_CREATE, 0)) {
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->Parameters.Create.Options = createOptions;
    bool abandoned;
    status = Issue(device, irp, &abandoned);
    if (!abandoned) ReleasePacketOwner(irp);
  }
  if (!NT_SUCCESS(status)) {
    DereferenceObject(body);  // no close is owed
    return status;
  }
  body->opened = true;
  *file = &body->file;
  return STATUS_SUCCESS;
}

namespace {

// Where the caller's data travels in the packet. The host's own buffer
// always stands for the caller's, so a packet abandoned after a time-out
// never writes into the caller's memory.
struct Transfer {
  std::size_t bufferBytes = 0;
  bool buffered = false;     // SystemBuffer carries input in and output back
  bool neither = false;      // the driver gets the caller's pointers
  bool outputInMdl = false;  // output (or read data) through MdlAddress, after the input
  bool inputInMdl = false;   // write data through MdlAddress
};

Transfer TransferFor(const DEVICE_OBJECT* device, const CallerRequest& request) {
  Transfer transfer;
  switch (request.majorFunction) {
    case IRP_MJ_DEVICE_CONTROL:
    case IRP_MJ_INTERNAL_DEVICE_CONTROL:
      switch (METHOD_FROM_CTL_CODE(request.ioControlCode)) {
        case METHOD_BUFFERED:
          transfer.buffered = true;
          transfer.bufferBytes = std::max(request.inputLength, request.outputLength);
          break;
        case METHOD_NEITHER:
          transfer.neither = true;
          break;
        default:
          transfer.outputInMdl = request.outputLength > 0;
          transfer.bufferBytes = std::size_t{request.inputLength} + request.outputLength;
          break;
      }
      break;
    case IRP_MJ_READ:
      transfer.outputInMdl = (device->Flags & DO_DIRECT_IO) && request.outputLength > 0;
      transfer.buffered = !transfer.outputInMdl;
      transfer.bufferBytes = request.outputLength;
      break;
    case IRP_MJ_WRITE:
      transfer.inputInMdl = (device->Flags & DO_DIRECT_IO) && request.inputLength > 0;
      transfer.buffered = !transfer.inputInMdl;
      transfer.bufferBytes = request.inputLength;
      break;
    default:
      break;
  }
  return transfer;
}

}  // namespace

NTSTATUS SendCallerRequest(FILE_OBJECT* file, const CallerRequest& request, ULONG_PTR* information) {
  *information = 0;
  DEVICE_OBJECT* device = file->DeviceObject;
  const UCHAR major = request.majorFunction;
  if (device->Host->deleted.load() && major != IRP_MJ_CLEANUP && major != IRP_MJ_CLOSE) {
    return STATUS_NO_SUCH_DEVICE;
  }
  const Transfer transfer = TransferFor(device, request);
  IRP* irp = BuildPacket(file, major, transfer.bufferBytes);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  char* buffer = static_cast<char*>(irp->AssociatedIrp.SystemBuffer);
  if (buffer && request.input && request.inputLength) std::memcpy(buffer, request.input, request.inputLength);

  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  if (major == IRP_MJ_DEVICE_CONTROL || major == IRP_MJ_INTERNAL_DEVICE_CONTROL) {
    next->Parameters.DeviceIoControl.IoControlCode = request.ioControlCode;
    next->Parameters.DeviceIoControl.InputBufferLength = request.inputLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = request.outputLength;
  } else if (major == IRP_MJ_READ) {
    next->Parameters.Read.Length = request.outputLength;
  } else if (major == IRP_MJ_WRITE) {
    next->Parameters.Write.Length = request.inputLength;
  }
  if (transfer.neither) {
    next->Parameters.DeviceIoControl.Type3InputBuffer = const_cast<void*>(request.input);
    irp->UserBuffer = request.output;
  }
  char* mdlData = nullptr;
  ULONG mdlLength = 0;
  if (transfer.outputInMdl) {
    mdlData = buffer + request.inputLength;
    mdlLength = request.outputLength;
    if (request.output) std::memcpy(mdlData, request.output, mdlLength);
  } else if (transfer.inputInMdl) {
    mdlData = buffer;
    mdlLength = request.inputLength;
  }
  if (mdlData) {
    irp->Host->hostMdl = IoAllocateMdl(mdlData, mdlLength, FALSE, FALSE, nullptr);
    if (!irp->Host->hostMdl) {
      ReleasePacketOwner(irp);
      ReleasePacketOwner(irp);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    MmBuildMdlForNonPagedPool(irp->Host->hostMdl);
    irp->MdlAddress = irp->Host->hostMdl;
    if (request.inputLength == 0 || transfer.inputInMdl) irp->AssociatedIrp.SystemBuffer = nullptr;
  }

  bool abandoned;
  const NTSTATUS status = IssueCancellable(file, device, irp, &abandoned);
  if (abandoned) {
    ReleasePacketOwner(irp);
    return status;
  }
  const bool notError = (static_cast<ULONG>(status) >> 30) != 3;
  if (notError) {
    const ULONG_PTR returned = std::min<ULONG_PTR>(irp->IoStatus.Information, request.outputLength);
    if (request.output && transfer.outputInMdl) {
      std::memcpy(request.output, mdlData, request.outputLength);
    } else if (request.output && transfer.buffered && buffer && returned) {
      std::memcpy(request.output, buffer, returned);
    }
    const bool writes = major == IRP_MJ_WRITE;
    *information = transfer.neither || writes ? irp->IoStatus.Information : returned;
  }
  ReleasePacketOwner(irp);
  return status;
}

}  // namespace kernel::detail

namespace kernel {
void SetPendingRequestTimeout(std::chrono::milliseconds timeout) {
  detail::pendingTimeoutMs.store(std::max<long long>(timeout.count(), 0));
}
}  // namespace kernel

using namespace kernel::detail;

FileObjectBody::~FileObjectBody() {
  DEVICE_OBJECT* device = file.DeviceObject;
  if (opened) {
    CallerRequest close;
    close.majorFunction = IRP_MJ_CLOSE;
    ULONG_PTR ignored;
    SendCallerRequest(&file, close, &ignored);
  }
  device->Host->openFiles.fetch_sub(1);
  DereferenceDevice(device);
}
