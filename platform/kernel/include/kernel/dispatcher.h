// Waitable kernel objects. Every one starts with a DISPATCHER_HEADER, so
// KeWaitForSingleObject and KeWaitForMultipleObjects take any of them
// (events, mutexes, semaphores, timers, threads). Objects live in the
// driver's memory and need no destruction, but must not be freed or moved
// while a thread waits on them.
#pragma once

#include "kernel/ntstatus.h"

struct KWAIT_ENTRY;  // the host's record of one waiter on one object

struct DISPATCHER_HEADER {
  UCHAR Type;  // which kind of object (host numbering)
  UCHAR Reserved[3];
  LONG SignalState;
  KWAIT_ENTRY* WaitListHead;
};

enum WAIT_TYPE { WaitAll, WaitAny };
enum KWAIT_REASON { Executive = 0, UserRequest = 6, Suspended = 5 };

inline constexpr ULONG MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr ULONG THREAD_WAIT_OBJECTS = 3;

struct KWAIT_BLOCK {  // accepted for the NT shape; the host keeps its own
  ULONG_PTR Reserved[6];
};

// Timeout: nullptr waits without limit; negative is relative, in 100-ns
// units of host time; positive is an absolute system time (KeQuerySystemTime);
// zero only tests. Returns STATUS_SUCCESS (STATUS_WAIT_0 + index for WaitAny)
// or STATUS_TIMEOUT. Reason, mode and alertable are accepted and ignored.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, PLARGE_INTEGER timeout);
// Count above MAXIMUM_WAIT_OBJECTS (or 0) answers STATUS_INVALID_PARAMETER.
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType,
                                  KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                                  PLARGE_INTEGER timeout, KWAIT_BLOCK* waitBlocks);
#define KeWaitForMutexObject KeWaitForSingleObject
