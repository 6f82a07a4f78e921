// The hardware API library: plain C functions, bound by name. Devices are
// named by their AliasName in the device configuration store and opened
// through their family's driver. Every function answers 0 on success or a
// library error number (below, or a driver's number passed through).
#pragma once

#include <cstdint>

#include "com/wintypes.h"

#define VYX_API __attribute__((visibility("default")))

// A name slot of vyxGetDeviceList: the AliasName and its NUL, zero-padded.
inline constexpr DWORD VYX_NAME_BYTES = 64;
// The longest AliasName: the slot minus its NUL.
inline constexpr DWORD VYX_MAX_NAME_LENGTH = VYX_NAME_BYTES - 1;
// What vyxOpen answers when it fails.
inline constexpr LONG VYX_INVALID_HANDLE = -1;

// Library error numbers. The drivers' numbers stay clear of 89 to 98.
inline constexpr LONG VYX_ERROR_NONE = 0;
inline constexpr LONG VYX_ERROR_INTERNAL = 89;           // out of memory, or the store failed
inline constexpr LONG VYX_ERROR_BAD_HANDLE = 90;         // not a handle, or one already closed
inline constexpr LONG VYX_ERROR_NO_SUCH_DEVICE = 91;     // no configured device bears the name
inline constexpr LONG VYX_ERROR_NAME_TOO_LONG = 92;      // longer than VYX_MAX_NAME_LENGTH
inline constexpr LONG VYX_ERROR_NO_DRIVER = 93;          // the device's family has no driver path yet
inline constexpr LONG VYX_ERROR_DRIVER_NOT_STARTED = 94; // the family's driver did not start
inline constexpr LONG VYX_ERROR_NOT_PRESENT = 95;        // the driver found no such device
inline constexpr LONG VYX_ERROR_OPEN_FAILED = 96;        // the driver refused the open
inline constexpr LONG VYX_ERROR_BAD_ARGUMENT = 97;       // a null pointer, or a buffer too small
inline constexpr LONG VYX_ERROR_LOCKED = 98;             // another opener holds the device

// A device's configuration as the store holds it; 160 bytes. Texts are
// NUL-terminated and cut to fit.
struct VyxDeviceProperties {
  std::int32_t deviceType;  // the device-type code (a Vyxtherm board: its Vyxtherm code)
  std::int32_t baseAddress; // I/O base, or PCI location (bus << 16 | slot)
  std::int32_t portIndex;
  std::int32_t dmaChannel;  // a PCI board: its serial number
  std::int32_t interruptLevel;
  std::int32_t socket;
  std::int32_t protocol;
  std::int32_t vyxModel;
  std::int32_t driverInstance;
  std::int32_t expPorts;
  std::int32_t ipAuto;
  std::int32_t reserved;
  char ipAddress[16];
  char parentAliasName[64];
  char serialNum[32];
};
static_assert(sizeof(VyxDeviceProperties) == 160);

// Called with the handle (or -1) and the error number of each failure.
using VyxErrorHandler = void (*)(LONG handle, LONG errorNumber);

extern "C" {

// Opens the device whose AliasName equals `name` exactly. Answers a handle,
// never one given before, or -1 (the reason from vyxGetLastError(-1)). One
// opener at a time, across processes: another gets -1 and VYX_ERROR_LOCKED.
VYX_API LONG vyxOpen(const char* name);
VYX_API LONG vyxClose(LONG handle);

// Replaces the default handler, which writes each failure to standard
// error; NULL reports nothing.
VYX_API LONG vyxSetDefaultErrorHandler(VyxErrorHandler handler);

// The last error of the handle; of handle -1: this thread's last failure
// outside an open handle (a failed vyxOpen).
VYX_API LONG vyxGetLastError(LONG handle, LONG* errorNumber);

// The names of the configured devices, one 64-byte slot each. *count: the
// slots the buffer holds in, the names written out; too few slots answer
// VYX_ERROR_BAD_ARGUMENT with the number needed in *count.
VYX_API LONG vyxGetDeviceList(char* names, DWORD* count);

VYX_API LONG vyxGetDeviceCount(DWORD* count);

// The configuration of the device whose AliasName equals `name` exactly.
VYX_API LONG vyxGetDeviceProperties(const char* name, VyxDeviceProperties* properties);

}  // extern "C"
