// Spin locks. Acquiring raises the caller to DISPATCH_LEVEL; a contended
// lock spins briefly and then yields the processor, since the holder may
// have been preempted (this is user space).
#pragma once

#include "kernel/irql.h"

using KSPIN_LOCK = ULONG_PTR;
using PKSPIN_LOCK = KSPIN_LOCK*;

void KeInitializeSpinLock(KSPIN_LOCK* lock);
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);
BOOLEAN KeTestSpinLock(KSPIN_LOCK* lock);
