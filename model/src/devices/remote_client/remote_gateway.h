// The road to devices of another computer: its remote-device server, reached
// through the gateway installed here. The default gateway connects to the
// computer's server as configured in the registry (remote/settings.h); a test
// may install another.
#pragma once

#include "com/automation.h"
#include "quendo/devices.h"

namespace quendo {

class RemoteDeviceGateway {
 public:
  virtual ~RemoteDeviceGateway() = default;

  // The server of `computer` for `acquisition`: a holder of the connection,
  // which devices and lists made for that computer keep.
  virtual HRESULT Connect(IUnknown* acquisition, BSTR computer, IUnknown** server) = 0;
};

// The gateway in use.
RemoteDeviceGateway& RemoteDevices() noexcept;
// Installs `gateway` (kept, not owned); null puts the default one back.
void UseRemoteDeviceGateway(RemoteDeviceGateway* gateway) noexcept;

// A new installed-device collection of `computer` for `acquisition`.
HRESULT RemoteInstalledDevices(IUnknown* acquisition, BSTR computer, IInstalledDevices** devices);
// A device of that type created for `acquisition`, working on `computer`.
HRESULT CreateRemoteDevice(IUnknown* acquisition, BSTR computer, DeviceType type, IDevice** device);

}  // namespace quendo
