#include "kernel/dma.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>

#include "driver_scope.h"
#include "kernel/bus.h"
#include "kernel/irql.h"
#include "physical_memory.h"

struct ADAPTER_OBJECT {
  DEVICE_DESCRIPTION description;
  ULONG mapRegisters;
  // A system adapter's map registers: pages below 16 MB that stand in for a
  // transfer whose buffer lies above what the DMA controller can address.
  void* mapPages = nullptr;
  kernel::PhysicalAddress mapPhysical = 0;
  struct Staged {
    char* buffer = nullptr;  // where the transfer's bytes belong
    std::size_t pageOffset = 0;  // where they sit in the map registers
    ULONG length = 0;
    bool toDevice = false;
  };
  std::optional<Staged> staged;  // the mapped transfer runs through the map registers
  std::mutex lock;
  bool held = false;
  struct Waiter {
    DEVICE_OBJECT* device;
    PDRIVER_CONTROL routine;
    PVOID context;
  };
  std::deque<Waiter> waiting;
};

namespace {

constexpr kernel::PhysicalAddress kIsaLimit = 0x00FFFFFF;
constexpr kernel::PhysicalAddress kAnyAddress = 0xFFFFFFFF;
constexpr ULONG kSystemMapRegisters = 16;
constexpr ULONG kMasterMapRegisters = 256;

// An address of our own standing for the map registers; drivers only pass it back.
int mapRegisterToken;

bool IsSystemAdapter(const ADAPTER_OBJECT* adapter) { return !adapter->description.Master; }

kernel::PhysicalAddress HighestAddress(const ADAPTER_OBJECT* adapter) {
  const DEVICE_DESCRIPTION& d = adapter->description;
  const bool wide = d.Master && (d.Dma32BitAddresses || d.InterfaceType == PCIBus);
  return wide ? kAnyAddress : kIsaLimit;
}

// Runs an execution routine as the I/O manager does: at DISPATCH_LEVEL,
// with the device's current packet. Returns whether the adapter stays held.
bool Run(const ADAPTER_OBJECT::Waiter& waiter) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  kernel::detail::DriverScope scope(waiter.device ? waiter.device->DriverObject : nullptr);
  const IO_ALLOCATION_ACTION action =
      waiter.routine(waiter.device, waiter.device ? waiter.device->CurrentIrp : nullptr, &mapRegisterToken,
                     waiter.context);
  KeLowerIrql(old);
  return action == KeepObject;
}

void FreeMapPages(ADAPTER_OBJECT* adapter) {
  if (!adapter->mapPages) return;
  kernel::detail::ReleasePhysicalOf(adapter->mapPages);
  ::operator delete(adapter->mapPages, std::align_val_t{PAGE_SIZE});
  adapter->mapPages = nullptr;
}

bool AllocateMapPages(ADAPTER_OBJECT* adapter) {
  const std::size_t size = std::size_t{adapter->mapRegisters} * PAGE_SIZE;
  adapter->mapPages = ::operator new(size, std::align_val_t{PAGE_SIZE}, std::nothrow);
  if (!adapter->mapPages) return false;
  adapter->mapPhysical = kernel::detail::AssignPhysical(adapter->mapPages, size, kIsaLimit, true);
  if (adapter->mapPhysical != 0) return true;
  ::operator delete(adapter->mapPages, std::align_val_t{PAGE_SIZE});
  adapter->mapPages = nullptr;
  return false;
}

}  // namespace

PADAPTER_OBJECT HalGetAdapter(DEVICE_DESCRIPTION* description, ULONG* numberOfMapRegisters) {
  if (!description || (!description->Master && (description->DmaChannel > 7 || description->DmaChannel == 4)))
    return nullptr;
  auto* adapter = new (std::nothrow) ADAPTER_OBJECT;
  if (!adapter) return nullptr;
  adapter->description = *description;
  const ULONG limit = description->Master ? kMasterMapRegisters : kSystemMapRegisters;
  const ULONG pages = description->MaximumLength / PAGE_SIZE + 1;
  adapter->mapRegisters = std::clamp<ULONG>(pages, 1, limit);
  if (IsSystemAdapter(adapter) && !AllocateMapPages(adapter)) {
    delete adapter;
    return nullptr;
  }
  if (numberOfMapRegisters) *numberOfMapRegisters = adapter->mapRegisters;
  return adapter;
}

PADAPTER_OBJECT IoGetDmaAdapter(DEVICE_OBJECT*, DEVICE_DESCRIPTION* description, ULONG* numberOfMapRegisters) {
  return HalGetAdapter(description, numberOfMapRegisters);
}

void PutDmaAdapter(PADAPTER_OBJECT adapter) {
  if (!adapter) return;
  if (IsSystemAdapter(adapter)) {
    if (kernel::Bus* bus = kernel::CurrentBus()) bus->ReleaseSystemDma(adapter->description.DmaChannel);
  }
  FreeMapPages(adapter);
  delete adapter;
}

PVOID HalAllocateCommonBuffer(PADAPTER_OBJECT adapter, ULONG length, PHYSICAL_ADDRESS* logicalAddress, BOOLEAN) {
  if (!adapter || !logicalAddress || length == 0) return nullptr;
  const std::size_t size = (std::size_t{length} + PAGE_SIZE - 1) & ~std::size_t{PAGE_SIZE - 1};
  void* block = ::operator new(size, std::align_val_t{PAGE_SIZE}, std::nothrow);
  if (!block) return nullptr;
  std::memset(block, 0, size);
  const kernel::PhysicalAddress physical = kernel::detail::AssignPhysical(block, size, HighestAddress(adapter), true);
  if (physical == 0) {
    ::operator delete(block, std::align_val_t{PAGE_SIZE});
    return nullptr;
  }
  logicalAddress->QuadPart = static_cast<LONGLONG>(physical);
  return block;
}

