// vyxGetDeviceCount, vyxGetDeviceList and vyxGetDeviceProperties: the
// configured devices as the store lists them, read afresh on every call so
// that a change made by the applet is seen at once.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "error_report.h"
#include "first_use.h"
#include "vorq/config_store/device_list.h"
#include "vorq/vorq.h"

namespace vorq::api {
namespace {

// Copies the text into the field, cut to leave room for the NUL, and
// zeroes the rest.
void copyText(std::span<char> field, std::string_view text) {
  const std::size_t length = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), length);
  std::memset(field.data() + length, 0, field.size() - length);
}

VyxDeviceProperties propertiesOf(const config_store::DeviceRecord& record) {
  VyxDeviceProperties out{};
  // The code as the store keeps it: a network unit without the bit the
  // configuration tool marks it with (its ExpPorts and Protocol tell it
  // apart), so that the model knows its model.
  out.deviceType = config_store::vyxthermCodeOf(record).value_or(record.deviceType & ~config_store::kNetworkBit);
  out.baseAddress = record.baseAddress;
  out.portIndex = record.portIndex;
  out.dmaChannel = record.dmaChannel;
  out.interruptLevel = record.interruptLevel;
  out.socket = record.socket;
  out.protocol = record.protocol;
  out.vyxModel = record.vyxModel;
  out.driverInstance = record.driverInstance;
  out.expPorts = record.expPorts;
  out.ipAuto = record.ipAuto;
  copyText(out.ipAddress, record.ipAddress);
  copyText(out.parentAliasName, record.parentAliasName);
  copyText(out.serialNum, record.serialNum);
  return out;
}

}  // namespace
}  // namespace vorq::api

using namespace vorq::api;
namespace store = vorq::config_store;

extern "C" {

LONG vyxGetDeviceCount(DWORD* count) {
  return guarded("vyxGetDeviceCount", VYX_INVALID_HANDLE, [&] {
    if (count == nullptr) return fail("vyxGetDeviceCount", VYX_INVALID_HANDLE, VYX_ERROR_BAD_ARGUMENT);
    ensureDeviceStore();
    *count = static_cast<DWORD>(store::readConfiguredDevices().devices.size());
    return VYX_ERROR_NONE;
  });
}

LONG vyxGetDeviceList(char* names, DWORD* count) {
  return guarded("vyxGetDeviceList", VYX_INVALID_HANDLE, [&] {
    if (names == nullptr || count == nullptr) {
      return fail("vyxGetDeviceList", VYX_INVALID_HANDLE, VYX_ERROR_BAD_ARGUMENT);
    }
    ensureDeviceStore();
    const store::DeviceList list = store::readConfiguredDevices();
    const DWORD slots = *count;
    *count = static_cast<DWORD>(list.devices.size());
    if (list.devices.size() > slots) return fail("vyxGetDeviceList", VYX_INVALID_HANDLE, VYX_ERROR_BAD_ARGUMENT);
    for (std::size_t i = 0; i < list.devices.size(); ++i) {
      copyText({names + i * VYX_NAME_BYTES, VYX_NAME_BYTES}, list.devices[i].record.aliasName);
    }
    return VYX_ERROR_NONE;
  });
}

LONG vyxGetDeviceProperties(const char* name, VyxDeviceProperties* properties) {
  return guarded("vyxGetDeviceProperties", VYX_INVALID_HANDLE, [&] {
    if (name == nullptr || properties == nullptr) {
      return fail("vyxGetDeviceProperties", VYX_INVALID_HANDLE, VYX_ERROR_BAD_ARGUMENT);
    }
    const std::size_t length = strnlen(name, VYX_NAME_BYTES);
    if (length > VYX_MAX_NAME_LENGTH) {
      return fail("vyxGetDeviceProperties", VYX_INVALID_HANDLE, VYX_ERROR_NAME_TOO_LONG);
    }
    ensureDeviceStore();
    const auto device = store::findConfiguredDevice(std::string_view(name, length));
    if (!device) return fail("vyxGetDeviceProperties", VYX_INVALID_HANDLE, VYX_ERROR_NO_SUCH_DEVICE);
    *properties = propertiesOf(device->record);
    return VYX_ERROR_NONE;
  });
}

}  // extern "C"
