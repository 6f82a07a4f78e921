// Deferred procedure calls: queued from a service routine or a timer, run
// in order, one at a time, at DISPATCH_LEVEL on the host's DPC thread.
#pragma once

#include "kernel/nt_types.h"

struct KDPC;
struct DRIVER_OBJECT;

using KDEFERRED_ROUTINE = void(KDPC* dpc, PVOID deferredContext, PVOID systemArgument1,
                               PVOID systemArgument2);
using PKDEFERRED_ROUTINE = KDEFERRED_ROUTINE*;

struct KDPC {
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
  // The host's: queue link, whether queued, the driver that set it up.
  KDPC* NextQueued;
  BOOLEAN Inserted;
  DRIVER_OBJECT* OwnerDriver;
};
using PKDPC = KDPC*;
using PRKDPC = KDPC*;

void KeInitializeDpc(KDPC* dpc, PKDEFERRED_ROUTINE routine, PVOID context);
// FALSE when the DPC is already queued (the arguments are then unchanged).
BOOLEAN KeInsertQueueDpc(KDPC* dpc, PVOID systemArgument1, PVOID systemArgument2);
// TRUE when it was queued and has been taken out; a running DPC runs on.
BOOLEAN KeRemoveQueueDpc(KDPC* dpc);
// Returns when every DPC queued before the call has run.
void KeFlushQueuedDpcs();
