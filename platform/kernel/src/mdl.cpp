#include "kernel/mdl.h"

#include <cstdint>
#include <new>

#include "kernel/caller_buffers.h"
#include "kernel/irp.h"
#include "physical_memory.h"

namespace {

constexpr kernel::PhysicalAddress kAnyAddress = 0xFFFFFFFF;

void* DescribedAddress(PMDL mdl) { return MmGetMdlVirtualAddress(mdl); }

}  // namespace

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN, IRP* irp) {
  if (length == 0) return nullptr;
  auto* mdl = new (std::nothrow) MDL{};
  if (!mdl) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(virtualAddress);
  mdl->Size = sizeof(MDL);
  mdl->StartVa = reinterpret_cast<PVOID>(address & ~std::uintptr_t{PAGE_SIZE - 1});
  mdl->ByteOffset = static_cast<ULONG>(address & (PAGE_SIZE - 1));
  mdl->ByteCount = length;
  if (irp && !secondaryBuffer && !irp->MdlAddress) irp->MdlAddress = mdl;
  return mdl;
}

void IoFreeMdl(PMDL mdl) {
  if (!mdl) return;
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) MmUnlockPages(mdl);
  delete mdl;
}

NTSTATUS MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE accessMode, LOCK_OPERATION) {
  if (!mdl || (mdl->MdlFlags & MDL_PAGES_LOCKED)) return STATUS_INVALID_PARAMETER;
  void* system = nullptr;
  if (accessMode == UserMode) {
    const auto address = reinterpret_cast<std::uintptr_t>(DescribedAddress(mdl));
    if (address > UINT32_MAX) return STATUS_ACCESS_VIOLATION;
    system = kernel::ResolveCallerBuffer(static_cast<kernel::CallerAddress>(address), mdl->ByteCount);
  } else {
    system = DescribedAddress(mdl);
  }
  if (!system) return STATUS_ACCESS_VIOLATION;
  // Locked pages get a physical range of their own, for bus-master transfers.
  const kernel::PhysicalAddress physical = kernel::detail::AssignPhysical(system, mdl->ByteCount, kAnyAddress, false);
  if (physical == 0) return STATUS_INSUFFICIENT_RESOURCES;
  mdl->MappedSystemVa = system;
  mdl->PhysicalBase = physical;
  mdl->LockedMode = accessMode;
  mdl->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA;
  return STATUS_SUCCESS;
}

void MmUnlockPages(PMDL mdl) {
  if (!mdl || !(mdl->MdlFlags & MDL_PAGES_LOCKED)) return;
  kernel::detail::ReleasePhysical(mdl->PhysicalBase);
  mdl->PhysicalBase = 0;
  mdl->MappedSystemVa = nullptr;
  mdl->MdlFlags &= static_cast<CSHORT>(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA));
}

void MmBuildMdlForNonPagedPool(PMDL mdl) {
  if (!mdl) return;
  void* system = DescribedAddress(mdl);
  mdl->MappedSystemVa = system;
  mdl->PhysicalBase = kernel::detail::PhysicalOf(system);
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, MM_PAGE_PRIORITY) {
  if (!mdl || !(mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL))) return nullptr;
  return mdl->MappedSystemVa;
}

PVOID MmGetSystemAddressForMdl(PMDL mdl) { return MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority); }

PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE) { return MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority); }

void MmUnmapLockedPages(PVOID, PMDL) {}
