// The system parallel-port driver's internal requests, as the host provides
// them to the unit drivers: each port is a device "\Device\ParallelPortN"
// (N from 0) that answers these internal device-control codes.
//
//   kGetParallelPortInfo          -> ParallelPortInformation
//   kGetMoreParallelPortInfo      -> MoreParallelPortInformation
//   kParallelPortAllocate         takes the port, waiting until it is free or
//                                 the caller cancels the request
//   kParallelConnectInterrupt     ParallelInterruptServiceRoutine in,
//                                 ParallelInterruptInformation out
//   kParallelDisconnectInterrupt  the same routine and context in
//
// The routines and contexts in the answers are native pointers, so the
// structures are wider than on a 32-bit system.
#pragma once

#include "kernel/interrupt.h"
#include "kernel/nt_types.h"

inline constexpr ULONG kParallelPortAllocate = 0x16002C;
inline constexpr ULONG kGetParallelPortInfo = 0x160030;
inline constexpr ULONG kParallelConnectInterrupt = 0x160034;
inline constexpr ULONG kParallelDisconnectInterrupt = 0x160038;
inline constexpr ULONG kGetMoreParallelPortInfo = 0x160044;

struct ParallelPortInformation {
  PHYSICAL_ADDRESS OriginalController;  // the registers' bus address
  PUCHAR Controller;                    // the register base, as a port address
  ULONG SpanOfController;               // registers decoded at the base
  BOOLEAN (*TryAllocatePort)(PVOID context);
  VOID (*FreePort)(PVOID context);
  ULONG (*QueryNumWaiters)(PVOID context);
  PVOID Context;
};

// 24 bytes, all 32-bit words.
struct MoreParallelPortInformation {
  ULONG InterfaceType;  // 1: ISA
  ULONG BusNumber;
  ULONG InterruptLevel;     // 0: the port has no interrupt
  ULONG InterruptVector;    // the host's interrupt line
  ULONG InterruptAffinity;  // processors: bit 0
  ULONG InterruptMode;      // 1: latched (edge)
};
static_assert(sizeof(MoreParallelPortInformation) == 24);

struct ParallelInterruptServiceRoutine {
  PKSERVICE_ROUTINE InterruptServiceRoutine;
  PVOID InterruptServiceContext;
  VOID (*DeferredPortCheckRoutine)(PVOID context);  // kept; the client calls it itself after connecting
  PVOID DeferredPortCheckContext;
};

struct ParallelInterruptInformation {
  PKINTERRUPT InterruptObject;
  BOOLEAN (*TryAllocatePortAtInterruptLevel)(PVOID context);
  VOID (*FreePortFromInterruptLevel)(PVOID context);
  PVOID Context;
};
