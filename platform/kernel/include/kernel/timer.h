// Kernel timers, on host time. A timer is signalled when it expires (a
// notification timer stays so, a synchronization timer releases one
// waiter), queues its DPC if it has one, and a periodic timer is set again
// a period later; periods missed while the host was busy are skipped, not
// fired in a burst.
#pragma once

#include "kernel/dispatcher.h"
#include "kernel/dpc.h"

enum TIMER_TYPE { NotificationTimer, SynchronizationTimer };

struct KTIMER {
  DISPATCHER_HEADER Header;
  LONGLONG DueTime;  // host ticks
  LONG Period;       // milliseconds, 0 one-shot
  KDPC* Dpc;
  ULONGLONG Sequence;  // the host's key in its timer queue
  BOOLEAN Inserted;
};
using PKTIMER = KTIMER*;

void KeInitializeTimer(KTIMER* timer);  // a notification timer
void KeInitializeTimerEx(KTIMER* timer, TIMER_TYPE type);
// Due time: negative relative (100-ns units), positive absolute system time.
// Returns TRUE when the timer was already set (it is set anew).
BOOLEAN KeSetTimer(KTIMER* timer, LARGE_INTEGER dueTime, KDPC* dpc);
BOOLEAN KeSetTimerEx(KTIMER* timer, LARGE_INTEGER dueTime, LONG periodMilliseconds, KDPC* dpc);
// TRUE when the timer was set. A DPC already queued is left queued.
BOOLEAN KeCancelTimer(KTIMER* timer);
BOOLEAN KeReadStateTimer(KTIMER* timer);
