/*
 * Keeps the devices of an acquisition: adds them by type or by installed name, on this computer or
 * through another one's server, removes them and saves and restores them. The ways of adding meet
 * in AddDevice, which creates the device, notes its computer and appends it; adding by name first
 * looks up the type and afterwards binds the device to the name found. Removal by index or name
 * takes a device's channels out of the scan list before the device leaves the collection. Loading
 * creates each device anew and lets it read its own node.
 */
#include "devices/devices_collection.h"

#include <string>
#include <vector>

#include "base/names.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "devices/installed_names.h"
#include "devices/local_computer.h"
#include "devices/remote_client/remote_gateway.h"
#include "devices/remote_client/remote_hardware.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/scan_list.h"

namespace quendo {

HRESULT Devices::Init() {
  SetCollectionType(ctDevices);
  return SetName(u"Acq. Device Collection");
}

HRESULT Devices::Report(HRESULT code, std::string_view text) const noexcept {
  return text.empty() ? ReportModelError(code, CLSID_Devices, IDevices::iid)
                      : ReportModelError(code, CLSID_Devices, IDevices::iid, text);
}

// ---- adding ----

HRESULT Devices::Add(DeviceType type, VARIANT computerName, IDevice** device) {
  return AddDevice(type, ComputerNameArgument(computerName), device);
}

HRESULT Devices::AddByName(BSTR deviceName, VARIANT computerName, IDevice** device) {
  return AddDeviceByName(deviceName, ComputerNameArgument(computerName), device);
}

HRESULT Devices::AddDevice(LONG type, BSTR computer, IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  return com::Guarded(CLSID_Devices, IDevices::iid, [&]() -> HRESULT {
    // Checked before anything is created, so a full collection costs no device and opens no
    // connection.
    if (Count() >= kMostDevices) {
      return Report(VYX_E_OUT_OF_RANGE,
                    "An acquisition holds at most " + std::to_string(kMostDevices) + " devices.");
    }
    // Devices belong to the acquisition, not to this collection.
    const CComPtr<IUnknown> acquisition = GetParent();
    CComPtr<IDevice> created;
    if (IsLocalComputer(computer)) {
      RETURN_IF_FAILED(CreateDevice(type, acquisition, &created));
    } else {
      RETURN_IF_FAILED(CreateRemoteDevice(acquisition, computer, static_cast<DeviceType>(type), &created));
    }
    // Kept so that a saved acquisition re-creates the device on the same computer.
    if (Device* own = dynamic_cast<Device*>(created.Get())) own->SetComputerName(com::BstrView(computer));
    return Append(created, device);
  });
}

// Takes the device into the collection and gives the caller a reference of its own, which the
// caller must release.
HRESULT Devices::Append(IDevice* device, IDevice** out) {
  RETURN_IF_FAILED(AppendItem(device));
  CComPtr<_IIntDevice> inner;
  if (SUCCEEDED(device->QueryInterface(_IIntDevice::iid, reinterpret_cast<void**>(&inner)))) {
    // The count already includes the new device, so IDs start at 1 and the third device added gets
    // 3.
    RETURN_IF_FAILED(inner->put_ID(Count()));
  }
  device->AddRef();
  *out = device;
  return S_OK;
}

HRESULT FindInstalledDevice(BSTR name, std::u16string& installedName, LONG& type) {
  std::vector<std::string> names;
  // A list that cannot be read counts as no match.
  if (ReadInstalledNames(names) == NameListStep::kCountFailed) {
    return ReportModelError(VYX_E_HARDWARE_CALL, CLSID_Devices, IDevices::iid,
                            "Failed to get installed device count.");
  }
  const std::u16string_view wanted = com::BstrView(name);
  for (const std::string& installed : names) {
    std::u16string candidate = com::Utf8ToUtf16(installed);
    if (!NamesEqual(candidate, wanted)) continue;
    LONG code = 0;
    // The type is read with the store's own string, not with the caller's spelling or its UTF-16
    // copy.
    if (!ReadDeviceTypeCode(installed, code)) {
      return ReportModelError(VYX_E_HARDWARE_CALL, CLSID_Devices, IDevices::iid,
                              "Failed to query device properties.");
    }
    // The store's spelling, so that the device opens by exactly that name.
    installedName = std::move(candidate);
    type = DeviceTypeFromCode(code);
    return S_OK;
  }
  return ReportFormattedError(VYX_E_HARDWARE_NOT_FOUND, CLSID_Devices, IDevices::iid,
                              "The device '%s' was not found on the system.", com::BstrToUtf8(name).c_str());
}

HRESULT BindToInstalledName(IDevice* device, std::u16string_view name) {
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> inner;
  RETURN_IF_FAILED(device->QueryInterface(_IIntDevice::iid, reinterpret_cast<void**>(&inner)));
  // The mode is set before the name, so that put_Name already meets a device that opens by name.
  RETURN_IF_FAILED(inner->put_OpenByName(VARIANT_TRUE));
  return device->put_Name(CComBSTR(name));
}

HRESULT Devices::AddDeviceByName(BSTR name, BSTR computer, IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  return com::Guarded(CLSID_Devices, IDevices::iid, [&]() -> HRESULT {
    // Another computer's names and types come from its server.
    CComPtr<IUnknown> server;
    if (!IsLocalComputer(computer)) RETURN_IF_FAILED(RemoteDevices().Connect(GetParent(), computer, &server));
    // Lives to the end of the block, so that both the search for the name and the creation of the
    // device run within the server's scope.
    const ComputerScope scope(server);
    std::u16string installedName;
    LONG type = 0;
    // The lookup is complete before a device is made, so an unknown name leaves the collection as
    // it was.
    RETURN_IF_FAILED(FindInstalledDevice(name, installedName, type));
    return AddBoundDevice(type, installedName, computer, device);
  });
}

HRESULT Devices::AddBoundDevice(LONG type, std::u16string_view name, BSTR computer, IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  CComPtr<IDevice> created;
  RETURN_IF_FAILED(AddDevice(type, computer, &created));
  RETURN_IF_FAILED(BindToInstalledName(created, name));
  *device = created.Detach();
  return S_OK;
}

// ---- removing ----

HRESULT Devices::RemoveFromScanList(IDevice* device) {
  // The scan list is not held here but reached through the parent acquisition and its
  // configuration, so removal needs a parent that is an acquisition. A failure on the way ends the
  // removal.
  CComPtr<IAcq> acquisition;
  RETURN_IF_FAILED(GetParentAs(&acquisition));
  CComPtr<IConfig> config;
  RETURN_IF_FAILED(acquisition->get_Config(&config));
  CComPtr<IScanList> scanList;
  RETURN_IF_FAILED(config->get_ScanList(&scanList));
  CComPtr<_IIntScanList> inner;
  RETURN_IF_FAILED(scanList.QueryInterface(&inner));
  return inner->RemoveDevice(device);
}

HRESULT Devices::RemoveByIndex(LONG index) {
  return com::Guarded(CLSID_Devices, IDevices::iid, [&]() -> HRESULT {
    // The index is checked before any item is read.
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(get_Item(index, &device));
    // Done while the device is still in the collection: if the scan list refuses, the device stays
    // and its channels do not outlast it.
    RETURN_IF_FAILED(RemoveFromScanList(device));
    return RemoveAt(index);
  });
}

// Removes the first device whose name matches by NamesEqual and leaves later ones of the same
// name. If none matches, the answer is VYX_E_NAME_NOT_FOUND.
HRESULT Devices::RemoveByName(BSTR name) {
  return com::Guarded(CLSID_Devices, IDevices::iid, [&]() -> HRESULT {
    const std::u16string_view wanted = com::BstrView(name);
    const LONG count = Count();
    for (LONG index = 1; index <= count; ++index) {
      const CComPtr<IDevice> device = ItemAs<IDevice>(index);
      if (!device) return Report(VYX_E_NULL_POINTER);
      CComBSTR deviceName;
      RETURN_IF_FAILED(device->get_Name(&deviceName));
      if (!NamesEqual(deviceName.View(), wanted)) continue;
      // A device whose channels the scan list keeps stays, as RemoveByIndex does it.
      RETURN_IF_FAILED(RemoveFromScanList(device));
      return RemoveAt(index);
    }
    return Report(VYX_E_NAME_NOT_FOUND);
  });
}

HRESULT Devices::RemoveAll() {
  const LONG count = Count();
  // Removes index 1 each time because the remaining devices move up: three devices take three
  // calls with 1. The first refusal ends the loop and leaves that device and those after it.
  for (LONG i = 0; i < count; ++i) RETURN_IF_FAILED(RemoveByIndex(1));
  return S_OK;
}

// ---- persistence ----

HRESULT Devices::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_Devices, IQvnPersist::iid,
                      [&]() -> HRESULT { return CreateItemsNode(document, pkDevices, Items(), node); });
}

