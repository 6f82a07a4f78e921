// The road to devices of another computer. The remote-device server lives
// outside the model; whoever brings it installs a gateway here. Until then
// the default one refuses every call with a clear error.
#pragma once

#include "com/automation.h"
#include "quendo/devices.h"

namespace quendo {

class RemoteDeviceGateway {
 public:
  virtual ~RemoteDeviceGateway() = default;

  // A new installed-device collection of `computer` for `acquisition`.
  virtual HRESULT InstalledDevices(IUnknown* acquisition, BSTR computer, IInstalledDevices** devices) = 0;
  // A device of that type created on `computer` for `acquisition`.
  virtual HRESULT CreateDevice(IUnknown* acquisition, BSTR computer, DeviceType type, IDevice** device) = 0;
  // A device bound to the installed device `name` of `computer`.
  virtual HRESULT CreateDeviceByName(IUnknown* acquisition, BSTR computer, BSTR name, IDevice** device) = 0;
};

// The gateway in use.
RemoteDeviceGateway& RemoteDevices() noexcept;
// Installs `gateway` (kept, not owned); null puts the refusing one back.
void UseRemoteDeviceGateway(RemoteDeviceGateway* gateway) noexcept;

}  // namespace quendo
