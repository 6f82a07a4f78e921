// Caller buffers behind 32-bit addresses, locking them, physical addresses
// of host memory, and DMA adapters.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "fake_bus.h"
#include "kernel/ntddk.h"

namespace {

using kernel::CallerAddress;
using kernel::RegisterCallerBuffer;
using kernel::ResolveCallerBuffer;
using kernel::UnregisterCallerBuffer;

TEST(CallerBuffers, RangesInsideTheBufferResolveAndOthersAreRefused) {
  std::vector<char> buffer(1000);
  const CallerAddress base = RegisterCallerBuffer(buffer.data(), buffer.size());
  ASSERT_NE(base, 0u);
  EXPECT_EQ(base & 0xFFF, reinterpret_cast<std::uintptr_t>(buffer.data()) & 0xFFF);

  const struct {
    std::int64_t offset;
    std::size_t length;
    bool resolves;
  } cases[] = {
      {0, 1000, true},    {10, 990, true},  {999, 1, true},  {1000, 0, true},
      {0, 1001, false},   {10, 991, false}, {1000, 1, false}, {-1, 1, false},
      {4096, 1, false},
  };
  for (const auto& c : cases) {
    const auto address = static_cast<CallerAddress>(base + c.offset);
    void* resolved = ResolveCallerBuffer(address, c.length);
    if (c.resolves) {
      EXPECT_EQ(resolved, buffer.data() + c.offset) << c.offset << "+" << c.length;
    } else {
      EXPECT_EQ(resolved, nullptr) << c.offset << "+" << c.length;
    }
  }
  EXPECT_EQ(ResolveCallerBuffer(0x12345678, 4), nullptr) << "never registered";
  EXPECT_EQ(ResolveCallerBuffer(0, 4), nullptr);

  EXPECT_TRUE(UnregisterCallerBuffer(base));
  EXPECT_FALSE(UnregisterCallerBuffer(base));
  EXPECT_EQ(ResolveCallerBuffer(base, 1), nullptr);
}

TEST(CallerBuffers, RefusesEmptyOrHugeBuffers) {
  char byte;
  EXPECT_EQ(RegisterCallerBuffer(&byte, 0), 0u);
  EXPECT_EQ(RegisterCallerBuffer(nullptr, 10), 0u);
  EXPECT_EQ(RegisterCallerBuffer(&byte, std::size_t{2} << 30), 0u);
}

TEST(CallerBuffers, AddressesAreDistinctAcrossThreadsAndNotReusedAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::vector<CallerAddress>> made(kThreads);
  std::vector<char> memory(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(RegisterCallerBuffer(memory.data(), memory.size()));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<CallerAddress> all;
  for (const auto& list : made) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(all.count(0), 0u);
  const CallerAddress first = *all.begin();
  for (CallerAddress address : all) EXPECT_TRUE(UnregisterCallerBuffer(address));
  const CallerAddress again = RegisterCallerBuffer(memory.data(), memory.size());
  EXPECT_EQ(all.count(again), 0u) << "a freed address is not handed out again at once";
  EXPECT_NE(again, first);
  UnregisterCallerBuffer(again);
}

TEST(Mdls, UserModeLockNeedsARegisteredRange) {
  std::vector<UCHAR> samples(256);
  kernel::ScopedCallerBuffer registered(samples.data(), samples.size());
  ASSERT_NE(registered.address(), 0u);
  auto* userAddress = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(registered.address()));

  PMDL mdl = IoAllocateMdl(userAddress, 256, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  ASSERT_EQ(MmProbeAndLockPages(mdl, UserMode, IoWriteAccess), STATUS_SUCCESS);
  auto* system = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
  ASSERT_EQ(system, samples.data());
  EXPECT_EQ(MmGetMdlVirtualAddress(mdl), userAddress);
  // While locked, the buffer has a physical address a bus master can use.
  system[5] = 0x5A;
  void* mapped = kernel::HostPhysicalMemory().Map(mdl->PhysicalBase + 5, 1);
  EXPECT_EQ(mapped, system + 5);
  MmUnlockPages(mdl);
  EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), nullptr);
  IoFreeMdl(mdl);

  PMDL tooLong = IoAllocateMdl(userAddress, 257, FALSE, FALSE, nullptr);
  EXPECT_EQ(MmProbeAndLockPages(tooLong, UserMode, IoWriteAccess), STATUS_ACCESS_VIOLATION);
  IoFreeMdl(tooLong);
  // Unknown addresses, also ones in the first page (a page base of 0).
  for (const ULONG_PTR token : {ULONG_PTR{0x7000}, ULONG_PTR{0x123}, ULONG_PTR{0xFFF}}) {
    PMDL unknown = IoAllocateMdl(reinterpret_cast<PVOID>(token), 16, FALSE, FALSE, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(MmGetMdlVirtualAddress(unknown)), token);
    EXPECT_EQ(MmProbeAndLockPages(unknown, UserMode, IoWriteAccess), STATUS_ACCESS_VIOLATION) << token;
    IoFreeMdl(unknown);
  }
  EXPECT_EQ(IoAllocateMdl(userAddress, 0, FALSE, FALSE, nullptr), nullptr);
}

