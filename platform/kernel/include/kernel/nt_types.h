// The scalar and small structured types NT drivers are written in. The
// Win32 scalars (ULONG, LONG, USHORT, ...) come from wintypes/wintypes.h; this adds
// the kernel's own. Everything is in the global namespace, as drivers expect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wintypes/wintypes.h"

using VOID = void;
using PVOID = void*;
using CHAR = char;
using CCHAR = char;
using UCHAR = std::uint8_t;
using CSHORT = std::int16_t;
using BOOLEAN = std::uint8_t;
using ULONG64 = std::uint64_t;
using LONG64 = std::int64_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using PUCHAR = UCHAR*;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using ACCESS_MASK = ULONG;
using KAFFINITY = ULONG_PTR;
using KPRIORITY = LONG;
using KIRQL = UCHAR;
using KPROCESSOR_MODE = CCHAR;
using NTSTATUS = LONG;
using HANDLE = void*;

union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
using PHYSICAL_ADDRESS = LARGE_INTEGER;

// A counted UTF-16 string; Length and MaximumLength in bytes, no terminator
// required.
struct UNICODE_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;

struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};

inline constexpr KPROCESSOR_MODE KernelMode = 0;
inline constexpr KPROCESSOR_MODE UserMode = 1;

inline constexpr ULONG PAGE_SIZE = 4096;
inline constexpr ULONG PAGE_SHIFT = 12;

// Pages touched by [va, va + size).
inline ULONG ADDRESS_AND_SIZE_TO_SPAN_PAGES(const void* va, ULONG size) {
  const ULONG offset = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(va) & (PAGE_SIZE - 1));
  return size == 0 ? 0 : (offset + size + PAGE_SIZE - 1) >> PAGE_SHIFT;
}

// Standard access rights.
inline constexpr ACCESS_MASK DELETE = 0x00010000;
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
inline constexpr ACCESS_MASK GENERIC_EXECUTE = 0x20000000;
inline constexpr ACCESS_MASK GENERIC_ALL = 0x10000000;
inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001F03FF;
inline constexpr ACCESS_MASK FILE_READ_ATTRIBUTES = 0x0080;
inline constexpr ACCESS_MASK FILE_ALL_ACCESS = 0x001F01FF;
