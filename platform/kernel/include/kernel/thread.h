// System threads. Each runs a driver routine on a thread of its own; its
// object is signalled when the routine returns or calls
// PsTerminateSystemThread, so a driver waits for it to end with
// KeWaitForSingleObject. The host also joins, when a driver stops, every
// thread the driver started.
#pragma once

#include "kernel/object.h"

struct KTHREAD;
using PKTHREAD = KTHREAD*;
using PRKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;

struct CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
};

using KSTART_ROUTINE = void(PVOID context);
using PKSTART_ROUTINE = KSTART_ROUTINE*;

inline constexpr KPRIORITY LOW_PRIORITY = 0;
inline constexpr KPRIORITY LOW_REALTIME_PRIORITY = 16;
inline constexpr KPRIORITY HIGH_PRIORITY = 31;

// The handle is closed with ZwClose. Process, attributes and access are
// accepted and ignored.
NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                              HANDLE process, CLIENT_ID* clientId, PKSTART_ROUTINE startRoutine,
                              PVOID context);
// Ends the calling system thread (it unwinds the thread's stack, so a
// driver's catch(...) must rethrow). Called on another thread it does nothing
// and answers STATUS_INVALID_PARAMETER.
NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);

PKTHREAD KeGetCurrentThread();
PETHREAD PsGetCurrentThread();
HANDLE PsGetCurrentThreadId();

// Priorities are recorded, not applied: user space cannot claim real-time
// scheduling. Returns the previous priority.
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KPRIORITY KeQueryPriorityThread(PKTHREAD thread);
