// Memory descriptors: a driver describes a buffer, locks it, and reaches it
// through a system address (and, for DMA, its physical address). For
// UserMode the virtual address is a caller's 32-bit buffer address (see
// caller_buffers.h); for KernelMode it is host memory.
#pragma once

#include <cstdint>

#include "kernel/ntstatus.h"

struct IRP;

struct MDL {
  MDL* Next;
  CSHORT Size;
  CSHORT MdlFlags;
  PVOID StartVa;  // page-aligned start of the described range
  ULONG ByteCount;
  ULONG ByteOffset;
  PVOID MappedSystemVa;
  // The host's: the physical address of byte 0 while locked (0 when none),
  // and the mode the pages were locked for.
  ULONGLONG PhysicalBase;
  KPROCESSOR_MODE LockedMode;
};
using PMDL = MDL*;

inline constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;

enum LOCK_OPERATION { IoReadAccess, IoWriteAccess, IoModifyAccess };
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };

// With an IRP whose MdlAddress is empty (and not secondary), the MDL becomes
// the IRP's. nullptr for a zero length.
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, IRP* irp);
void IoFreeMdl(PMDL mdl);

// Locks the described range. Where NT raises an exception this answers
// STATUS_ACCESS_VIOLATION: a UserMode range that is not wholly inside one
// registered caller buffer, or a KernelMode null address.
NTSTATUS MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE accessMode, LOCK_OPERATION operation);
void MmUnlockPages(PMDL mdl);
// For host memory that needs no locking (pool, extensions).
void MmBuildMdlForNonPagedPool(PMDL mdl);

// The system (host) address of a locked MDL's data, or nullptr.
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, MM_PAGE_PRIORITY priority);
PVOID MmGetSystemAddressForMdl(PMDL mdl);
PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE accessMode);
void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);

// The described address, computed as an integer: a caller-buffer address in
// the first page has a StartVa of 0, and no pointer may be offset from null.
inline PVOID MmGetMdlVirtualAddress(PMDL mdl) {
  return reinterpret_cast<PVOID>(reinterpret_cast<std::uintptr_t>(mdl->StartVa) + mdl->ByteOffset);
}
inline ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }
inline ULONG MmGetMdlByteOffset(PMDL mdl) { return mdl->ByteOffset; }
