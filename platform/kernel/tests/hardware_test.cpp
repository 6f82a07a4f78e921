// Ports, registers, PCI configuration and interrupts, routed to the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "fake_bus.h"
#include "wait_helpers.h"

namespace {

using test_wait::WaitBounded;

TEST(PortIo, PortsGoToTheBusWithTheirWidth) {
  FakeBus bus;
  auto* port = reinterpret_cast<PUCHAR>(0x378);
  WRITE_PORT_UCHAR(port, 0xA5);
  EXPECT_EQ(bus.ports.at(0x378), 0xA5u);
  EXPECT_EQ(READ_PORT_UCHAR(port), 0xA5);
  EXPECT_EQ(bus.lastWidth, kernel::AccessWidth::Byte);
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(0x37C), 0x11223344);
  EXPECT_EQ(bus.lastWidth, kernel::AccessWidth::Dword);
  EXPECT_EQ(READ_PORT_USHORT(reinterpret_cast<PUSHORT>(0x200)), 0xFFFF) << "nobody decodes it";

  UCHAR block[3] = {1, 2, 3};
  WRITE_PORT_BUFFER_UCHAR(port, block, 3);
  EXPECT_EQ(bus.ports.at(0x378), 3u);
}

TEST(PortIo, WithoutABusPortsReadAllOnes) {
  EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x378)), 0xFF);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x378), 1);  // dropped
}

TEST(Registers, MappedWindowsReachBusMemoryAtTheirPhysicalAddress) {
  FakeBus bus;
  PHYSICAL_ADDRESS base;
  base.QuadPart = 0xFEB00010;
  auto* window = static_cast<volatile UCHAR*>(MmMapIoSpace(base, 4098, MmNonCached));
  ASSERT_NE(window, nullptr);
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(window + 4), 0xCAFE);
  EXPECT_EQ(bus.memory.at(0xFEB00014), 0xCAFEu);
  EXPECT_EQ(READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(window + 4)), 0xCAFE);
  EXPECT_EQ(bus.lastWidth, kernel::AccessWidth::Word);
  MmUnmapIoSpace(const_cast<UCHAR*>(window), 4098);

  // Ordinary memory is read as it stands.
  ULONG plain = 7;
  EXPECT_EQ(READ_REGISTER_ULONG(&plain), 7u);
}

TEST(PciConfig, ReadsAndWritesGoToTheBus) {
  FakeBus bus;
  ULONG id = 0;
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 0, FakeBus::kPciSlot, &id, 4), 4u);
  EXPECT_EQ(id, 0x56781234u);
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 0, 4, &id, 4), 2u) << "empty slot";
  EXPECT_EQ(id & 0xFFFF, PCI_INVALID_VENDORID);
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 7, 0, &id, 4), 0u) << "no such bus";
  ULONG latency = 0xFF00;
  EXPECT_EQ(HalSetBusDataByOffset(PCIConfiguration, 0, FakeBus::kPciSlot, &latency, 0x0C, 4), 4u);
  EXPECT_EQ(bus.config[0x0D], 0xFF);
  EXPECT_EQ(HalGetBusDataByOffset(Cmos, 0, 0, &id, 0, 4), 0u);
}

TEST(HardwareDescription, ReportedBusesAndInterruptVectors) {
  struct Found {
    int calls = 0;
    ULONG number = 99;
  } found;
  const INTERFACE_TYPE types[] = {Internal, Isa, PCIBus};
  const int expectedCalls[] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    found = Found{};
    const NTSTATUS status = IoQueryDeviceDescription(
        &types[i], nullptr,
        [](PVOID context, INTERFACE_TYPE, ULONG number) -> NTSTATUS {
          auto* f = static_cast<Found*>(context);
          ++f->calls;
          f->number = number;
          return STATUS_SUCCESS;
        },
        &found);
    EXPECT_EQ(found.calls, expectedCalls[i]) << types[i];
    EXPECT_EQ(status, expectedCalls[i] ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND);
  }
  KIRQL irql;
  KAFFINITY affinity;
  EXPECT_EQ(HalGetInterruptVector(Isa, 0, 7, 7, &irql, &affinity), 7u);
  EXPECT_GT(irql, DISPATCH_LEVEL);
  EXPECT_EQ(affinity, 1u);
}

// A device whose service routine reads a status port and queues a DPC.
struct Device {
  PKINTERRUPT interrupt = nullptr;
  KDPC dpc;
  KEVENT dpcRan;
  std::atomic<int> isrCalls{0};
  std::atomic<KIRQL> isrIrql{PASSIVE_LEVEL};
  std::atomic<UCHAR> status{0};
  int shared = 0;  // touched under the interrupt's lock only

