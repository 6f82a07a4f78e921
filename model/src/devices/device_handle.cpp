// The device's hold on the library's handle: an open count, so that an
// acquisition, direct channel operations and ManualLock share one handle,
// and the last use closes it unless ManualLock keeps it.
#include <utility>

#include "base/deliver.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "devices/hardware_api.h"
#include "devices/installed_names.h"
#include "devices/remote_client/remote_hardware.h"
#include "devices/run/hardware_release.h"
#include "errors/device_types.h"
#include "errors/report.h"

namespace quendo {

namespace {

// No device opens where no cross-process lock can be had: said as such,
// not as a device that is locked or missing, with the library's reason
// (which folder or lock file, on the computer that opened it).
std::string NoLocksText(const HardwareApi& api) {
  char reason[1024] = {};
  if (!api.vyxGetLastErrorReason || api.vyxGetLastErrorReason(reason, sizeof reason) != VYX_ERROR_NONE ||
      reason[0] == '\0') {
    return "The device cannot be opened: cross-process locks are unavailable.";
  }
  return std::string("The device cannot be opened: ") + reason + ".";
}

}  // namespace

HRESULT Device::VqxOpenDevice(BSTR) {
  // The last run's handle is closed (or its disarm done) before the device
  // opens again: the device lets one handle open at a time, and a new run
  // must not meet the old one's disarm.
  release_.Wait();
  const auto open = [&] {
    return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
      const std::lock_guard lock(ObjectLock());
      if (openCount_ >= 1) {
        ++openCount_;
        return S_OK;
      }
      // A device made for another computer opens there.
      const ComputerScope scope(parentServer_);
      return openByName_ ? OpenByOwnName() : OpenFirstOfType();
    });
  };
  // Another acquisition's device of this unit may be giving it back (a run
  // that just ended on a slow unit): the unit is free once it has. Looked
  // at before the open too: that release may end before the refusal is seen.
  const bool releasing = HardwareRelease::AnyPendingInProcess();
  const HRESULT hr = open();
  if (hr != VYX_E_DEVICE_LOCKED || !(releasing || HardwareRelease::AnyPendingInProcess())) return hr;
  HardwareRelease::WaitForEveryPendingInProcess();
  SetErrorInfo(0, nullptr);
  return open();
}

HRESULT Device::OpenByOwnName() {
  const std::string name = Name().ToUtf8();
  const HardwareApi& api = Hardware();
  const LONG handle = api.vyxOpen(name.c_str());
  if (handle == VYX_INVALID_HANDLE) {
    // A device another process holds is there: it is locked, not missing.
    LONG number = 0;
    api.vyxGetLastError(VYX_INVALID_HANDLE, &number);
    if (number == VYX_ERROR_LOCKED)
      return ReportDeviceError(VYX_E_DEVICE_LOCKED, "Device is currently locked.  Free device and try again.");
    if (number == VYX_ERROR_NO_LOCKS) return ReportDeviceError(VYX_E_HARDWARE_CALL, NoLocksText(api));
    // A unit that is there but stopped answering is said to have, not to be missing.
    if (number == VYX_ERROR_NOT_ONLINE) return ReportDeviceError(VYX_E_HARDWARE_NOT_FOUND, VYX_TEXT_NOT_ONLINE);
    return ReportNotFound();
  }
  handle_ = handle;
  openCount_ = 1;
  return S_OK;
}

HRESULT Device::ReportNotFound() {
  return ReportFormattedError(VYX_E_HARDWARE_NOT_FOUND, CLSID_Devices, IDevices::iid,
                              "The device '%s' was not found on the system.", Name().ToUtf8().c_str());
}

HRESULT Device::OpenFirstOfType() {
  std::vector<std::string> names;
  if (ReadInstalledNames(names) != NameListStep::kDone) {
    return ReportDeviceError(VYX_E_HARDWARE_CALL, "Error opening device list.");
  }
  const HardwareApi& api = Hardware();
  HRESULT remembered = S_OK;
  for (const std::string& name : names) {
    LONG code = 0;
    if (!ReadDeviceTypeCode(name, code) || DeviceTypeFromCode(code) != deviceType_) continue;
    const LONG handle = api.vyxOpen(name.c_str());
    if (handle == VYX_INVALID_HANDLE) {
      LONG number = 0;
      api.vyxGetLastError(VYX_INVALID_HANDLE, &number);
      remembered = number == VYX_ERROR_LOCKED
                       ? ReportDeviceError(VYX_E_DEVICE_LOCKED, "Device is currently locked.  Free device and try again.")
                   : number == VYX_ERROR_NO_LOCKS ? ReportDeviceError(VYX_E_HARDWARE_CALL, NoLocksText(api))
                                                  : ReportDeviceError(VYX_E_DEVICE_LOCKED);
      continue;
    }
    handle_ = handle;
    openCount_ = 1;
    if (FAILED(remembered)) SetErrorInfo(0, nullptr);
    return S_OK;
  }
  return FAILED(remembered) ? remembered : ReportDeviceError(VYX_E_HARDWARE_NOT_FOUND, "Hardware not found.");
}

LONG Device::DropUse() noexcept {
  if (openCount_ > 0) --openCount_;
  if (openCount_ > 0) return VYX_INVALID_HANDLE;
  if (manualLock_ && handle_ != VYX_INVALID_HANDLE) {
    openCount_ = 1;
    return VYX_INVALID_HANDLE;
  }
  manualLock_ = 0;
  openCount_ = 0;
  return std::exchange(handle_, VYX_INVALID_HANDLE);
}

HRESULT Device::VqxCloseDevice() {
  // A close the client asked for (its channel operation done, ManualLock
  // let go) waits for the unit's teardown.
  const std::lock_guard lock(ObjectLock());
  const LONG handle = DropUse();
  if (handle == VYX_INVALID_HANDLE) return S_OK;
  return Hardware().vyxClose(handle) != VYX_ERROR_NONE ? S_FALSE : S_OK;
}

HRESULT Device::GetVqxHandle(LONG* handle) {
  if (!handle) return VYX_E_NULL_POINTER;
  *handle = VYX_INVALID_HANDLE;
  RETURN_IF_FAILED(VqxOpenDevice(nullptr));
  *handle = handle_;
  return S_OK;
}

HRESULT Device::get_ManualLock(VARIANT_BOOL* locked) {
  return Deliver(locked, manualLock_);
}

HRESULT Device::put_ManualLock(VARIANT_BOOL locked) {
  const std::lock_guard lock(ObjectLock());
  if ((locked != 0) == (manualLock_ != 0)) return S_OK;
  if (locked) {
    LONG handle = VYX_INVALID_HANDLE;
    const HRESULT hr = GetVqxHandle(&handle);
    manualLock_ = SUCCEEDED(hr) ? 1 : 0;
    return hr;
  }
  manualLock_ = 0;
  const HRESULT hr = ReleaseVqxHandle();
  manualLock_ = 0;
  return hr;
}

HRESULT Device::IsDeviceAvailable(VARIANT_BOOL* available) {
  if (!available) return VYX_E_NULL_POINTER;
  LONG handle = VYX_INVALID_HANDLE;
  const HRESULT hr = GetVqxHandle(&handle);
  *available = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  if (SUCCEEDED(hr)) {
    ReleaseVqxHandle();
  } else {
    SetErrorInfo(0, nullptr);
  }
  return S_OK;
}

}  // namespace quendo
