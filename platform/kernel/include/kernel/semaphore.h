// Counting semaphores.
#pragma once

#include "kernel/dispatcher.h"

struct KSEMAPHORE {
  DISPATCHER_HEADER Header;  // SignalState = the count
  LONG Limit;
};
using PKSEMAPHORE = KSEMAPHORE*;

void KeInitializeSemaphore(KSEMAPHORE* semaphore, LONG count, LONG limit);
// Adds adjustment to the count; returns the previous count. A release past
// the limit changes nothing and answers -1.
LONG KeReleaseSemaphore(KSEMAPHORE* semaphore, KPRIORITY increment, LONG adjustment, BOOLEAN wait);
LONG KeReadStateSemaphore(KSEMAPHORE* semaphore);
