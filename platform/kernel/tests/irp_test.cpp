// Requests between drivers: a port driver below answering internal
// requests, packets passed down with completion routines, and the start-I/O
// queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kernel/service.h"
#include "wait_helpers.h"

namespace {

using test_wait::WaitBounded;

constexpr ULONG kGetInfo = 0x160030;   // answers 32 bytes
constexpr ULONG kAllocate = 0x16002C;  // left pending until the test completes it

struct PortState {
  std::atomic<int> creates{0};
  std::atomic<int> closes{0};
  std::atomic<IRP*> pending{nullptr};
  std::atomic<int> started{0};
  std::atomic<IRP*> current{nullptr};
};
PortState port;

NTSTATUS Finish(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS PortEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\TestPort0");
  DEVICE_OBJECT* device;
  const NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_PARALLEL_PORT, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  driver->MajorFunction[IRP_MJ_CREATE] = [](DEVICE_OBJECT*, IRP* irp) {
    ++port.creates;
    return Finish(irp, STATUS_SUCCESS, 0);
  };
  driver->MajorFunction[IRP_MJ_CLOSE] = [](DEVICE_OBJECT*, IRP* irp) {
    ++port.closes;
    return Finish(irp, STATUS_SUCCESS, 0);
  };
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = [](DEVICE_OBJECT*, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
      case kGetInfo:
        if (stack->Parameters.DeviceIoControl.OutputBufferLength < 32) return Finish(irp, STATUS_BUFFER_TOO_SMALL, 0);
        std::memset(irp->AssociatedIrp.SystemBuffer, 0x3C, 32);
        return Finish(irp, STATUS_SUCCESS, 32);
      case kAllocate:
        IoMarkIrpPending(irp);
        port.pending = irp;
        return STATUS_PENDING;
      default:
        return Finish(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
  };
  driver->DriverStartIo = [](DEVICE_OBJECT*, IRP* irp) {
    ++port.started;
    port.current = irp;
  };
  driver->DriverUnload = [](DRIVER_OBJECT* d) { IoDeleteDevice(d->DeviceObject); };
  return STATUS_SUCCESS;
}

class PortDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    port.creates = 0;
    kernel::RegisterDriverEntry("KPORTDRV", PortEntry);
    ASSERT_EQ(kernel::StartDriver("KPORTDRV"), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\device\\testport0");
    ASSERT_EQ(IoGetDeviceObjectPointer(&name, FILE_READ_ATTRIBUTES, &file_, &device_), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (file_) ObDereferenceObject(file_);
    EXPECT_EQ(kernel::StopDriver("KPORTDRV"), STATUS_SUCCESS);
  }
  FILE_OBJECT* file_ = nullptr;
  DEVICE_OBJECT* device_ = nullptr;
};

TEST_F(PortDriver, OpeningByDeviceNameReachesTheDriverAndReleasingCloses) {
  EXPECT_EQ(port.creates, 1);
  const int closes = port.closes;
  ObDereferenceObject(file_);
  file_ = nullptr;
  EXPECT_EQ(port.closes, closes + 1);
  EXPECT_EQ(device_->DeviceType, FILE_DEVICE_PARALLEL_PORT);
}

TEST_F(PortDriver, InternalRequestCompletesIntoTheCallersBuffers) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IO_STATUS_BLOCK status{};
  UCHAR info[40] = {};
  IRP* irp = IoBuildDeviceIoControlRequest(kGetInfo, device_, nullptr, 0, info, 32, TRUE, &event, &status);
  ASSERT_NE(irp, nullptr);
  EXPECT_EQ(IoCallDriver(device_, irp), STATUS_SUCCESS);
  ASSERT_EQ(WaitBounded(&event), STATUS_SUCCESS);
  EXPECT_EQ(status.Status, STATUS_SUCCESS);
  EXPECT_EQ(status.Information, 32u);
  EXPECT_EQ(info[31], 0x3C);
  EXPECT_EQ(info[32], 0) << "only what the driver returned is copied";
}

TEST_F(PortDriver, PendingInternalRequestIsWaitedForOnItsEvent) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IO_STATUS_BLOCK status{};
  IRP* irp = IoBuildDeviceIoControlRequest(kAllocate, device_, nullptr, 0, nullptr, 0, TRUE, &event, &status);
  ASSERT_EQ(IoCallDriver(device_, irp), STATUS_PENDING);
  LARGE_INTEGER shortWait = test_wait::Milliseconds(10);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &shortWait), STATUS_TIMEOUT);
  std::thread completer([] { Finish(port.pending.exchange(nullptr), STATUS_SUCCESS, 0); });
  EXPECT_EQ(WaitBounded(&event), STATUS_SUCCESS);
  completer.join();
  EXPECT_EQ(status.Status, STATUS_SUCCESS);
}

// A filter's view: a packet sent down with a completion routine that takes
// it back.
TEST_F(PortDriver, CompletionRoutineRunsAndCanKeepThePacket) {
  IRP* irp = IoAllocateIrp(device_->StackSize, FALSE);
  ASSERT_NE(irp, nullptr);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = 0x1600FF;
  struct Seen {
    NTSTATUS status = STATUS_PENDING;
    KEVENT done;
  } seen;
  KeInitializeEvent(&seen.done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(
      irp,
      [](DEVICE_OBJECT*, IRP* completed, PVOID context) -> NTSTATUS {
        auto* s = static_cast<Seen*>(context);
        s->status = completed->IoStatus.Status;
        KeSetEvent(&s->done, 0, FALSE);
        return STATUS_MORE_PROCESSING_REQUIRED;
      },
      &seen, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(device_, irp), STATUS_INVALID_DEVICE_REQUEST);
  ASSERT_EQ(WaitBounded(&seen.done), STATUS_SUCCESS);
  EXPECT_EQ(seen.status, STATUS_INVALID_DEVICE_REQUEST);
  IoFreeIrp(irp);  // still ours
  EXPECT_EQ(IoCallDriver(device_, nullptr), STATUS_INVALID_PARAMETER);
}

TEST_F(PortDriver, StartIoTakesOnePacketAtATime) {
  IRP* first = IoAllocateIrp(1, FALSE);
  IRP* second = IoAllocateIrp(1, FALSE);
  port.started = 0;
  IoStartPacket(device_, first, nullptr, nullptr);
  IoStartPacket(device_, second, nullptr, nullptr);
  EXPECT_EQ(port.started, 1);
  EXPECT_EQ(port.current.load(), first);
  EXPECT_EQ(device_->CurrentIrp, first);
  IoStartNextPacket(device_, FALSE);
  EXPECT_EQ(port.started, 2);
  EXPECT_EQ(port.current.load(), second);
  EXPECT_FALSE(IoRemoveQueuedPacket(device_, second)) << "it is current, not queued";
  IoStartNextPacket(device_, FALSE);
  EXPECT_EQ(device_->CurrentIrp, nullptr);
  IoFreeIrp(first);
  IoFreeIrp(second);
}

}  // namespace
