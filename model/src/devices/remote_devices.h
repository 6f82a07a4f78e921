// The system's remote-device collection ("Remote Devices Collection"): on
// the computer that holds the hardware, it makes the devices that the
// acquisitions of other computers use, and keeps no items of its own. (The
// class is named apart from the gateway's RemoteDevices() accessor.)
#pragma once

#include "base/collection.h"
#include "quendo/devices.h"

namespace quendo {

class RemoteDevicesCollection final : public Collection<IRemoteDevices> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_RemoteDevices; }
  HRESULT Init() override;

  // IRemoteDevices. `parent` must be an acquisition (otherwise
  // VYX_E_INVALID_VALUE, with no error information); the device keeps
  // `server` alive as long as it lives.
  HRESULT CreateDevice(DeviceType type, IUnknown* parent, IUnknown* server, IDevice** device) override;
  // The installed device of that name, bound to it, as Devices::AddByName
  // finds it on this computer.
  HRESULT CreateDeviceByName(BSTR deviceName, IUnknown* parent, IUnknown* server, IDevice** device) override;
};

}  // namespace quendo
