#include "vorq/config_store/families.h"

#include "vorq/config_store/value_names.h"

namespace vorq::config_store {
namespace {

using enum Family;
using enum WriteLayout;

constexpr FamilyInfo kFamilies[] = {
    // family    name        layout     defaults: type  base    dma  irq  socket protocol model  instance
    //                                                                       isUnit isBoard reboot portFromSlot
    {Pelmr, "Pelmr", Unit, {0, 0, 0, 7, 0, 1, 0, 0}, true, false, true, false},
    {Pelmr2k, "Pelmr2k", Unit, {0, 0, 0, 7, 0, 1, 0, 0}, true, false, true, false},
    {Ostrne, "Ostrne", Board, {5, 0x300, 5, 10, 0, 100, 0, 0}, false, true, true, false},
    {Ostrne2K, "Ostrne2K", Board, {17, -1, 0, 0, 0, 0, 0, 0}, false, true, true, false},
    {Trmlux, "Trmlux", Unit, {11, 0, 0, 7, 0, 1, 0, 0}, true, false, true, false},
    {Kelthn, "Kelthn", Kelthorn, {13, 0, 0, 7, 0, 1, 0, 0}, false, false, false, true},
    {VyxPCC, "VyxPCC", PcCard, {9, 0, 0, 0, -1, 200, 0xA50C, 1}, false, false, false, false},
};

static_assert(std::size(kFamilies) == kFamilyCount);
static_assert([] {
  for (int i = 0; i < kFamilyCount; ++i) {
    if (static_cast<int>(kFamilies[i].family) != i) return false;
  }
  return true;
}());

}  // namespace

std::span<const FamilyInfo> families() { return kFamilies; }

const FamilyInfo& familyInfo(Family family) { return kFamilies[static_cast<int>(family)]; }

std::string deviceKeyName(Family family, int slot) {
  return std::string(familyInfo(family).name) + std::to_string(slot);
}

std::string deviceKeyPath(Family family, int slot) {
  return std::string(kRootPath) + '\\' + deviceKeyName(family, slot);
}

DeviceRecord defaultRecord(Family family) {
  const RecordDefaults& d = familyInfo(family).defaults;
  DeviceRecord record;
  record.deviceType = d.deviceType;
  record.baseAddress = d.baseAddress;
  record.dmaChannel = d.dmaChannel;
  record.interruptLevel = d.interruptLevel;
  record.socket = d.socket;
  record.protocol = d.protocol;
  record.vyxModel = d.vyxModel;
  record.driverInstance = d.driverInstance;
  record.aliasName.clear();
  record.isNew = true;
  return record;
}

const FamilyInfo* familyOfCode(std::int32_t code) {
  const DeviceTypeInfo* type = findDeviceType(code);
  return type != nullptr ? &familyInfo(type->family) : nullptr;
}

}  // namespace vorq::config_store
