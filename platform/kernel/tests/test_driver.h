// A small driver the tests run in the host: one device \Device\TestDev0
// with the link TESTDEV0, an echo request, a request it leaves pending until
// the test releases it, counters of what reached it, and a system thread
// that runs from entry to unload.
#pragma once

#include <atomic>

#include "kernel/ntddk.h"

namespace test_driver {

inline constexpr char kService[] = "KTESTDRV";
inline constexpr char kDosName[] = "\\\\.\\TESTDEV0";

// Copies the input back to the output; a too-short output is refused with
// STATUS_BUFFER_TOO_SMALL.
inline constexpr ULONG kEcho = CTL_CODE(0x5000, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Left pending until Release() (or cancelled); then completes with the
// input's first ULONG + 1 in the output.
inline constexpr ULONG kPend = CTL_CODE(0x5000, 0x901, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Needs write access.
inline constexpr ULONG kWriteOnly = CTL_CODE(0x5000, 0x902, METHOD_BUFFERED, FILE_WRITE_ACCESS);
// Answers at once with no data (the benchmark's request).
inline constexpr ULONG kNothing = CTL_CODE(0x5000, 0x903, METHOD_BUFFERED, FILE_ANY_ACCESS);

struct Counters {
  std::atomic<int> creates{0};
  std::atomic<int> cleanups{0};
  std::atomic<int> closes{0};
  std::atomic<int> unloads{0};
  std::atomic<bool> threadRan{false};
  std::atomic<bool> threadEnded{false};
};

Counters& counters();
void ResetCounters();

// Registers the driver's entry with the host (idempotent).
void Register();
// Completes the request left pending by kPend, if any.
void Release();
// Whether a kPend request is waiting.
bool HasPending();

}  // namespace test_driver
