#include "kernel/event.h"

#include "dispatcher_internal.h"

using namespace kernel::detail;

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN signalled) {
  InitializeHeader(&event->Header, type == NotificationEvent ? kNotificationEvent : kSynchronizationEvent,
                   signalled ? 1 : 0);
}

LONG KeSetEvent(KEVENT* event, KPRIORITY, BOOLEAN) {
  std::lock_guard lock(DispatcherLock());
  const LONG previous = event->Header.SignalState;
  event->Header.SignalState = 1;
  if (previous == 0 && event->Header.WaitListHead) WakeWaitersLocked(&event->Header);
  return previous;
}

LONG KeResetEvent(KEVENT* event) {
  std::lock_guard lock(DispatcherLock());
  const LONG previous = event->Header.SignalState;
  event->Header.SignalState = 0;
  return previous;
}

void KeClearEvent(KEVENT* event) { KeResetEvent(event); }

LONG KeReadStateEvent(KEVENT* event) {
  std::lock_guard lock(DispatcherLock());
  return event->Header.SignalState;
}