void HalFreeCommonBuffer(PADAPTER_OBJECT, ULONG, PHYSICAL_ADDRESS, PVOID virtualAddress, BOOLEAN) {
  if (!virtualAddress) return;
  kernel::detail::ReleasePhysicalOf(virtualAddress);
  ::operator delete(virtualAddress, std::align_val_t{PAGE_SIZE});
}

NTSTATUS IoAllocateAdapterChannel(PADAPTER_OBJECT adapter, DEVICE_OBJECT* device, ULONG numberOfMapRegisters,
                                  PDRIVER_CONTROL executionRoutine, PVOID context) {
  if (!adapter || !executionRoutine) return STATUS_INVALID_PARAMETER;
  if (numberOfMapRegisters > adapter->mapRegisters) return STATUS_INSUFFICIENT_RESOURCES;
  const ADAPTER_OBJECT::Waiter waiter{device, executionRoutine, context};
  {
    std::lock_guard lock(adapter->lock);
    if (adapter->held) {
      adapter->waiting.push_back(waiter);
      return STATUS_SUCCESS;
    }
    adapter->held = true;
  }
  if (!Run(waiter)) IoFreeAdapterChannel(adapter);
  return STATUS_SUCCESS;
}

void IoFreeAdapterChannel(PADAPTER_OBJECT adapter) {
  if (!adapter) return;
  for (;;) {
    ADAPTER_OBJECT::Waiter next;
    {
      std::lock_guard lock(adapter->lock);
      if (adapter->waiting.empty()) {
        adapter->held = false;
        return;
      }
      next = adapter->waiting.front();
      adapter->waiting.pop_front();
    }
    if (Run(next)) return;  // the next holder keeps it
  }
}

void IoFreeMapRegisters(PADAPTER_OBJECT, PVOID, ULONG) {}

PHYSICAL_ADDRESS IoMapTransfer(PADAPTER_OBJECT adapter, PMDL mdl, PVOID, PVOID currentVa, PULONG length,
                               BOOLEAN writeToDevice) {
  PHYSICAL_ADDRESS physical{};
  if (!adapter || !mdl || !length || mdl->PhysicalBase == 0) return physical;
  const auto start = reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(mdl));
  const auto at = reinterpret_cast<std::uintptr_t>(currentVa);
  if (at < start || at - start >= mdl->ByteCount) {
    *length = 0;
    return physical;
  }
  const std::uintptr_t offset = at - start;
  // Pages are counted where the memory really lies (the caller's address is a token).
  const std::size_t pageOffset = (mdl->PhysicalBase + offset) & (PAGE_SIZE - 1);
  const ULONG coverable = adapter->mapRegisters * PAGE_SIZE - static_cast<ULONG>(pageOffset);
  *length = std::min<ULONG>({*length, static_cast<ULONG>(mdl->ByteCount - offset), coverable});
  physical.QuadPart = static_cast<LONGLONG>(mdl->PhysicalBase + offset);
  if (!IsSystemAdapter(adapter)) return physical;

  // The DMA controller reaches the first 16 MB only: a buffer above goes
  // through the map registers, filled now for the device or copied back
  // when the transfer is flushed.
  adapter->staged.reset();
  if (mdl->PhysicalBase + offset + *length - 1 > kIsaLimit) {
    if (!mdl->MappedSystemVa) {
      *length = 0;
      return PHYSICAL_ADDRESS{};
    }
    char* buffer = static_cast<char*>(mdl->MappedSystemVa) + offset;
    if (writeToDevice) std::memcpy(static_cast<char*>(adapter->mapPages) + pageOffset, buffer, *length);
    adapter->staged = ADAPTER_OBJECT::Staged{buffer, pageOffset, *length, writeToDevice != FALSE};
    physical.QuadPart = static_cast<LONGLONG>(adapter->mapPhysical + pageOffset);
  }
  if (kernel::Bus* bus = kernel::CurrentBus()) {
    bus->ProgramSystemDma(adapter->description.DmaChannel, static_cast<kernel::PhysicalAddress>(physical.QuadPart),
                          *length, writeToDevice != FALSE, adapter->description.AutoInitialize != FALSE);
  }
  return physical;
}

BOOLEAN IoFlushAdapterBuffers(PADAPTER_OBJECT adapter, PMDL, PVOID, PVOID, ULONG, BOOLEAN) {
  if (!adapter) return FALSE;
  if (!IsSystemAdapter(adapter)) return TRUE;
  kernel::Bus* bus = kernel::CurrentBus();
  if (adapter->staged && !adapter->staged->toDevice) {
    // What the device moved so far reaches the caller's buffer.
    const ULONG residue = bus ? std::min(bus->SystemDmaResidue(adapter->description.DmaChannel),
                                         adapter->staged->length)
                              : adapter->staged->length;
    std::memcpy(adapter->staged->buffer, static_cast<char*>(adapter->mapPages) + adapter->staged->pageOffset,
                adapter->staged->length - residue);
  }
  adapter->staged.reset();
  if (bus) bus->ReleaseSystemDma(adapter->description.DmaChannel);
  return TRUE;
}

ULONG HalReadDmaCounter(PADAPTER_OBJECT adapter) {
  if (!adapter || !IsSystemAdapter(adapter)) return 0;
  kernel::Bus* bus = kernel::CurrentBus();
  return bus ? bus->SystemDmaResidue(adapter->description.DmaChannel) : 0;
}
