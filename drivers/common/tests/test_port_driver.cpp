#include "test_port_driver.h"

#include <cstring>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "kernel/driver.h"
#include "kernel/irp.h"
#include "kernel/unicode_string.h"

namespace drivers::common::testing {
namespace {

struct State {
  std::mutex lock;
  sim::ParallelPortDriver* driver = nullptr;
  std::map<IRP*, std::stop_source> waiting;
  std::vector<std::jthread> waiters;
};

State& state() {
  static State s;
  return s;
}

struct PortExtension {
  std::size_t index;
};

NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS onOpenClose(DEVICE_OBJECT*, IRP* irp) { return complete(irp, STATUS_SUCCESS, 0); }

void onCancel(DEVICE_OBJECT*, IRP* irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  const std::lock_guard guard(state().lock);
  auto found = state().waiting.find(irp);
  if (found != state().waiting.end()) found->second.request_stop();
}

NTSTATUS allocateLater(sim::ParallelPortDriver& driver, std::size_t index, IRP* irp) {
  IoMarkIrpPending(irp);
  const std::lock_guard guard(state().lock);
  std::stop_source stop;
  state().waiting.emplace(irp, stop);
  IoSetCancelRoutine(irp, &onCancel);
  state().waiters.emplace_back([&driver, index, irp, stop] {
    const sim::AllocateResult result = driver.allocate(index, std::chrono::hours(1), stop.get_token());
    {
      const std::lock_guard inner(state().lock);
      state().waiting.erase(irp);
    }
    IoSetCancelRoutine(irp, nullptr);
    complete(irp, result == sim::AllocateResult::Allocated ? STATUS_SUCCESS : STATUS_CANCELLED, 0);
  });
  return STATUS_PENDING;
}

NTSTATUS onInternal(DEVICE_OBJECT* device, IRP* irp) {
  sim::ParallelPortDriver* driver = state().driver;
  const std::size_t index = static_cast<PortExtension*>(device->DeviceExtension)->index;
  const auto& parameters = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
  void* buffer = irp->AssociatedIrp.SystemBuffer;
  switch (parameters.IoControlCode) {
    case sim::kGetParallelPortInfo: {
      sim::ParallelPortInformation info{};
      if (parameters.OutputBufferLength < sizeof info) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      driver->portInformation(index, info);
      std::memcpy(buffer, &info, sizeof info);
      return complete(irp, STATUS_SUCCESS, sizeof info);
    }
    case sim::kGetMoreParallelPortInfo: {
      sim::MoreParallelPortInformation info{};
      if (parameters.OutputBufferLength < sizeof info) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      driver->moreInformation(index, info);
      std::memcpy(buffer, &info, sizeof info);
      return complete(irp, STATUS_SUCCESS, sizeof info);
    }
    case sim::kParallelPortAllocate:
      if (driver->tryAllocate(index)) return complete(irp, STATUS_SUCCESS, 0);
      return allocateLater(*driver, index, irp);
    default:
      return complete(irp, STATUS_INVALID_PARAMETER, 0);
  }
}

void onUnload(DRIVER_OBJECT* driverObject) {
  std::vector<std::jthread> waiters;
  {
    const std::lock_guard guard(state().lock);
    for (auto& [irp, stop] : state().waiting) stop.request_stop();
    waiters = std::move(state().waiters);
  }
  waiters.clear();  // joins
  while (DEVICE_OBJECT* device = driverObject->DeviceObject) IoDeleteDevice(device);
}

NTSTATUS entry(DRIVER_OBJECT* driverObject, UNICODE_STRING*) {
  sim::ParallelPortDriver* driver = state().driver;
  if (driver == nullptr) return STATUS_NO_SUCH_DEVICE;
  for (std::size_t index = 0; index < driver->portCount(); ++index) {
    std::u16string name = kernel::ToUtf16(sim::ParallelPortDriver::deviceName(index));
    UNICODE_STRING counted{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
    DEVICE_OBJECT* device = nullptr;
    const NTSTATUS status =
        IoCreateDevice(driverObject, sizeof(PortExtension), &counted, FILE_DEVICE_PARALLEL_PORT, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    static_cast<PortExtension*>(device->DeviceExtension)->index = index;
  }
  driverObject->MajorFunction[IRP_MJ_CREATE] = &onOpenClose;
  driverObject->MajorFunction[IRP_MJ_CLOSE] = &onOpenClose;
  driverObject->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &onInternal;
  driverObject->DriverUnload = &onUnload;
  return STATUS_SUCCESS;
}

}  // namespace

void useParallelPortDriver(sim::ParallelPortDriver* driver) {
  const std::lock_guard guard(state().lock);
  state().driver = driver;
}

}  // namespace drivers::common::testing

KERNEL_DRIVER_ENTRY(drivers::common::testing::kTestPortService, drivers::common::testing::entry)
