// Time as drivers read it, all from the host clock (kernel/clock.h), so a
// time scale set for a benchmark applies to counters, delays and time-outs
// alike.
#pragma once

#include "kernel/nt_types.h"
#include "kernel/ntstatus.h"

// The performance counter: host time in 100-ns units; frequency 10 MHz.
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency);
// System time: 100-ns units since 1601-01-01 UTC; the wall clock when the
// host started, advanced by host time since.
void KeQuerySystemTime(PLARGE_INTEGER currentTime);
// Host time since start, 100-ns units.
ULONGLONG KeQueryInterruptTime();

// Busy-waits (no yield) for that many microseconds of host time.
void KeStallExecutionProcessor(ULONG microseconds);
// Sleeps: negative interval relative in 100-ns units, positive an absolute
// system time. Returns STATUS_SUCCESS.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);
