#include "drivers/common/shell/port_requests.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/irp.h"
#include "kernel/parallel_port.h"

namespace drivers::common::detail {
namespace {

constexpr std::uint32_t kAnswerBytes = 64;
static_assert(sizeof(ParallelPortInformation) <= kAnswerBytes);
static_assert(sizeof(MoreParallelPortInformation) <= kAnswerBytes);

// After cancelling, the port driver gets this long to hand the request back.
constexpr std::int64_t kCancelGraceTicks = 5 * 10'000'000LL;

enum CallState : int { kWaiting, kAnswered, kAbandoned };

// One request to the port driver, shared by the issuer and the completion
// routine: the last one out frees it. Whoever moves it out of kWaiting
// finishes the packet, so an issuer that gave up never has the port driver
// completing into freed memory.
struct PortCall {
  std::atomic<int> owners{2};
  std::atomic<int> state{kWaiting};
  KEVENT answered{};  // set by the completion routine
  KEVENT finished{};  // set by the I/O manager as the packet goes
  IO_STATUS_BLOCK status{};
  alignas(16) unsigned char answer[kAnswerBytes]{};
};

void release(PortCall* call) {
  if (call->owners.fetch_sub(1) == 1) delete call;
}

// Holds the packet back for the issuer; when the issuer has given up, the
// packet is finished here.
NTSTATUS onPortAnswer(DEVICE_OBJECT*, IRP* irp, PVOID context) {
  auto* call = static_cast<PortCall*>(context);
  int expected = kWaiting;
  if (call->state.compare_exchange_strong(expected, kAnswered)) {
    KeSetEvent(&call->answered, 0, FALSE);
  } else {
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  }
  release(call);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

bool waitAnswered(PortCall& call, std::optional<std::int64_t> ticks) {
  if (!ticks) return KeWaitForSingleObject(&call.answered, Executive, KernelMode, FALSE, nullptr) == STATUS_SUCCESS;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -*ticks;
  return KeWaitForSingleObject(&call.answered, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}

}  // namespace

NTSTATUS portRequest(DEVICE_OBJECT* port, std::uint32_t code, void* output, std::uint32_t outputBytes,
                     std::optional<std::uint32_t> timeoutMs) {
  if (outputBytes > kAnswerBytes) return STATUS_INVALID_PARAMETER;
  auto* call = new (std::nothrow) PortCall;
  if (call == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeEvent(&call->answered, NotificationEvent, FALSE);
  KeInitializeEvent(&call->finished, NotificationEvent, FALSE);
  IRP* irp = IoBuildDeviceIoControlRequest(code, port, nullptr, 0, call->answer, outputBytes, TRUE, &call->finished,
                                           &call->status);
  if (irp == nullptr) {
    delete call;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  IoSetCompletionRoutine(irp, &onPortAnswer, call, TRUE, TRUE, TRUE);

  IoCallDriver(port, irp);
  std::optional<std::int64_t> ticks;
  if (timeoutMs) ticks = std::int64_t{*timeoutMs} * 10'000;
  if (!waitAnswered(*call, ticks)) {
    IoCancelIrp(irp);
    waitAnswered(*call, kCancelGraceTicks);
  }
  int expected = kWaiting;
  if (call->state.compare_exchange_strong(expected, kAbandoned)) {
    release(call);
    return STATUS_IO_TIMEOUT;
  }
  IoCompleteRequest(irp, IO_NO_INCREMENT);  // the answer and status land in the call; the packet goes
  const NTSTATUS status = call->status.Status;
  if (NT_SUCCESS(status) && output != nullptr) std::memcpy(output, call->answer, outputBytes);
  release(call);
  return status;
}

NTSTATUS queryPortInformation(DEVICE_OBJECT* port, ParallelPortInfo& info) {
  ParallelPortInformation answer{};
  const NTSTATUS status = portRequest(port, kGetParallelPortInfo, &answer, sizeof answer, std::nullopt);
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
  MoreParallelPortInformation answer{};
  return portRequest(port, kGetMoreParallelPortInfo, &answer, sizeof answer, std::nullopt);
}

NTSTATUS allocatePort(DEVICE_OBJECT* port, std::uint32_t timeoutMs) {
  return portRequest(port, kParallelPortAllocate, nullptr, 0, timeoutMs);
}

}  // namespace drivers::common::detail
