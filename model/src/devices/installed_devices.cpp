/*
 * Lists a computer's configured devices and turns a picked entry into a device of the acquisition.
 * Init stores this computer's name and enumerates: the library gives the names, each name is
 * looked up for its type code, and those with a known model become entries. CreateFromIndex takes
 * an entry's type and name, adds a device of that type through the parent acquisition's Devices,
 * and has it open by that name. The stored computer name goes along with the Add, so it must match
 * the computer the entries were read from.
 */
#include "devices/installed_devices.h"

#include <vector>

#include "base/create.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/device_text.h"
#include "devices/hardware_api.h"
#include "devices/installed_names.h"
#include "devices/local_computer.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "quendo/acquisition.h"

namespace quendo {

// ---- one entry ----

HRESULT InstalledDevice::Init() {
  SetObjectType(otInstalledDevice);
  // A placeholder, which Enumerate replaces with the library's name for the device.
  return SetName(u"InstalledDevice -- need to set name!");
}

HRESULT InstalledDevice::get_DeviceType(DeviceType* type) {
  return Deliver(type, type_);
}

HRESULT InstalledDevice::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT InstalledDevice::CreateOwnNode(IUnknown*, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return E_NOTIMPL;
}

// ---- the collection ----

HRESULT InstalledDevices::Init() {
  return com::Guarded(CLSID_InstalledDevices, IInstalledDevices::iid, [&]() -> HRESULT {
    SetCollectionType(ctInstalledDevices);
    RETURN_IF_FAILED(SetName(u"Installed Devices"));
    computerName_ = com::Utf8ToUtf16(ThisComputerName());
    return Enumerate();
  });
}

HRESULT InstalledDevices::Enumerate() {
  // The model reports every library failure itself.
  Hardware().vyxSetDefaultErrorHandler(nullptr);
  std::vector<std::string> names;
  LONG error = VYX_ERROR_NONE;
  switch (ReadInstalledNames(names, &error)) {
    case NameListStep::kCountFailed:
      // No count is an empty list, but a computer whose connection was lost
      // has not said what it holds.
      if (error == VYX_ERROR_CONNECTION_LOST) {
        return ReportModelError(VYX_E_HARDWARE_CALL, CLSID_InstalledDevices, IInstalledDevices::iid,
                                "Failed to get installed device count: the connection to the device's computer "
                                "was lost.");
      }
      // Init still succeeds here and leaves the collection empty.
      return S_OK;
    case NameListStep::kListFailed:
      return ReportModelError(VYX_E_HARDWARE_CALL, CLSID_InstalledDevices, IInstalledDevices::iid,
                              "Failed to get system device list.");
    case NameListStep::kDone:
      break;
  }
  // The position i counts skipped names too, so it can differ from the entry's place in the
  // collection: if the first two of three names are skipped, the third keeps list position 2 but
  // is item 1.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An entry whose properties cannot be read is reported and left out, and
    // the listing goes on; so is one whose code has no model, silently.
    LONG code = 0;
    if (!ReadDeviceTypeCode(names[i], code)) {
      ReportModelError(VYX_E_HARDWARE_CALL, CLSID_InstalledDevices, IInstalledDevices::iid,
                       "Failed to get device properties.");
      continue;
    }
    const DeviceType type = DeviceTypeFromCode(code);
    if (type == dtUnknown) continue;
    CComPtr<InstalledDevice> entry;
    // An entry that cannot be created is skipped without a report, whereas a failure to name or
    // append one ends the listing with that error.
    if (FAILED(CreateChild<InstalledDevice>(GetUnknown(), &entry))) continue;
    entry->Set(type, static_cast<LONG>(i));
    RETURN_IF_FAILED(entry->SetName(com::Utf8ToUtf16(names[i])));
    RETURN_IF_FAILED(AppendItem(entry->GetUnknown()));
  }
  return S_OK;
}

HRESULT InstalledDevices::CreateFromIndex(LONG index, IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  return com::Guarded(CLSID_InstalledDevices, IInstalledDevices::iid, [&]() -> HRESULT {
    const LONG count = Count();
    // Indexes are 1-based, and an empty list refuses every index because count is 0.
    if (index < 1 || index > count) {
      return ReportFormattedError(VYX_E_INDEX_OUT_OF_RANGE, CLSID_InstalledDevices, IInstalledDevices::iid,
                                  "Index must be between 1 and current size (%u)", static_cast<unsigned>(count));
    }
    const CComPtr<IInstalledDevice> entry = ItemAs<IInstalledDevice>(index);
    if (!entry) return ReportModelError(VYX_E_NULL_POINTER, CLSID_InstalledDevices, IInstalledDevices::iid);
    DeviceType type = dtUnknown;
    RETURN_IF_FAILED(entry->get_DeviceType(&type));
    CComBSTR name;
    RETURN_IF_FAILED(entry->get_Name(&name));
    CComPtr<IAcq> acquisition;
    // The list has to be the child of an acquisition, since the new device goes into that parent's
    // Devices.
    RETURN_IF_FAILED(GetParentAs(&acquisition));
    CComPtr<IDevices> devices;
    RETURN_IF_FAILED(acquisition->get_Devices(&devices));
    // The caller's pointer is filled only after the last step. If an earlier one fails, it stays
    // null and this local drops its own reference.
    CComPtr<IDevice> created;
    const CComVariant computer{CComBSTR(std::u16string_view(computerName_))};
    RETURN_IF_FAILED(devices->Add(type, computer, &created));
    // Bound to the entry picked, not to whichever device of its type comes first.
    CComPtr<_IIntDevice> inner;
    RETURN_IF_FAILED(created.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_OpenByName(VARIANT_TRUE));
    RETURN_IF_FAILED(created->put_Name(name));
    *device = created.Detach();
    return S_OK;
  });
}

HRESULT InstalledDevices::get_ComputerName(BSTR* name) {
  if (!name) return VYX_E_NULL_POINTER;
  *name = CComBSTR(std::u16string_view(computerName_)).Detach();
  // A null string means an allocation failure only when there was a name to copy; for an empty
  // name it counts as success.
  return *name || computerName_.empty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace quendo
