#include "port_requests.h"

#include <atomic>
#include <cstring>

#include "kernel/irp.h"
#include "sim/parallel_port_driver.h"

namespace drivers::common::detail {
namespace {

constexpr std::uint32_t kAnswerBytes = 64;
// After cancelling, the port driver gets this long to hand the request back.
constexpr std::int64_t kCancelGraceTicks = 5 * 10'000'000LL;

// Shared by the issuer and the completion routine; the last one out frees
// the packet, so an issuer that gave up never leaves the port driver
// writing into freed memory.
struct PendingRequest {
  std::atomic<int> owners{2};
  KEVENT done{};
  IRP* irp = nullptr;
  IO_STATUS_BLOCK status{};
  alignas(16) unsigned char answer[kAnswerBytes]{};
};

void release(PendingRequest* request) {
  if (request->owners.fetch_sub(1) != 1) return;
  IoFreeIrp(request->irp);
  delete request;
}

NTSTATUS onCompletion(DEVICE_OBJECT*, IRP* irp, PVOID context) {
  auto* request = static_cast<PendingRequest*>(context);
  request->status = irp->IoStatus;
  KeSetEvent(&request->done, 0, FALSE);
  release(request);
  return STATUS_MORE_PROCESSING_REQUIRED;  // the packet is ours to free
}

bool waitDone(PendingRequest& request, std::optional<std::int64_t> ticks) {
  if (!ticks) return KeWaitForSingleObject(&request.done, Executive, KernelMode, FALSE, nullptr) == STATUS_SUCCESS;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -*ticks;
  return KeWaitForSingleObject(&request.done, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

}  // namespace

NTSTATUS portRequest(DEVICE_OBJECT* port, std::uint32_t code, void* output, std::uint32_t outputBytes,
                     std::optional<std::uint32_t> timeoutMs) {
  if (outputBytes > kAnswerBytes) return STATUS_INVALID_PARAMETER;
  auto* request = new (std::nothrow) PendingRequest;
  if (request == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeEvent(&request->done, NotificationEvent, FALSE);
  request->irp = IoAllocateIrp(port->StackSize, FALSE);
  if (request->irp == nullptr) {
    delete request;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  IRP* irp = request->irp;
  irp->AssociatedIrp.SystemBuffer = request->answer;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = code;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputBytes;
  next->Parameters.DeviceIoControl.InputBufferLength = 0;
  IoSetCompletionRoutine(irp, &onCompletion, request, TRUE, TRUE, TRUE);

  IoCallDriver(port, irp);
  std::optional<std::int64_t> ticks;
  if (timeoutMs) ticks = std::int64_t{*timeoutMs} * 10'000;
  bool completed = waitDone(*request, ticks);
  if (!completed) {
    IoCancelIrp(irp);
    completed = waitDone(*request, kCancelGraceTicks);
  }
  NTSTATUS status = STATUS_IO_TIMEOUT;
  if (completed) {
    status = request->status.Status;
    if (NT_SUCCESS(status) && output != nullptr) std::memcpy(output, request->answer, outputBytes);
  }
  release(request);
  return status;
}

NTSTATUS queryPortInformation(DEVICE_OBJECT* port, ParallelPortInfo& info) {
  sim::ParallelPortInformation answer{};
  const NTSTATUS status = portRequest(port, sim::kGetParallelPortInfo, &answer, sizeof answer, std::nullopt);
  if (!NT_SUCCESS(status)) return status;
  info.originalController = static_cast<std::uint64_t>(answer.OriginalController.QuadPart);
  info.controller = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(answer.Controller));
  info.span = answer.SpanOfController;
  info.tryAllocatePort = answer.TryAllocatePort;
  info.freePort = answer.FreePort;
  info.queryNumWaiters = answer.QueryNumWaiters;
  info.context = answer.Context;
  return status;
}

NTSTATUS queryMorePortInformation(DEVICE_OBJECT* port) {
  sim::MoreParallelPortInformation answer{};
  return portRequest(port, sim::kGetMoreParallelPortInfo, &answer, sizeof answer, std::nullopt);
}

NTSTATUS allocatePort(DEVICE_OBJECT* port, std::uint32_t timeoutMs) {
  return portRequest(port, sim::kParallelPortAllocate, nullptr, 0, timeoutMs);
}

}  // namespace drivers::common::detail
