// Creating a device in the tables.
#include <algorithm>

#include "default_names.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/messages.h"

namespace vorq::config_store {

StoreResult DeviceStore::addDevice(std::int32_t code) {
  vyxthermCreated_ = false;
  const DeviceTypeInfo* type = findDeviceType(code);
  if (type == nullptr) return {Outcome::UnknownCode, "No device has the code " + std::to_string(code) + "."};
  const FamilyInfo& family = familyInfo(type->family);
  FamilyTable& records = table(family.family);
  const auto freeSlot = std::ranges::find_if(records.slots, [](const DeviceRecord& r) { return !r.used(); });
  if (records.count >= kSlotsPerFamily || freeSlot == records.slots.end()) {
    return {Outcome::FamilyFull, std::string(kFamilyFullText)};
  }
  const int slot = static_cast<int>(freeSlot - records.slots.begin());

  // Only a unit hangs on a unit, and only on a network unit with a free port.
  std::string parent(kComputer);
  const bool onNetworkUnit = currentFamily_ && isNetworkUnitCode(current_.deviceType);
  if (onNetworkUnit && family.isUnit && type->kind != DeviceKind::NetworkUnit) {
    if (childCount(current_.aliasName) >= current_.expPorts) {
      return {Outcome::TooManyChildren, std::string(kTooManyChildrenText)};
    }
    parent = trimDeviceName(current_.aliasName);
  }

  DeviceRecord record = defaultRecord(family.family);
  record.deviceType = type->kind == DeviceKind::TemperatureBoard ? type->storedCode : code;
  record.aliasName = detail::defaultDeviceName(code, slot, records, [&](std::string_view name) {
    return nameTakenElsewhere(name, family.family, slot);
  });
  record.parentAliasName = parent;
  if (family.portFromSlot) record.baseAddress = record.portIndex = slot;
  if (family.isUnit) {
    record.portIndex = parent == kComputer ? 0 : 1;
    record.ipAddress = kDefaultIpAddress;
    record.serialNum = kDefaultSerialNum;
    record.ipAuto = 0;
  }
  if (type->kind == DeviceKind::NetworkUnit) record.expPorts = 3;
  if (type->kind == DeviceKind::TemperatureBoard) {
    // The store knows a Vyxtherm board only by its code in InterruptLevel,
    // so a board not yet bound to a present board must carry it too.
    record.interruptLevel = code;
    vyxthermCreated_ = true;
    vyxthermCode_ = code;
  }

  *freeSlot = record;
  ++records.count;
  makeCurrent(family.family, slot, record);
  currentType_ = code;
  changed_ = true;
  if (family.isBoard) boardsChanged_ = true;
  return {};
}

}  // namespace vorq::config_store
