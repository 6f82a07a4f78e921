// Port and register access, routed to the bus (kernel/bus.h). A port
// "address" is the port number carried in a pointer, as NT drivers pass it.
// Registers are reached through windows mapped with MmMapIoSpace: the host
// hands out an address that cannot be dereferenced, and READ_REGISTER_* /
// WRITE_REGISTER_* on it become memory accesses on the bus at the physical
// address behind it. Register access to ordinary memory is a plain volatile
// access, as on NT.
#pragma once

#include "kernel/nt_types.h"

UCHAR READ_PORT_UCHAR(PUCHAR port);
USHORT READ_PORT_USHORT(PUSHORT port);
ULONG READ_PORT_ULONG(PULONG port);
void WRITE_PORT_UCHAR(PUCHAR port, UCHAR value);
void WRITE_PORT_USHORT(PUSHORT port, USHORT value);
void WRITE_PORT_ULONG(PULONG port, ULONG value);
void READ_PORT_BUFFER_UCHAR(PUCHAR port, PUCHAR buffer, ULONG count);
void READ_PORT_BUFFER_USHORT(PUSHORT port, PUSHORT buffer, ULONG count);
void READ_PORT_BUFFER_ULONG(PULONG port, PULONG buffer, ULONG count);
void WRITE_PORT_BUFFER_UCHAR(PUCHAR port, PUCHAR buffer, ULONG count);
void WRITE_PORT_BUFFER_USHORT(PUSHORT port, PUSHORT buffer, ULONG count);
void WRITE_PORT_BUFFER_ULONG(PULONG port, PULONG buffer, ULONG count);

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg);
USHORT READ_REGISTER_USHORT(volatile USHORT* reg);
ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value);
void WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value);
void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);

enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };

// A window onto [physical, physical + bytes) of the bus's memory space;
// nullptr for 0 bytes or when no address range is left.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, SIZE_T bytes, MEMORY_CACHING_TYPE cacheType);
void MmUnmapIoSpace(PVOID base, SIZE_T bytes);
