// vyxOpen, vyxClose and the error exports.
#include <algorithm>
#include <cstring>
#include <string>

#include "device_routes.h"
#include "error_report.h"
#include "first_use.h"
#include "handle_table.h"
#include "transfer.h"
#include "kernel/client.h"
#include "kernel/service.h"
#include "vorq/config_store/families.h"
#include "vorq/vorq.h"

namespace vorq::api {
namespace {

// The lock that makes a device exclusive across processes, one per store
// key, taken before the driver is asked so that a second opener learns
// "locked" whatever its family's driver does.
std::unique_ptr<kernel::CrossProcessLock> deviceLock(const config_store::ConfiguredDevice& device) {
  return std::make_unique<kernel::CrossProcessLock>("vorq-device-" +
                                                    config_store::deviceKeyName(device.family, device.slot));
}

LONG openFailure(DWORD win32Error) {
  switch (win32Error) {
    case ERROR_BUSY:
      return VYX_ERROR_LOCKED;
    case ERROR_FILE_NOT_FOUND:
      return VYX_ERROR_NOT_PRESENT;
    case ERROR_NOT_READY:
      // The driver reached the unit's link, but the unit did not answer its
      // bring-up: it is there and stopped answering, not missing.
      return VYX_ERROR_NOT_ONLINE;
    default:
      return VYX_ERROR_OPEN_FAILED;
  }
}

// 0 with the device opened into *opened, else the error number (and for
// VYX_ERROR_NO_LOCKS why in *reason).
LONG openDevice(const char* name, OpenDevice* opened, std::string* reason) {
  if (name == nullptr) return VYX_ERROR_BAD_ARGUMENT;
  // Read no further than a name can reach: the caller's text may have no
  // NUL for all we know.
  const std::size_t length = strnlen(name, VYX_NAME_BYTES);
  if (length > VYX_MAX_NAME_LENGTH) return VYX_ERROR_NAME_TOO_LONG;
  ensureDeviceStore();
  const std::optional<config_store::ConfiguredDevice> device =
      config_store::findConfiguredDevice(std::string_view(name, length));
  if (!device) return VYX_ERROR_NO_SUCH_DEVICE;
  if (const LONG error = ensureMachine()) return error;

  HostDevice host;
  if (const LONG error = driverOf(*device, &host)) return error;
  opened->lock = deviceLock(*device);
  // Locked only when another opener holds it: without a lock file no lock
  // can be had at all, and the lock says why.
  if (!opened->lock->TryAcquire(std::chrono::milliseconds(0))) {
    if (opened->lock->heldElsewhere()) return VYX_ERROR_LOCKED;
    *reason = opened->lock->unavailable();
    return VYX_ERROR_NO_LOCKS;
  }
  if (!NT_SUCCESS(kernel::EnsureDriverRunning(host.service))) return VYX_ERROR_DRIVER_NOT_STARTED;
  if (const LONG error = locateHostDevice(*device, &host)) return error;
  const HANDLE hostHandle = kernel::CreateFileA(host.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                kernel::OPEN_EXISTING, kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hostHandle == kernel::INVALID_HANDLE_VALUE) return openFailure(kernel::GetLastError());
  if (const LONG error = bindHostDevice(*device, hostHandle)) {
    kernel::CloseHandle(hostHandle);
    return error;
  }
  opened->session = std::make_shared<Session>();
  opened->session->host = hostHandle;
  opened->session->family = host.family;
  opened->session->device = *device;
  return VYX_ERROR_NONE;
}

}  // namespace
}  // namespace vorq::api

using namespace vorq::api;

extern "C" {

LONG vyxOpen(const char* name) {
  LONG handle = VYX_INVALID_HANDLE;
  guarded("vyxOpen", VYX_INVALID_HANDLE, [&] {
    OpenDevice device;
    std::string reason;
    if (const LONG error = openDevice(name, &device, &reason)) {
      return fail("vyxOpen", VYX_INVALID_HANDLE, error, reason);
    }
    const HANDLE host = device.session->host;
    const std::optional<LONG> added = handles().add(std::move(device));
    if (!added) {
      kernel::CloseHandle(host);
      return fail("vyxOpen", VYX_INVALID_HANDLE, VYX_ERROR_INTERNAL);
    }
    handle = *added;
    return VYX_ERROR_NONE;
  });
  return handle;
}

LONG vyxClose(LONG handle) {
  return guarded("vyxClose", handle, [&] {
    std::optional<OpenDevice> device = handles().remove(handle);
    if (!device) return fail("vyxClose", handle, VYX_ERROR_BAD_HANDLE);
    closeSession(*device->session);
    return VYX_ERROR_NONE;  // the lock goes with the device
  });
}

LONG vyxSetDefaultErrorHandler(VyxErrorHandler handler) {
  setErrorHandler(handler);
  return VYX_ERROR_NONE;
}

LONG vyxGetLastError(LONG handle, LONG* errorNumber) {
  return guarded("vyxGetLastError", handle, [&] {
    if (errorNumber == nullptr) return fail("vyxGetLastError", handle, VYX_ERROR_BAD_ARGUMENT);
    if (handle == VYX_INVALID_HANDLE) {
      *errorNumber = threadLastError();
      return VYX_ERROR_NONE;
    }
    const std::optional<LONG> last = handles().lastError(handle);
    if (!last) return fail("vyxGetLastError", handle, VYX_ERROR_BAD_HANDLE);
    *errorNumber = *last;
    return VYX_ERROR_NONE;
  });
}

LONG vyxGetLastErrorReason(char* text, DWORD size) {
  return guarded("vyxGetLastErrorReason", VYX_INVALID_HANDLE, [&] {
    if (text == nullptr || size == 0) return fail("vyxGetLastErrorReason", VYX_INVALID_HANDLE, VYX_ERROR_BAD_ARGUMENT);
    const std::string& reason = threadLastReason();
    const std::size_t length = std::min<std::size_t>(reason.size(), size - 1);
    std::memcpy(text, reason.data(), length);
    text[length] = '\0';
    return VYX_ERROR_NONE;
  });
}

}  // extern "C"