TEST(PhysicalMemory, NonPagedMemoryHasAddressesTheBusCanMap) {
  auto* pool = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 100, 0x74736574));
  ASSERT_NE(pool, nullptr);
  const PHYSICAL_ADDRESS physical = MmGetPhysicalAddress(pool + 10);
  ASSERT_NE(physical.QuadPart, 0);
  EXPECT_LE(physical.QuadPart, 0xFFFFFFFFLL);
  EXPECT_EQ(physical.QuadPart & 0xFFF, reinterpret_cast<std::uintptr_t>(pool + 10) & 0xFFF);
  EXPECT_EQ(kernel::HostPhysicalMemory().Map(physical.QuadPart, 90), pool + 10);
  EXPECT_EQ(kernel::HostPhysicalMemory().Map(physical.QuadPart, 91), nullptr) << "past the block";
  EXPECT_EQ(kernel::HostPhysicalMemory().Map(physical.QuadPart - 11, 1), nullptr) << "before the block";
  ExFreePool(pool);
  EXPECT_EQ(kernel::HostPhysicalMemory().Map(physical.QuadPart, 1), nullptr) << "freed";

  void* paged = ExAllocatePool(PagedPool, 100);
  EXPECT_EQ(MmGetPhysicalAddress(paged).QuadPart, 0);
  ExFreePool(paged);

  PHYSICAL_ADDRESS isaLimit;
  isaLimit.QuadPart = 0x00FFFFFF;
  void* contiguous = MmAllocateContiguousMemory(3 * PAGE_SIZE, isaLimit);
  ASSERT_NE(contiguous, nullptr);
  const PHYSICAL_ADDRESS low = MmGetPhysicalAddress(contiguous);
  EXPECT_GT(low.QuadPart, 0);
  EXPECT_LE(low.QuadPart + 3 * PAGE_SIZE - 1, 0x00FFFFFF);
  MmFreeContiguousMemory(contiguous);
}

