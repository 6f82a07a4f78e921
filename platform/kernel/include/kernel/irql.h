// Interrupt request levels, kept minimal: each thread has a level; a thread
// above DISPATCH_LEVEL holds off the delivery of interrupts (as a single
// processor would), so a driver that raises its level around a port
// sequence is not interleaved with its service routine. Nothing else is
// enforced.
#pragma once

#include "kernel/nt_types.h"

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL PROFILE_LEVEL = 27;
inline constexpr KIRQL HIGH_LEVEL = 31;

KIRQL KeGetCurrentIrql();
// Raises to newIrql (not below the current level) and returns the old one.
void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql);
KIRQL KeRaiseIrqlToDpcLevel();
void KeLowerIrql(KIRQL newIrql);

// The number of the processor running the caller, for log lines.
ULONG KeGetCurrentProcessorNumber();