HRESULT Devices::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Devices, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    // Devices come back in file order, so their indices match the saved ones.
    return SavedElement(own, CLSID_Devices, IQvnPersist::iid)
        .ForEachItem(pkDevice, static_cast<std::size_t>(kMostDevices), [&](IQvnPersistNode* child) -> HRESULT {
          const SavedElement saved(child, CLSID_Devices, IQvnPersist::iid);
          LONG type = 0;
          // Any number is let through here, since AddDevice decides whether the type exists; its
          // refusal is turned into one about the saved value below.
          RETURN_IF_FAILED(saved.Read(pkDeviceType, SavedDomain::Any(), &type));
          // No computer named: the local one.
          CComBSTR computer;
          if (saved.Holds(pkComputerName)) RETURN_IF_FAILED(saved.ReadText(pkComputerName, &computer));
          CComPtr<IDevice> device;
          const HRESULT added = AddDevice(type, computer.Get(), &device);
          // A type no device has, or a device that cannot be made here.
          if (added == VYX_E_INVALID_VALUE) return saved.Refuse(pkDeviceType);
          // Other failures keep the text already reported for them, but are passed on as a refusal
          // of the load.
          if (FAILED(added)) return RefuseLoadAsReported(added, CLSID_Devices, IQvnPersist::iid);
          CComPtr<IQvnPersist> persist;
          RETURN_IF_FAILED(device.QueryInterface(&persist));
          // The device reads the rest of its settings from the same node that gave its type and
          // computer, once it is part of the collection.
          return persist->ConsumeOwnNode(child);
        });
  });
}

}  // namespace quendo
