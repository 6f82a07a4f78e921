// One device-control round trip through the driver host (handle lookup,
// packet, dispatch on the caller's thread, completion, copy back) against
// the driver's work called directly. The difference is what the host adds
// per request.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "kernel/client.h"
#include "kernel/ntddk.h"
#include "kernel/service.h"

namespace {

constexpr ULONG kCommand = 0x50002400;  // command 0, buffered, any access
using Record = std::array<ULONG, 26>;

// The driver's whole work: clear the error word, answer 104 bytes.
[[gnu::noinline]] ULONG_PTR Answer(void* record) {
  static_cast<ULONG*>(record)[0] = 0;
  benchmark::DoNotOptimize(record);
  return sizeof(Record);
}

NTSTATUS Dispatch(DEVICE_OBJECT*, IRP* irp) {
  irp->IoStatus.Information = Answer(irp->AssociatedIrp.SystemBuffer);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS Pass(DEVICE_OBJECT*, IRP* irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS Entry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, u"\\Device\\Bench0");
  RtlInitUnicodeString(&link, u"\\DosDevices\\BENCH0");
  DEVICE_OBJECT* device;
  NTSTATUS status = IoCreateDevice(driver, 64, &name, 0x5000, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  device->Flags |= DO_BUFFERED_IO;
  IoCreateSymbolicLink(&link, &name);
  driver->MajorFunction[IRP_MJ_CREATE] = Pass;
  driver->MajorFunction[IRP_MJ_CLOSE] = Pass;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Dispatch;
  return STATUS_SUCCESS;
}

HANDLE OpenBenchDevice() {
  kernel::RegisterDriverEntry("KBENCH", Entry);
  if (!kernel::IsDriverRunning("KBENCH")) kernel::StartDriver("KBENCH");
  return kernel::CreateFileA("\\\\.\\BENCH0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0,
                             nullptr);
}

void BM_DirectCall(benchmark::State& state) {
  Record record{};
  Record reply{};
  for (auto _ : state) {
    // What a direct call would still do: the record in, the answer out.
    Record local = record;
    const ULONG_PTR bytes = Answer(local.data());
    std::memcpy(reply.data(), local.data(), bytes);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_DirectCall);

void BM_DeviceIoControl(benchmark::State& state) {
  HANDLE device = OpenBenchDevice();
  if (device == kernel::INVALID_HANDLE_VALUE) {
    state.SkipWithError("the bench device did not open");
    return;
  }
  Record record{};
  DWORD returned = 0;
  for (auto _ : state) {
    record[0] = 5;
    if (!kernel::DeviceIoControl(device, kCommand, record.data(), sizeof record, record.data(), sizeof record,
                                 &returned, nullptr)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
  kernel::CloseHandle(device);
}
BENCHMARK(BM_DeviceIoControl);
BENCHMARK(BM_DeviceIoControl)->Threads(4);

}  // namespace
