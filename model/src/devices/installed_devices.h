// The devices configured on a computer, as the hardware API library lists
// them: InstalledDevices (read once, when the acquisition is built) and its
// entries. CreateFromIndex adds a device to the acquisition bound to the
// entry the client picked.
#pragma once

#include <string>

#include "base/collection.h"
#include "quendo/devices.h"

namespace quendo {

class InstalledDevice final : public VyxBase<IInstalledDevice, IQvnPersist> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_InstalledDevice; }
  HRESULT Init() override;

  // IInstalledDevice
  HRESULT get_DeviceType(DeviceType* type) override;
  // The object's ID, which stays -1: entries are not numbered.
  HRESULT get_Index(LONG* index) override;

  // IQvnPersist: installed devices are not saved.
  HRESULT CreateOwnNode(IUnknown*, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown*) override { return E_NOTIMPL; }

  void Set(DeviceType type, LONG listPosition) noexcept {
    type_ = type;
    listPosition_ = listPosition;
  }
  // The 0-based position in the library's device list.
  LONG ListPosition() const noexcept { return listPosition_; }

 private:
  DeviceType type_ = dtUnknown;
  LONG listPosition_ = -1;
};

class InstalledDevices final : public Collection<IInstalledDevices> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_InstalledDevices; }
  // Enumerates the devices of this computer.
  HRESULT Init() override;

  // IInstalledDevices
  HRESULT CreateFromIndex(LONG index, IDevice** device) override;
  HRESULT get_ComputerName(BSTR* name) override;

  // A list of another computer's devices: its name, and its server, kept as
  // long as the list lives.
  void BindToComputer(std::u16string_view name, IUnknown* server) {
    computerName_ = name;
    server_ = server;
  }
  // A list of this computer's devices made for another computer's
  // acquisition keeps that computer's server object alive.
  void KeepServer(IUnknown* server) { server_ = server; }

 private:
  HRESULT Enumerate();

  std::u16string computerName_;
  CComPtr<IUnknown> server_;
};

}  // namespace quendo
