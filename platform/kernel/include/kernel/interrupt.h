// Interrupt objects. A driver connects a service routine to a vector; the
// vector is the bus's interrupt line (HalGetInterruptVector hands the line
// back as the vector). When the bus raises the line (kernel::RaiseInterrupt)
// the host calls the routine on its interrupt thread, at the object's level
// and under its spin lock, while no other thread runs above DISPATCH_LEVEL.
#pragma once

#include "kernel/spin_lock.h"
#include "kernel/ntstatus.h"

struct KINTERRUPT;
using PKINTERRUPT = KINTERRUPT*;

enum KINTERRUPT_MODE { LevelSensitive, Latched };

using KSERVICE_ROUTINE = BOOLEAN(KINTERRUPT* interrupt, PVOID serviceContext);
using PKSERVICE_ROUTINE = KSERVICE_ROUTINE*;
using KSYNCHRONIZE_ROUTINE = BOOLEAN(PVOID synchronizeContext);
using PKSYNCHRONIZE_ROUTINE = KSYNCHRONIZE_ROUTINE*;

// spinLock may be nullptr (the object then has its own). A line already
// connected without sharing, or connected now without sharing while taken,
// answers STATUS_INVALID_PARAMETER. On a shared level-sensitive line the
// routines are called until one claims the interrupt; on a latched line all
// are called.
NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine,
                            PVOID serviceContext, PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql,
                            KIRQL synchronizeIrql, KINTERRUPT_MODE mode, BOOLEAN shareVector,
                            KAFFINITY processorEnableMask, BOOLEAN floatingSave);
// Returns when the routine is no longer running and will not be called again.
void IoDisconnectInterrupt(PKINTERRUPT interruptObject);

// Runs the routine as the service routine runs: at the synchronize level
// under the interrupt's spin lock. Returns the routine's result.
BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context);
KIRQL KeAcquireInterruptSpinLock(PKINTERRUPT interrupt);
void KeReleaseInterruptSpinLock(PKINTERRUPT interrupt, KIRQL oldIrql);
