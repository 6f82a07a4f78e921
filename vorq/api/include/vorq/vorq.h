// The hardware API library: plain C functions, bound by name. Devices are
// named by their AliasName in the device configuration store and opened
// through their family's driver. Every function answers 0 on success or a
// library error number (below, or a driver's number passed through).
#pragma once

#include <cstdint>

#include "wintypes/wintypes.h"
// vyxCompensateZero, vyxConvertThermocouple and vyxConvertRtd, exported
// from this library too.
#include "vorq/conversions.h"

#define VYX_API __attribute__((visibility("default")))

// A name slot of vyxGetDeviceList: the AliasName and its NUL, zero-padded.
inline constexpr DWORD VYX_NAME_BYTES = 64;
// The longest AliasName: the slot minus its NUL.
inline constexpr DWORD VYX_MAX_NAME_LENGTH = VYX_NAME_BYTES - 1;
// What vyxOpen answers when it fails.
inline constexpr LONG VYX_INVALID_HANDLE = -1;

// What a unit that stopped answering (VYX_ERROR_NOT_ONLINE) means to its
// user: the reason the library gives for it, and the model's text.
inline constexpr char VYX_TEXT_NOT_ONLINE[] = "The device stopped answering: it was unplugged, switched off or removed.";

// Library error numbers. The drivers' numbers stay clear of 86 to 98.
// The numbers the acquisition calls pass on from the drivers that callers
// test for by name:
inline constexpr LONG VYX_ERROR_NONE = 0;
inline constexpr LONG VYX_ERROR_NOT_ONLINE = 2;             // the unit stopped answering
inline constexpr LONG VYX_ERROR_OVERRUN = 5;                // the hardware lost samples
inline constexpr LONG VYX_ERROR_START_TRIGGER_LEVEL = 19;   // a trigger level the device cannot take
inline constexpr LONG VYX_ERROR_TRANSFER_BUFFER_FULL = 44;  // scans were not read in time
// The library's own:
inline constexpr LONG VYX_ERROR_CONNECTION_LOST = 86;   // a device of another computer: its connection failed
inline constexpr LONG VYX_ERROR_NOT_SET_UP = 87;         // an earlier call is missing (scan list, buffer)
inline constexpr LONG VYX_ERROR_DRIVER_CALL = 88;        // the driver host refused the request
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
inline constexpr LONG VYX_ERROR_NO_LOCKS = 99;           // no cross-process lock can be had (vyxGetLastErrorReason says why)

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

// Bits of vyxGetTransferStatus.
inline constexpr DWORD VYX_STATUS_ACTIVE = 0x1;
inline constexpr DWORD VYX_STATUS_TRIGGERED = 0x2;
inline constexpr DWORD VYX_STATUS_TRANSFERRING = 0x4;

// Called with the handle (or -1) and the error number of each failure.
using VyxErrorHandler = void (*)(LONG handle, LONG errorNumber);

