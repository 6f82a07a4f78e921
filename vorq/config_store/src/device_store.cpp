#include "vorq/config_store/device_store.h"

#include <algorithm>

#include "key_io.h"
#include "registry/database.h"
#include "vorq/config_store/messages.h"

namespace vorq::config_store {
namespace {

// The families whose units may be network units or hang on one, in the
// order their children are searched.
constexpr Family kUnitFamilies[] = {Family::Trmlux, Family::Pelmr2k, Family::Pelmr};

DeviceRecord freeSlot() {
  DeviceRecord slot;
  slot.isNew = true;
  return slot;
}

FamilyTable freeTable() {
  FamilyTable table;
  table.slots.fill(freeSlot());
  return table;
}

}  // namespace

DeviceStore::DeviceStore() { tables_.fill(freeTable()); }

FamilyTable& DeviceStore::table(Family family) { return tables_[static_cast<int>(family)]; }

const FamilyTable& DeviceStore::familyTable(Family family) const { return tables_[static_cast<int>(family)]; }

void DeviceStore::makeCurrent(std::optional<Family> family, int slot, const DeviceRecord& record) {
  currentFamily_ = family;
  currentSlot_ = family ? slot : -1;
  current_ = record;
  currentType_ = family ? vyxthermCodeOf(record).value_or(record.deviceType) : -1;
}

int DeviceStore::loadDevices() {
  tables_.fill(freeTable());
  DeviceList list = detail::readAllDeviceKeys(*registry::CurrentStore(), true);
  for (ConfiguredDevice& device : list.devices) {
    FamilyTable& family = table(device.family);
    family.slots[device.slot] = std::move(device.record);
    ++family.count;
  }
  problems_ = std::move(list.problems);
  changed_ = false;
  return static_cast<int>(list.devices.size()) + 1;
}

bool DeviceStore::findDeviceByName(std::string_view name) {
  vyxthermCreated_ = false;
  for (const FamilyInfo& family : families()) {
    const FamilyTable& records = familyTable(family.family);
    for (int slot = 0; slot < kSlotsPerFamily; ++slot) {
      if (records.slots[slot].used() && records.slots[slot].aliasName == name) {
        makeCurrent(family.family, slot, records.slots[slot]);
        return true;
      }
    }
  }
  makeCurrent(std::nullopt, -1, DeviceRecord{});
  return false;
}

bool DeviceStore::nameTakenElsewhere(std::string_view name, Family family, int slot) const {
  for (const FamilyInfo& info : families()) {
    const FamilyTable& records = familyTable(info.family);
    for (int i = 0; i < kSlotsPerFamily; ++i) {
      if (info.family == family && i == slot) continue;
      if (records.slots[i].used() && sameDeviceName(records.slots[i].aliasName, name)) return true;
    }
  }
  return false;
}

bool DeviceStore::checkDeviceName() const {
  if (!currentFamily_) return false;
  return nameTakenElsewhere(current_.aliasName, *currentFamily_, currentSlot_);
}

int DeviceStore::childCount(std::string_view aliasName) const {
  int count = 0;
  for (Family family : kUnitFamilies) {
    count += static_cast<int>(std::ranges::count_if(familyTable(family).slots, [&](const DeviceRecord& record) {
      return record.used() && record.parentAliasName == aliasName;
    }));
  }
  return count;
}

bool DeviceStore::hasChildren(std::string_view aliasName) const { return childCount(aliasName) > 0; }

const DeviceRecord* DeviceStore::findUnit(std::string_view aliasName) const {
  for (Family family : kUnitFamilies) {
    for (const DeviceRecord& record : familyTable(family).slots) {
      if (record.used() && record.aliasName == aliasName) return &record;
    }
  }
  return nullptr;
}

StoreResult DeviceStore::saveSlot(Family family, int slot, DeviceRecord record) {
  // The table keeps the record as a reload would give it back.
  DeviceRecord& kept = table(family).slots[slot];
  kept = record;
  if (isVyxthermCode(record.deviceType)) kept.deviceType = findDeviceType(record.deviceType)->storedCode;
  return detail::writeDeviceKey(*registry::CurrentStore(), family, slot, record);
}

StoreResult DeviceStore::saveCurrentDevice() {
  const FamilyInfo* family = familyOfCode(current_.deviceType);
  if (family == nullptr || !currentFamily_ || family->family != *currentFamily_) {
    return {Outcome::UnknownCode, badDeviceText(current_.deviceType)};
  }
  if (std::string problem = recordProblem(current_); !problem.empty()) {
    return {Outcome::InvalidRecord, deviceKeyName(family->family, currentSlot_) + ": " + problem};
  }
  StoreResult result = saveSlot(family->family, currentSlot_, current_);
  if (boardsChanged_) rebootAdvised_ = true;
  return result;
}

StoreResult DeviceStore::passOnToChildren(const DeviceRecord& unit) {
  StoreResult result;
  for (Family family : kUnitFamilies) {
    FamilyTable& records = table(family);
    for (int slot = 0; slot < kSlotsPerFamily; ++slot) {
      DeviceRecord child = records.slots[slot];
      if (!child.used() || child.parentAliasName != current_.aliasName) continue;
      child.parentAliasName = unit.aliasName;
      child.ipAddress = unit.ipAddress;
      child.dmaChannel = unit.dmaChannel;
      StoreResult saved = saveSlot(family, slot, child);
      if (result.ok()) result = std::move(saved);
    }
  }
  return result;
}

StoreResult DeviceStore::updateCurrentDevice(const DeviceRecord& page) {
  if (!currentFamily_) return {Outcome::NoCurrentDevice, "No device is selected."};
  const FamilyInfo* family = familyOfCode(page.deviceType);
  if (family == nullptr) return {Outcome::UnknownCode, badDeviceText(page.deviceType)};
  if (family->family != *currentFamily_) {
    return {Outcome::InvalidRecord, "A " + std::string(family->name) + " device cannot replace a " +
                                        std::string(familyInfo(*currentFamily_).name) + " device."};
  }
  if (std::string problem = recordProblem(page); !problem.empty()) return {Outcome::InvalidRecord, problem};
  if (nameTakenElsewhere(page.aliasName, *currentFamily_, currentSlot_)) {
    return {Outcome::NameClash, std::string(kNameClashText)};
  }

  DeviceRecord record = page;
  record.isNew = false;
  StoreResult children;
  if (isNetworkUnitCode(record.deviceType)) {
    children = passOnToChildren(record);
  } else if (record.parentAliasName != kComputer) {
    if (const DeviceRecord* unit = findUnit(record.parentAliasName)) {
      record.ipAddress = unit->ipAddress;
      record.dmaChannel = unit->dmaChannel;
    }
    record.protocol = 7;
  }
  current_ = std::move(record);
  StoreResult saved = saveCurrentDevice();
  return saved.ok() ? children : saved;
}

StoreResult DeviceStore::removeDevice() {
  if (!currentFamily_) return {Outcome::NoCurrentDevice, "No device is selected."};
  const FamilyInfo& family = familyInfo(*currentFamily_);
  if (family.isUnit && hasChildren(current_.aliasName)) {
    return {Outcome::HasChildren, std::string(kHasChildrenText)};
  }
  StoreResult result = detail::deleteDeviceKey(*registry::CurrentStore(), family.family, currentSlot_);
  if (!result.ok()) return result;
  FamilyTable& records = table(family.family);
  if (records.slots[currentSlot_].used()) --records.count;
  records.slots[currentSlot_] = freeSlot();
  if (family.rebootOnRemove) rebootAdvised_ = true;
  makeCurrent(std::nullopt, -1, DeviceRecord{});
  return result;
}

StoreResult DeviceStore::removeAllDevices() {
  registry::Store& store = *registry::CurrentStore();
  StoreResult result;
  for (const FamilyInfo& family : families()) {
    for (int slot = 0; slot < kSlotsPerFamily; ++slot) {
      StoreResult deleted = detail::deleteDeviceKey(store, family.family, slot);
      if (result.ok()) result = std::move(deleted);
    }
  }
  return result;
}

}  // namespace vorq::config_store
