#include "kernel/client.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "io_internal.h"
#include "kernel/object.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "kernel/unicode_string.h"
#include "object_manager.h"

namespace kernel {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

BOOL FailStatus(NTSTATUS status) { return Fail(RtlNtStatusToDosError(status)); }

// Under the 9x personality "\\.\NAME.VXD" loads the VxD NAME dynamically
// (it stays loaded) and opens it; any other name is itself.
std::string_view LoadNamedVxd(std::string_view shortName) {
  constexpr std::string_view kSuffix = ".vxd";
  if (CurrentOsFamily() != OsFamily::Windows9x || shortName.size() <= kSuffix.size() ||
      strncasecmp(shortName.data() + shortName.size() - kSuffix.size(), kSuffix.data(), kSuffix.size()) != 0) {
    return shortName;
  }
  const std::string_view vxd = shortName.substr(0, shortName.size() - kSuffix.size());
  EnsureDriverRunning(std::string(vxd));
  return vxd;
}

// "\\.\NAME" -> "\??\NAME"; empty for any other form.
std::u16string LinkNameOf(const char* fileName) {
  if (!fileName) return {};
  const std::string_view name(fileName);
  constexpr std::string_view kPrefix = "\\\\.\\";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return {};
  const std::string_view shortName = LoadNamedVxd(name.substr(kPrefix.size()));
  if (shortName.find('\\') != std::string_view::npos) return {};
  return u"\\??\\" + ToUtf16(shortName);
}

// The file object of an open device handle, referenced.
FILE_OBJECT* FileOf(HANDLE handle) {
  return static_cast<FILE_OBJECT*>(detail::ReferenceHandle(handle, detail::ObjectKind::File));
}

BOOL Send(HANDLE handle, const detail::CallerRequest& request, DWORD* transferred) {
  FILE_OBJECT* file = FileOf(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  ULONG_PTR information = 0;
  const NTSTATUS status = detail::SendCallerRequest(file, request, &information);
  detail::DereferenceObject(file);
  if (transferred) *transferred = static_cast<DWORD>(information);
  return NT_SUCCESS(status) ? TRUE : FailStatus(status);
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD, void*, DWORD, DWORD flagsAndAttributes, HANDLE) {
  if (flagsAndAttributes & FILE_FLAG_OVERLAPPED) {
    lastError = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string link = LinkNameOf(fileName);
  DEVICE_OBJECT* device = link.empty() ? nullptr : detail::ReferenceDeviceByLink(link);
  if (!device) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  FILE_OBJECT* file = nullptr;
  const NTSTATUS status = detail::OpenDevice(device, desiredAccess, 0, &file);
  detail::DereferenceDevice(device);
  if (!NT_SUCCESS(status)) {
    FailStatus(status);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = detail::InsertHandle(file);
  detail::DereferenceObject(file);  // the handle holds it
  lastError = ERROR_SUCCESS;
  return handle;
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped) {
  if (bytesReturned) *bytesReturned = 0;
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if ((!inBuffer && inBufferSize) || (!outBuffer && outBufferSize)) return Fail(ERROR_INVALID_PARAMETER);
  FILE_OBJECT* file = FileOf(device);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  const DWORD access = (ioControlCode >> 14) & 3;
  // A 9x system checks no access on device control: a VxD's handle, opened
  // without access flags, carries none.
  const bool readAllowed = !(access & FILE_READ_ACCESS) || (file->GrantedAccess & (GENERIC_READ | GENERIC_ALL));
  const bool writeAllowed = !(access & FILE_WRITE_ACCESS) || (file->GrantedAccess & (GENERIC_WRITE | GENERIC_ALL));
  const bool allowed = CurrentOsFamily() == OsFamily::Windows9x || (readAllowed && writeAllowed);
  detail::CallerRequest request;
  request.majorFunction = IRP_MJ_DEVICE_CONTROL;
  request.ioControlCode = ioControlCode;
  request.input = inBuffer;
  request.inputLength = inBufferSize;
  request.output = outBuffer;
  request.outputLength = outBufferSize;
  ULONG_PTR information = 0;
  const NTSTATUS status = allowed ? detail::SendCallerRequest(file, request, &information) : STATUS_ACCESS_DENIED;
  detail::DereferenceObject(file);
  if (bytesReturned) *bytesReturned = static_cast<DWORD>(information);
  return NT_SUCCESS(status) ? TRUE : FailStatus(status);
}

BOOL ReadFile(HANDLE device, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
  if (bytesRead) *bytesRead = 0;
  if (overlapped || (!buffer && bytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
  detail::CallerRequest request;
  request.majorFunction = IRP_MJ_READ;
  request.output = buffer;
  request.outputLength = bytesToRead;
  return Send(device, request, bytesRead);
}

BOOL WriteFile(HANDLE device, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  if (overlapped || (!buffer && bytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
  detail::CallerRequest request;
  request.majorFunction = IRP_MJ_WRITE;
  request.input = buffer;
  request.inputLength = bytesToWrite;
  return Send(device, request, bytesWritten);
}

BOOL CloseHandle(HANDLE handle) {
  FILE_OBJECT* file = FileOf(handle);
  if (!file) {
    // Thread and key handles close as ZwClose closes them.
    return NT_SUCCESS(ZwClose(handle)) ? TRUE : Fail(ERROR_INVALID_HANDLE);
  }
  if (!detail::CloseHandleEntry(handle, nullptr)) {
    detail::DereferenceObject(file);
    return Fail(ERROR_INVALID_HANDLE);
  }
  detail::CallerRequest cleanup;
  cleanup.majorFunction = IRP_MJ_CLEANUP;
  ULONG_PTR ignored;
  detail::SendCallerRequest(file, cleanup, &ignored);
  detail::DereferenceObject(file);  // the last reference sends the close
  return TRUE;
}

BOOL CancelIoEx(HANDLE device, void* overlapped) {
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  FILE_OBJECT* file = FileOf(device);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  const bool cancelled = detail::CancelRunningRequests(file);
  detail::DereferenceObject(file);
  return cancelled ? TRUE : Fail(ERROR_NOT_FOUND);
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

}  // namespace kernel
