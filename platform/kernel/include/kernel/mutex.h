// Kernel mutexes (owned by a thread, recursive) and fast mutexes (not
// recursive; acquiring one raises to APC_LEVEL).
#pragma once

#include "kernel/event.h"

struct KTHREAD;

struct KMUTEX {
  DISPATCHER_HEADER Header;  // SignalState 1 when free, 1 - depth when owned
  KTHREAD* OwnerThread;
};
using PKMUTEX = KMUTEX*;
using KMUTANT = KMUTEX;

void KeInitializeMutex(KMUTEX* mutex, ULONG level);
// Returns the previous state. Released by a thread that does not own it,
// nothing happens and the state is returned unchanged.
LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN wait);
LONG KeReadStateMutex(KMUTEX* mutex);

struct FAST_MUTEX {
  LONG Count;  // 1 free, 0 owned, below 0 owned with waiters
  KTHREAD* Owner;
  ULONG OldIrql;
  KEVENT Event;
};
using PFAST_MUTEX = FAST_MUTEX*;

void ExInitializeFastMutex(FAST_MUTEX* mutex);
void ExAcquireFastMutex(FAST_MUTEX* mutex);
void ExReleaseFastMutex(FAST_MUTEX* mutex);
BOOLEAN ExTryToAcquireFastMutex(FAST_MUTEX* mutex);
