// The caller's side of the driver host, in the shape of the Win32 calls the
// hardware API library makes: open a device by its DOS name ("\\.\TRMLUX0",
// matched without regard to case), send it device-control requests, close
// it. Requests run the driver's dispatch routine on the calling thread; a
// request the driver leaves pending is waited for, bounded (see
// SetPendingRequestTimeout), then cancelled. Failures answer FALSE (or
// INVALID_HANDLE_VALUE) with the error in GetLastError, per thread.
#pragma once

#include <chrono>

#include "kernel/win32_errors.h"

namespace kernel {

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// Only "\\.\NAME" names exist here: anything else, or a NAME with no link,
// answers ERROR_FILE_NOT_FOUND. Overlapped opens are refused
// (ERROR_INVALID_PARAMETER); share mode, security and template are ignored.
// A driver's refusal comes back as the Win32 form of its status.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// overlapped must be nullptr. A control code that asks for read or write
// access needs a handle opened with GENERIC_READ or GENERIC_WRITE
// (ERROR_ACCESS_DENIED). *bytesReturned gets the output bytes the driver
// reported (at most outBufferSize). A warning status (such as a buffer
// overflow) returns FALSE with the data copied.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped);
BOOL ReadFile(HANDLE device, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE device, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
// The cleanup request goes at once, the close request when no request of
// the handle is still running.
BOOL CloseHandle(HANDLE handle);

DWORD GetLastError();
void SetLastError(DWORD error);

// How long the host lets a request pend before it cancels it, unless set
// otherwise: a caller's thread never waits longer on one request. It bounds a
// request its driver left pending and a wait a driver takes within a request
// on the caller's thread (IoWaitWithinRequest), whatever time-out the caller
// asked the driver for. Real time.
inline constexpr std::chrono::milliseconds kDefaultPendingRequestTimeout{30'000};

// Sets that limit (kDefaultPendingRequestTimeout until set).
void SetPendingRequestTimeout(std::chrono::milliseconds timeout);

// Cancels the requests of the handle that are still running, on whichever
// thread they run: each gets IoCancelIrp. overlapped must be nullptr.
// FALSE with ERROR_NOT_FOUND when none is running.
BOOL CancelIoEx(HANDLE device, void* overlapped);

}  // namespace kernel