  Device() {
    KeInitializeEvent(&dpcRan, NotificationEvent, FALSE);
    KeInitializeDpc(
        &dpc, [](KDPC*, PVOID context, PVOID, PVOID) { KeSetEvent(&static_cast<Device*>(context)->dpcRan, 0, FALSE); },
        this);
  }

  static BOOLEAN Isr(KINTERRUPT*, PVOID context) {
    auto* self = static_cast<Device*>(context);
    self->isrIrql = KeGetCurrentIrql();
    self->status = READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x379));
    ++self->shared;
    ++self->isrCalls;
    KeInsertQueueDpc(&self->dpc, nullptr, nullptr);
    return TRUE;
  }

  NTSTATUS Connect(ULONG line, BOOLEAN share = FALSE) {
    KIRQL irql;
    KAFFINITY affinity;
    const ULONG vector = HalGetInterruptVector(Isa, 0, line, line, &irql, &affinity);
    return IoConnectInterrupt(&interrupt, Isr, this, nullptr, vector, irql, irql, Latched, share, affinity, FALSE);
  }
};

TEST(Interrupts, RaisedLineCallsTheServiceRoutineWhichQueuesItsDpc) {
  FakeBus bus;
  bus.ports[0x379] = 0x40;
  Device device;
  ASSERT_EQ(device.Connect(7), STATUS_SUCCESS);
  EXPECT_TRUE(bus.connectedLines.at(7));

  kernel::RaiseInterrupt(7);
  ASSERT_EQ(WaitBounded(&device.dpcRan), STATUS_SUCCESS);
  EXPECT_EQ(device.isrCalls.load(), 1);
  EXPECT_GT(device.isrIrql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(device.status.load(), 0x40);

  // KeSynchronizeExecution runs under the same lock as the routine.
  const BOOLEAN result = KeSynchronizeExecution(
      device.interrupt,
      [](PVOID context) -> BOOLEAN {
        auto* d = static_cast<Device*>(context);
        return d->shared == 1 && KeGetCurrentIrql() > DISPATCH_LEVEL ? TRUE : FALSE;
      },
      &device);
  EXPECT_TRUE(result);

  IoDisconnectInterrupt(device.interrupt);
  EXPECT_FALSE(bus.connectedLines.at(7));
  KeResetEvent(&device.dpcRan);
  kernel::RaiseInterrupt(7);  // nobody listens: ignored
  kernel::RaiseInterrupt(9);
  LARGE_INTEGER shortWait = test_wait::Milliseconds(20);
  EXPECT_EQ(KeWaitForSingleObject(&device.dpcRan, Executive, KernelMode, FALSE, &shortWait), STATUS_TIMEOUT);
  EXPECT_EQ(device.isrCalls.load(), 1);
}

TEST(Interrupts, ALineIsSharedOnlyWhenBothAgree) {
  FakeBus bus;
  Device first, second, third;
  ASSERT_EQ(first.Connect(5, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(second.Connect(5, FALSE), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(third.Connect(5, TRUE), STATUS_SUCCESS);
  kernel::RaiseInterrupt(5);
  ASSERT_EQ(WaitBounded(&first.dpcRan), STATUS_SUCCESS);
  ASSERT_EQ(WaitBounded(&third.dpcRan), STATUS_SUCCESS) << "a latched line calls every routine";
  IoDisconnectInterrupt(first.interrupt);
  IoDisconnectInterrupt(third.interrupt);
}

TEST(Interrupts, RaisedLevelHoldsOffDelivery) {
  FakeBus bus;
  Device device;
  ASSERT_EQ(device.Connect(3), STATUS_SUCCESS);
  KIRQL old;
  KeRaiseIrql(HIGH_LEVEL, &old);
  kernel::RaiseInterrupt(3);
  // While this thread is above DISPATCH_LEVEL the routine cannot run.
  LARGE_INTEGER shortWait = test_wait::Milliseconds(20);
  EXPECT_EQ(KeWaitForSingleObject(&device.dpcRan, Executive, KernelMode, FALSE, &shortWait), STATUS_TIMEOUT);
  EXPECT_EQ(device.isrCalls.load(), 0);
  KeLowerIrql(old);
  EXPECT_EQ(WaitBounded(&device.dpcRan), STATUS_SUCCESS);
  IoDisconnectInterrupt(device.interrupt);
}

}  // namespace

namespace {

// One full descriptor with up to four partial ones.
struct ResourceList {
  alignas(CM_RESOURCE_LIST) unsigned char bytes[ResourceListSize(4)] = {};
  ULONG count = 0;
  CM_RESOURCE_LIST* list() { return reinterpret_cast<CM_RESOURCE_LIST*>(bytes); }
  ResourceList& Add(UCHAR type, UCHAR share, ULONG start, ULONG length) {
    CM_RESOURCE_LIST* l = list();
    l->Count = 1;
    l->List[0].InterfaceType = Isa;
    // Reached through the buffer, not by indexing past the declared [1].
    constexpr std::size_t kFirstPartial = offsetof(CM_RESOURCE_LIST, List) +
                                          offsetof(CM_FULL_RESOURCE_DESCRIPTOR, PartialResourceList) +
                                          offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors);
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = *reinterpret_cast<CM_PARTIAL_RESOURCE_DESCRIPTOR*>(
        bytes + kFirstPartial + count * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR));
    l->List[0].PartialResourceList.Count = ++count;
    d.Type = type;
    d.ShareDisposition = share;
    if (type == CmResourceTypePort) {
      d.u.Port.Start.QuadPart = start;
      d.u.Port.Length = length;
    } else if (type == CmResourceTypeInterrupt) {
      d.u.Interrupt.Level = d.u.Interrupt.Vector = start;
    } else {
      d.u.Dma.Channel = start;
    }
    return *this;
  }
  ULONG size() const { return ResourceListSize(count); }
};

TEST(Resources, ExclusiveClaimsConflictAndSharedOnesDoNot) {
  DRIVER_OBJECT first{}, second{};
  ResourceList board;
  board.Add(CmResourceTypePort, CmResourceShareDeviceExclusive, 0x300, 8)
      .Add(CmResourceTypeInterrupt, CmResourceShareShared, 5, 1)
      .Add(CmResourceTypeDma, CmResourceShareShared, 5, 1);
  BOOLEAN conflict = TRUE;
  ASSERT_EQ(IoReportResourceUsage(nullptr, &first, board.list(), board.size(), nullptr, nullptr, 0, FALSE, &conflict),
            STATUS_SUCCESS);
  EXPECT_FALSE(conflict);

  const struct {
    UCHAR type;
    UCHAR share;
    ULONG start;
    ULONG length;
    bool conflicts;
  } cases[] = {
      {CmResourceTypePort, CmResourceShareDeviceExclusive, 0x307, 1, true},
      {CmResourceTypePort, CmResourceShareShared, 0x2F8, 9, true},
      {CmResourceTypePort, CmResourceShareDeviceExclusive, 0x308, 8, false},
      {CmResourceTypeInterrupt, CmResourceShareShared, 5, 1, false},
      {CmResourceTypeInterrupt, CmResourceShareDeviceExclusive, 5, 1, true},
      {CmResourceTypeDma, CmResourceShareShared, 5, 1, false},
      {CmResourceTypeDma, CmResourceShareDeviceExclusive, 6, 1, false},
  };
  for (const auto& c : cases) {
    ResourceList other;
    other.Add(c.type, c.share, c.start, c.length);
    EXPECT_EQ(IoReportResourceUsage(nullptr, &second, other.list(), other.size(), nullptr, nullptr, 0, FALSE, &conflict),
              STATUS_SUCCESS);
    EXPECT_EQ(conflict != FALSE, c.conflicts) << int{c.type} << " " << c.start;
  }
  // An empty list gives the first owner's claims back.
  ASSERT_EQ(IoReportResourceUsage(nullptr, &first, nullptr, 0, nullptr, nullptr, 0, FALSE, &conflict), STATUS_SUCCESS);
  ResourceList taken;
  taken.Add(CmResourceTypePort, CmResourceShareDeviceExclusive, 0x300, 8);
  IoReportResourceUsage(nullptr, &second, taken.list(), taken.size(), nullptr, nullptr, 0, FALSE, &conflict);
  EXPECT_FALSE(conflict);
  IoReportResourceUsage(nullptr, &second, nullptr, 0, nullptr, nullptr, 0, FALSE, &conflict);

  EXPECT_EQ(IoReportResourceUsage(nullptr, &first, board.list(), 8, nullptr, nullptr, 0, FALSE, &conflict),
            STATUS_INVALID_PARAMETER)
      << "a list longer than its size";
}

}  // namespace
