// Kernel events. A notification event stays signalled until reset and
// releases every waiter; a synchronization event releases one waiter and
// resets itself.
#pragma once

#include "kernel/dispatcher.h"

enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };

struct KEVENT {
  DISPATCHER_HEADER Header;
};
using PKEVENT = KEVENT*;
using PRKEVENT = KEVENT*;

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN signalled);
// Returns the previous state. The increment and wait flag are accepted and
// ignored.
LONG KeSetEvent(KEVENT* event, KPRIORITY increment, BOOLEAN wait);
LONG KeResetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
LONG KeReadStateEvent(KEVENT* event);
