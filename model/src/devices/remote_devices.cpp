/*
 * Makes devices on this computer for the acquisitions of others. Creation by name finds the
 * installed device, goes through creation by type, which checks the parent and gives the device
 * its server, then binds the result to the name found. The caller gets a device only once every
 * step has succeeded.
 */
#include "devices/remote_devices.h"

#include <string>

#include "com/guarded.h"
#include "devices/device.h"
#include "devices/devices_collection.h"

namespace quendo {

namespace {

bool IsAcquisition(IUnknown* parent) {
  CComPtr<IVyxBase> base;
  // A null parent, or one without IVyxBase, counts as no acquisition.
  if (!parent || FAILED(parent->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)))) return false;
  ObjectType type = otSystem;
  return SUCCEEDED(base->get_ObjectType(&type)) && type == otAcq;
}

}  // namespace

HRESULT RemoteDevicesCollection::Init() { return SetName(u"Remote Devices Collection"); }

HRESULT RemoteDevicesCollection::CreateDevice(DeviceType type, IUnknown* parent, IUnknown* server,
                                              IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  // The model is made first, so an unknown type fails as the factory says,
  // whatever the parent; a parent that is no acquisition then fails quietly.
  const bool acquisition = IsAcquisition(parent);
  CComPtr<IDevice> made;
  // Without an acquisition the model gets no parent, and made releases it on the refusal below.
  RETURN_IF_FAILED(quendo::CreateDevice(type, acquisition ? parent : nullptr, &made));
  if (!acquisition) return VYX_E_INVALID_VALUE;
  if (auto* own = dynamic_cast<Device*>(made.Get())) own->KeepServer(server);
  *device = made.Detach();
  return S_OK;
}

HRESULT RemoteDevicesCollection::CreateDeviceByName(BSTR deviceName, IUnknown* parent, IUnknown* server,
                                                    IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  return com::Guarded(CLSID_Devices, IDevices::iid, [&]() -> HRESULT {
    std::u16string installedName;
    LONG type = 0;
    RETURN_IF_FAILED(FindInstalledDevice(deviceName, installedName, type));
    CComPtr<IDevice> made;
    // This is the member above, not the factory, so its parent check and server hold apply here
    // too.
    RETURN_IF_FAILED(CreateDevice(static_cast<DeviceType>(type), parent, server, &made));
    RETURN_IF_FAILED(BindToInstalledName(made, installedName));
    *device = made.Detach();
    return S_OK;
  });
}

}  // namespace quendo
