// Device-control codes: how they are built and the values drivers use.
#pragma once

#include "kernel/nt_types.h"

inline constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
inline constexpr ULONG DEVICE_TYPE_FROM_CTL_CODE(ULONG code) { return (code & 0xFFFF0000u) >> 16; }
inline constexpr ULONG METHOD_FROM_CTL_CODE(ULONG code) { return code & 3u; }

inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG METHOD_IN_DIRECT = 1;
inline constexpr ULONG METHOD_OUT_DIRECT = 2;
inline constexpr ULONG METHOD_NEITHER = 3;

inline constexpr ULONG FILE_ANY_ACCESS = 0;
inline constexpr ULONG FILE_SPECIAL_ACCESS = FILE_ANY_ACCESS;
inline constexpr ULONG FILE_READ_ACCESS = 1;
inline constexpr ULONG FILE_WRITE_ACCESS = 2;

inline constexpr ULONG FILE_DEVICE_BEEP = 0x01;
inline constexpr ULONG FILE_DEVICE_CONTROLLER = 0x04;
inline constexpr ULONG FILE_DEVICE_DISK = 0x07;
inline constexpr ULONG FILE_DEVICE_NETWORK = 0x12;
inline constexpr ULONG FILE_DEVICE_NULL = 0x15;
inline constexpr ULONG FILE_DEVICE_PARALLEL_PORT = 0x16;
inline constexpr ULONG FILE_DEVICE_PRINTER = 0x18;
inline constexpr ULONG FILE_DEVICE_SERIAL_PORT = 0x1B;
inline constexpr ULONG FILE_DEVICE_UNKNOWN = 0x22;
// Types from 0x8000 are the vendors'; 0x5000 is below and used as it stands
// by the toolkit's drivers.