TEST(Dma, CommonBuffersOfABusMaster) {
  DEVICE_DESCRIPTION description{};
  description.Version = DEVICE_DESCRIPTION_VERSION;
  description.Master = TRUE;
  description.Dma32BitAddresses = TRUE;
  description.InterfaceType = PCIBus;
  description.MaximumLength = 0x40000;
  ULONG mapRegisters = 0;
  PADAPTER_OBJECT adapter = IoGetDmaAdapter(nullptr, &description, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(mapRegisters, 0x40000 / PAGE_SIZE + 1);

  PHYSICAL_ADDRESS logical{};
  auto* ring = static_cast<USHORT*>(HalAllocateCommonBuffer(adapter, 0x40000, &logical, FALSE));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(logical.QuadPart & 0xFFF, 0);
  // The device writes sample 3 through its physical address; the driver sees it.
  auto* target = static_cast<USHORT*>(kernel::HostPhysicalMemory().Map(logical.QuadPart + 6, 2));
  ASSERT_EQ(target, ring + 3);
  *target = 0x1234;
  EXPECT_EQ(ring[3], 0x1234);
  HalFreeCommonBuffer(adapter, 0x40000, logical, ring, FALSE);
  PutDmaAdapter(adapter);
}

TEST(Dma, SystemAdapterProgramsTheBusChannelThroughItsMapRegisters) {
  FakeBus bus;
  DEVICE_DESCRIPTION description{};
  description.InterfaceType = Isa;
  description.DmaChannel = 5;
  description.DmaWidth = Width16Bits;
  description.MaximumLength = 16'000'000;
  ULONG mapRegisters = 0;
  PADAPTER_OBJECT adapter = HalGetAdapter(&description, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(mapRegisters, 16u);

  std::vector<UCHAR> destination(3 * PAGE_SIZE);
  kernel::ScopedCallerBuffer registered(destination.data(), destination.size());
  auto* userAddress = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(registered.address()));
  PMDL mdl = IoAllocateMdl(userAddress, static_cast<ULONG>(destination.size()), FALSE, FALSE, nullptr);
  ASSERT_EQ(MmProbeAndLockPages(mdl, UserMode, IoWriteAccess), STATUS_SUCCESS);

  struct Grant {
    PVOID mapRegisterBase = nullptr;
    int calls = 0;
  } grant;
  ASSERT_EQ(IoAllocateAdapterChannel(adapter, nullptr, 4,
                                     [](DEVICE_OBJECT*, IRP*, PVOID base, PVOID context) {
                                       auto* g = static_cast<Grant*>(context);
                                       g->mapRegisterBase = base;
                                       ++g->calls;
                                       return KeepObject;
                                     },
                                     &grant),
            STATUS_SUCCESS);
  EXPECT_EQ(grant.calls, 1);
  EXPECT_EQ(IoAllocateAdapterChannel(adapter, nullptr, 17,
                                     [](DEVICE_OBJECT*, IRP*, PVOID, PVOID) { return DeallocateObject; }, nullptr),
            STATUS_INSUFFICIENT_RESOURCES)
      << "more map registers than the adapter has";

  ULONG length = 2 * PAGE_SIZE;
  PVOID current = static_cast<char*>(MmGetMdlVirtualAddress(mdl)) + 100;
  const PHYSICAL_ADDRESS physical = IoMapTransfer(adapter, mdl, grant.mapRegisterBase, current, &length, FALSE);
  EXPECT_EQ(length, 2u * PAGE_SIZE);
  EXPECT_EQ(bus.dmaChannel, 5u);
  EXPECT_EQ(bus.dmaAddress, static_cast<kernel::PhysicalAddress>(physical.QuadPart));
  EXPECT_EQ(bus.dmaLength, 2u * PAGE_SIZE);
  EXPECT_FALSE(bus.dmaToDevice);
  // The caller's buffer lies above 16 MB: the transfer runs through the map
  // registers, below 16 MB, and what the device moved comes back at the flush.
  EXPECT_LE(static_cast<kernel::PhysicalAddress>(physical.QuadPart) + length - 1, 0x00FFFFFFu);
  EXPECT_EQ(physical.QuadPart % PAGE_SIZE,
            static_cast<LONGLONG>(reinterpret_cast<std::uintptr_t>(destination.data() + 100) % PAGE_SIZE));
  auto* staged = static_cast<UCHAR*>(kernel::HostPhysicalMemory().Map(physical.QuadPart, length));
  ASSERT_NE(staged, nullptr);
  for (ULONG i = 0; i < length; ++i) staged[i] = static_cast<UCHAR>(i * 7);
  bus.dmaResidue = 96;
  EXPECT_TRUE(IoFlushAdapterBuffers(adapter, mdl, grant.mapRegisterBase, current, length, FALSE));
  EXPECT_EQ(HalReadDmaCounter(adapter), 96u);
  for (ULONG i = 0; i < length - 96; ++i) ASSERT_EQ(destination[100 + i], static_cast<UCHAR>(i * 7)) << i;
  EXPECT_EQ(destination[100 + length - 96], 0) << "bytes the device did not move stay as they were";

  // Towards the device the bytes are in the map registers when the channel starts.
  for (std::size_t i = 0; i < destination.size(); ++i) destination[i] = static_cast<UCHAR>(i);
  length = 64;
  const PHYSICAL_ADDRESS out = IoMapTransfer(adapter, mdl, grant.mapRegisterBase, current, &length, TRUE);
  EXPECT_TRUE(bus.dmaToDevice);
  EXPECT_EQ(bus.dmaAddress, static_cast<kernel::PhysicalAddress>(out.QuadPart));
  auto* outgoing = static_cast<UCHAR*>(kernel::HostPhysicalMemory().Map(out.QuadPart, length));
  ASSERT_NE(outgoing, nullptr);
  EXPECT_EQ(std::vector<UCHAR>(outgoing, outgoing + length),
            std::vector<UCHAR>(destination.begin() + 100, destination.begin() + 164));
  EXPECT_TRUE(IoFlushAdapterBuffers(adapter, mdl, grant.mapRegisterBase, current, length, TRUE));

  IoFreeAdapterChannel(adapter);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  PutDmaAdapter(adapter);
}

TEST(Dma, SystemAdaptersGetMapRegistersByTheirLongestTransfer) {
  struct Case {
    ULONG channel;
    DMA_WIDTH width;
    ULONG maximumLength;
    ULONG mapRegisters;  // 0: no adapter
  };
  const Case cases[] = {
      {1, Width8Bits, 0xFFFF, 16}, {5, Width16Bits, 16'000'000, 16}, {2, Width8Bits, 2 * PAGE_SIZE, 3},
      {4, Width16Bits, 0xFFFF, 0},  {8, Width8Bits, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    DEVICE_DESCRIPTION description{};
    description.InterfaceType = Isa;
    description.DmaChannel = c.channel;
    description.DmaWidth = c.width;
    description.MaximumLength = c.maximumLength;
    ULONG mapRegisters = 0;
    PADAPTER_OBJECT adapter = HalGetAdapter(&description, &mapRegisters);
    EXPECT_EQ(adapter != nullptr, c.mapRegisters != 0) << "channel " << c.channel;
    if (adapter) {
      EXPECT_EQ(mapRegisters, c.mapRegisters) << "channel " << c.channel;
    }
    PutDmaAdapter(adapter);
  }
}

}  // namespace
