// The system parallel-port driver's devices, reached as a unit driver
// reaches them: open by name, internal device-control requests, waits with
// a time-out.
#include "sim/system_parallel_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/ntddk.h"
#include "loopback_unit.h"
#include "sim/machine.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

class SystemParallelDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default machine's ports: LPT1 0x378, LPT2 0x278, LPT3 0x3BC, LPT4 0x2BC.
    ASSERT_EQ(rig.install(defaultMachineDescription()), "");
    machine = &rig.machine();
  }

  static NTSTATUS open(const char* name, DEVICE_OBJECT** device) {
    std::u16string text = kernel::ToUtf16(name);
    UNICODE_STRING unicode{static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2), text.data()};
    FILE_OBJECT* file = nullptr;
    const NTSTATUS status = IoGetDeviceObjectPointer(&unicode, FILE_READ_ATTRIBUTES, &file, device);
    if (NT_SUCCESS(status)) ObDereferenceObject(file);
    return status;
  }

  // An internal request sent and waited for; the request stays the
  // caller's to cancel while it is pending.
  struct Request {
    KEVENT event{};
    IO_STATUS_BLOCK status{};
    IRP* irp = nullptr;
    NTSTATUS sent = STATUS_UNSUCCESSFUL;

    Request(DEVICE_OBJECT* device, ULONG code, void* in, ULONG inLength, void* out, ULONG outLength) {
      KeInitializeEvent(&event, NotificationEvent, FALSE);
      irp = IoBuildDeviceIoControlRequest(code, device, in, inLength, out, outLength, TRUE, &event, &status);
      if (irp) sent = IoCallDriver(device, irp);
    }
    // STATUS_TIMEOUT when the request did not complete in time.
    NTSTATUS wait(std::chrono::milliseconds bound) {
      LARGE_INTEGER timeout{};
      timeout.QuadPart = -static_cast<LONGLONG>(bound.count()) * 10'000;
      const NTSTATUS waited = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
      return waited == STATUS_TIMEOUT ? STATUS_TIMEOUT : status.Status;
    }
  };

  test_support::DriverMachine rig{"system-parallel-driver-test"};
  Machine* machine = nullptr;
};

TEST_F(SystemParallelDriver, EachPortHasADeviceAnsweringItsInformation) {
  EXPECT_EQ(IoGetConfigurationInformation()->ParallelCount, 4u);
  DEVICE_OBJECT* device = nullptr;
  ASSERT_EQ(open("\\Device\\ParallelPort3", &device), STATUS_SUCCESS);
  EXPECT_EQ(device->DeviceType, FILE_DEVICE_PARALLEL_PORT);
  EXPECT_NE(open("\\Device\\ParallelPort4", &device), STATUS_SUCCESS);
  ASSERT_EQ(open("\\Device\\ParallelPort0", &device), STATUS_SUCCESS);

  ParallelPortInformation info{};
  Request get(device, kGetParallelPortInfo, nullptr, 0, &info, sizeof info);
  ASSERT_EQ(get.wait(10s), STATUS_SUCCESS);
  EXPECT_EQ(get.status.Information, sizeof info);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(info.Controller), 0x378u);
  EXPECT_EQ(info.SpanOfController, 8u);

  MoreParallelPortInformation more{};
  Request getMore(device, kGetMoreParallelPortInfo, nullptr, 0, &more, sizeof more);
  ASSERT_EQ(getMore.wait(10s), STATUS_SUCCESS);
  EXPECT_EQ(getMore.status.Information, 24u);
  EXPECT_EQ(more.InterruptLevel, 7u);

  std::uint8_t tooSmall[8] = {};
  EXPECT_EQ(Request(device, kGetParallelPortInfo, nullptr, 0, tooSmall, sizeof tooSmall).wait(10s),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(Request(device, 0x160FFC, nullptr, 0, nullptr, 0).wait(10s), STATUS_INVALID_PARAMETER);
}