extern "C" {

// Opens the device whose AliasName equals `name` exactly. Answers a handle,
// never one given before, or -1 (the reason from vyxGetLastError(-1)). One
// opener at a time, across processes: another gets -1 and VYX_ERROR_LOCKED;
// where no lock can be had at all (no usable private runtime folder, a lock
// file that cannot be used), every opener gets -1 and VYX_ERROR_NO_LOCKS,
// and vyxGetLastErrorReason says which.
VYX_API LONG vyxOpen(const char* name);
VYX_API LONG vyxClose(LONG handle);

// Replaces the default handler, which writes each failure to standard
// error; NULL reports nothing.
VYX_API LONG vyxSetDefaultErrorHandler(VyxErrorHandler handler);

// The last error of the handle; of handle -1: this thread's last failure
// outside an open handle (a failed vyxOpen).
VYX_API LONG vyxGetLastError(LONG handle, LONG* errorNumber);
// What the library knows beyond the number of this thread's last failure,
// on an open handle or not: for VYX_ERROR_NO_LOCKS which folder or lock file
// and what is wrong with it, for VYX_ERROR_NOT_ONLINE VYX_TEXT_NOT_ONLINE.
// A text cut to fit `size` bytes with its NUL; "" when there is nothing
// more. VYX_ERROR_BAD_ARGUMENT: no text or size 0.
VYX_API LONG vyxGetLastErrorReason(char* text, DWORD size);

// The names of the configured devices, one 64-byte slot each. *count: the
// slots the buffer holds in, the names written out; too few slots answer
// VYX_ERROR_BAD_ARGUMENT with the number needed in *count.
VYX_API LONG vyxGetDeviceList(char* names, DWORD* count);

VYX_API LONG vyxGetDeviceCount(DWORD* count);

// The configuration of the device whose AliasName equals `name` exactly.
VYX_API LONG vyxGetDeviceProperties(const char* name, VyxDeviceProperties* properties);

// --- Acquisition. The settings are gathered and sent to the driver by
// vyxArm, in the order the caller made them; the transfer buffer belongs
// to the library.

// mode 0: stop after postScans scans (or at the stop event), 2: run until
// stopped, 3: preScans before the start event, then postScans.
VYX_API LONG vyxSetAcquisitionMode(LONG handle, LONG mode, DWORD preScans, DWORD postScans);
// 0 internal, 3 external (0x2003 master, 0x4003 slave where supported).
VYX_API LONG vyxSetClockSource(LONG handle, DWORD clock);
// One scan entry per element of the three arrays: hardware channel, gain
// code, scan flags (passed to the driver unchanged).
VYX_API LONG vyxSetScanList(LONG handle, const DWORD* channels, const DWORD* gains, const DWORD* flags, DWORD count);
// The start (startOrStop 0) or stop (1) event. source: 0 immediate,
// 1 software, 4 TTL, 5 hardware analog, 6 level, 8 pattern, 10 scan count;
// sense: 0 rising, 1 falling, 2 above, 3 below, 8 inside, 9 outside; level
// and variance in volts of the channel's range (a pattern and its mask as
// numbers). A level the device cannot take answers 19.
VYX_API LONG vyxSetTriggerEvent(LONG handle, LONG source, LONG sense, LONG channel, LONG gain, LONG flags,
                                LONG channelType, float level, float variance, LONG startOrStop);
// The start on several channels at once; only families that offer it.
VYX_API LONG vyxSetMultiChannelTrigger(LONG handle, const LONG* sources, const LONG* gains, const LONG* ranges,
                                       const LONG* senses, const float* levels, const float* variances,
                                       const LONG* channels, DWORD count, const LONG* operators);
// kind 1: a rate in scans per second, 2: the external clock's divisor;
// phase 1 after the start, 0 before it. *actual: what the device will use.
VYX_API LONG vyxSetRate(LONG handle, LONG kind, LONG phase, float value, float* actual);
// buffer must be NULL: the library allocates `scans` scans of the scan
// list's length. mask bit 0: the buffer is reused from its start when full;
// 0x10: the caller reads only after the end, so every scan is kept.
VYX_API LONG vyxSetTransferBuffer(LONG handle, void* buffer, DWORD scans, DWORD mask);
VYX_API LONG vyxStartTransfer(LONG handle);
// Ends the transfer; scans not yet read are given up.
VYX_API LONG vyxStopTransfer(LONG handle);
VYX_API LONG vyxArm(LONG handle);
// Stops the hardware; scans already transferred stay readable until
// vyxStopTransfer.
VYX_API LONG vyxDisarm(LONG handle);
VYX_API LONG vyxSoftwareTrigger(LONG handle);
// *bits: VYX_STATUS_*; *scansWaiting: scans transferred and not yet read.
// Answers 5 after an overrun and 44 when scans were lost to a full buffer,
// with both outputs filled, until the next vyxArm.
VYX_API LONG vyxGetTransferStatus(LONG handle, DWORD* bits, DWORD* scansWaiting);
// Up to `scans` waiting scans, oldest first, each the scan list's length
// of raw samples in scan-list order. flag: 0 while the acquisition runs,
// 1 once it has ended (the same here). Answers a kept 5 or 44 as the status
// does, with the scans copied.
VYX_API LONG vyxReadBufferedData(LONG handle, SHORT* buffer, DWORD scans, LONG flag, DWORD* scansRead);

// --- Options, I/O and outputs.

// target 0: the channel's option, 1: the module's.
VYX_API LONG vyxSetOption(LONG handle, LONG channel, LONG target, LONG option, float value);
VYX_API LONG vyxSelectExpansionBank(LONG handle, LONG channel, LONG bankType);
// ioType, port and expansionPort name the kind of port (see the README's
// table per family); channel the port itself.
VYX_API LONG vyxReadIO(LONG handle, LONG ioType, LONG port, LONG channel, LONG expansionPort, DWORD* value);
VYX_API LONG vyxWriteIO(LONG handle, LONG ioType, LONG port, LONG channel, LONG expansionPort, DWORD value);
// The 8255 configuration word of four port directions (nonzero: input):
// port A, port B, port C upper, port C lower.
VYX_API LONG vyxBuildPortConfig(LONG handle, LONG portA, LONG portB, LONG portCUpper, LONG portCLower, DWORD* word);
// outputType 0: the device's own outputs, 1: an expansion card's.
VYX_API LONG vyxSetOutputMode(LONG handle, LONG outputType, LONG channel, LONG mode);
VYX_API LONG vyxWriteOutput(LONG handle, LONG outputType, LONG channel, LONG counts);

// --- Information and self-tests.

// item 0 device-type code, 2 module type, 3 option card, 50 FIFO status
// (low three bits set: usable), 51 FIFO size, 66 scans transferred (the
// driver's sample count over the scan length), 67 and 68 the scan period
// the device's pacer was set to at the last arm on its own clock, whole
// milliseconds and the nanoseconds beyond (until a driver has said it, and
// for the families whose drivers do not, the family's own answer).
VYX_API LONG vyxGetInfo(LONG handle, LONG channel, LONG item, DWORD* value);
// *available nonzero when the test exists and ran; *result its result.
VYX_API LONG vyxTest(LONG handle, LONG test, LONG count, DWORD* available, DWORD* result);

}  // extern "C"
