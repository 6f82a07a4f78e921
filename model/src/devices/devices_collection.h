// Devices: the acquisition's devices. Adding creates a device by model or
// by the name of an installed device, on this computer or (through the
// remote gateway) another; removing first takes the device's channels out
// of the scan list and keeps the device when that is refused.
#pragma once

#include <string>
#include <string_view>

#include "base/collection.h"
#include "quendo/devices.h"

namespace quendo {

// The most devices an acquisition holds: as many as one computer's device
// configuration store can name (seven families of 32 slots each). More
// could never all be opened, and each costs tens of kilobytes.
inline constexpr LONG kMostDevices = 7 * 32;

class Devices final : public Collection<IDevices> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Devices; }
  HRESULT Init() override;

  // IDevices
  HRESULT Add(DeviceType type, VARIANT computerName, IDevice** device) override;
  HRESULT AddByName(BSTR deviceName, VARIANT computerName, IDevice** device) override;

  // IVyxCollFull
  HRESULT RemoveByIndex(LONG index) override;
  HRESULT RemoveByName(BSTR name) override;
  HRESULT RemoveAll() override;

  // IQvnPersist: a "Devices" element holding each device's element.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  // ---- for the model's own code ----

  // Add with the computer as text (null: this computer).
  HRESULT AddDevice(LONG type, BSTR computer, IDevice** device);
  // A device bound to the installed device `name` of this computer or of `computer`.
  HRESULT AddDeviceByName(BSTR name, BSTR computer, IDevice** device);
  // A device bound to installed device `name` of this computer, whose type is known.
  HRESULT AddBoundDevice(LONG type, std::u16string_view name, BSTR computer, IDevice** device);

 private:
  // Appends a new device, numbers it and answers it.
  HRESULT Append(IDevice* device, IDevice** out);
  // Takes the device's channels out of the acquisition's scan list.
  HRESULT RemoveFromScanList(IDevice* device);
  HRESULT Report(HRESULT code, std::string_view text = {}) const noexcept;
};

// The installed device named `name` (without regard to case) of the computer
// the calling thread's hardware calls go to: the store's spelling of its
// name and its model. Not found, or a list or properties that cannot be
// read, are reported for Devices.
HRESULT FindInstalledDevice(BSTR name, std::u16string& installedName, LONG& type);
// Makes `device` open the installed device of that name.
HRESULT BindToInstalledName(IDevice* device, std::u16string_view name);

}  // namespace quendo