TEST_F(SystemParallelDriver, AllocationWaitsForTheHolderAndCanBeGivenUp) {
  DEVICE_OBJECT* device = nullptr;
  ASSERT_EQ(open("\\Device\\ParallelPort0", &device), STATUS_SUCCESS);
  ASSERT_EQ(Request(device, kParallelPortAllocate, nullptr, 0, nullptr, 0).wait(10s), STATUS_SUCCESS);

  // A second allocation waits; its caller gives up after its time-out and
  // cancels, and no completion comes after that.
  Request second(device, kParallelPortAllocate, nullptr, 0, nullptr, 0);
  EXPECT_EQ(second.sent, STATUS_PENDING);
  EXPECT_EQ(second.wait(50ms), STATUS_TIMEOUT);
  IoCancelIrp(second.irp);
  EXPECT_EQ(second.wait(10s), STATUS_CANCELLED);
  EXPECT_TRUE(machine->parallelPortDriver().holds(0)) << "the first holder keeps the port";

  // A third one gets the port when the holder frees it.
  Request third(device, kParallelPortAllocate, nullptr, 0, nullptr, 0);
  EXPECT_EQ(third.sent, STATUS_PENDING);
  ParallelPortInformation info{};
  ASSERT_TRUE(machine->parallelPortDriver().portInformation(0, info));
  info.FreePort(info.Context);
  EXPECT_EQ(third.wait(10s), STATUS_SUCCESS);
  EXPECT_TRUE(machine->parallelPortDriver().holds(0));
}

TEST_F(SystemParallelDriver, UninstallEndsAWaitingAllocation) {
  DEVICE_OBJECT* device = nullptr;
  ASSERT_EQ(open("\\Device\\ParallelPort0", &device), STATUS_SUCCESS);
  ASSERT_TRUE(machine->parallelPortDriver().tryAllocate(0));
  Request waiting(device, kParallelPortAllocate, nullptr, 0, nullptr, 0);
  EXPECT_EQ(waiting.sent, STATUS_PENDING);
  machine->uninstall();
  EXPECT_EQ(waiting.wait(10s), STATUS_CANCELLED);
  EXPECT_NE(open("\\Device\\ParallelPort0", &device), STATUS_SUCCESS);
  EXPECT_EQ(IoGetConfigurationInformation()->ParallelCount, 0u);
}

struct IsrCalls {
  std::atomic<int> calls{0};
};

BOOLEAN countingIsr(KINTERRUPT*, PVOID context) {
  ++static_cast<IsrCalls*>(context)->calls;
  return TRUE;
}

TEST_F(SystemParallelDriver, ConnectsTheUnitDriversServiceRoutineToThePortsInterrupt) {
  DEVICE_OBJECT* device = nullptr;
  ASSERT_EQ(open("\\Device\\ParallelPort0", &device), STATUS_SUCCESS);
  testing::LoopbackUnit unit;
  machine->parallelPort(0).attach(&unit);

  IsrCalls isr;
  ParallelInterruptServiceRoutine service{countingIsr, &isr, nullptr, nullptr};
  ParallelInterruptInformation answer{};
  Request connect(device, kParallelConnectInterrupt, &service, sizeof service, &answer, sizeof answer);
  ASSERT_EQ(connect.wait(10s), STATUS_SUCCESS);
  EXPECT_NE(answer.InterruptObject, nullptr);
  EXPECT_TRUE(machine->bus().interruptConnected(7));
  EXPECT_EQ(answer.TryAllocatePortAtInterruptLevel(answer.Context), TRUE);

  machine->bus().WritePort(0x37A, AccessWidth::Byte, 0x14);
  unit.port->pulseAck();
  EXPECT_TRUE(test_support::WaitUntil([&] { return isr.calls != 0; }));
  EXPECT_EQ(isr.calls, 1);

  ASSERT_EQ(Request(device, kParallelDisconnectInterrupt, &service, sizeof service, nullptr, 0).wait(10s),
            STATUS_SUCCESS);
  EXPECT_FALSE(machine->bus().interruptConnected(7));
  EXPECT_EQ(Request(device, kParallelDisconnectInterrupt, &service, sizeof service, nullptr, 0).wait(10s),
            STATUS_INVALID_PARAMETER)
      << "not connected any more";
  machine->parallelPort(0).attach(nullptr);
}

}  // namespace
}  // namespace sim
