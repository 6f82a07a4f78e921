#include "vorq/config_store/simulated_machine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "key_io.h"
#include "registry/value_types.h"
#include "registry/database.h"
#include "registry/win32_registry.h"
#include "value_table.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/value_names.h"

namespace vorq::config_store {
namespace {

// Where the simulated Ostrane/2000 board sits by default (bus 0, device 5)
// and the serial number its board-information block gives.
constexpr std::int32_t kSimPciLocation = (0 << 16) | 5;
constexpr std::int32_t kSimPciSerial = 20001;

constexpr SimulatedSetting kPciBoardSettings[] = {
    {kValueBasePortAddress, kSimPciLocation},
    {kValueDmaChannel, kSimPciSerial},
    {kValueInterruptLevel, 0},  // a present board is assigned
    {kValueProtocol, 400},
};

// On the default machine's only parallel port (LPT1, interrupt 7), with the
// serial number the simulated unit answers.
constexpr SimulatedSetting kParallelUnitSettings[] = {
    {kValueBasePortAddress, 0},
    {kValueInterruptLevel, 7},
    {kValueProtocol, 1},
    {kValueSerialNum, std::string_view("20002")},
};

// The network unit listens on this computer; its key number 1 is its port
// pair n (command port 2n + 50001), the address typed in by hand.
constexpr std::int32_t kLoopbackAsDword = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr SimulatedSetting kNetworkUnitSettings[] = {
    {kValueDmaChannel, kLoopbackAsDword},
    {kValueIpAuto, -1},
    {kValueIpAddress, std::string_view("127.0.0.1")},
    {kValueSerialNum, std::string_view("20003")},
};

// The Tremolux/516 on the default machine's second parallel port (LPT2,
// interrupt 5), reached in ECP mode.
constexpr SimulatedSetting kTremoluxSettings[] = {
    {kValueBasePortAddress, 1},
    {kValueInterruptLevel, 5},
    {kValueProtocol, 5},
};

// The older Pelmora unit on the third parallel port (LPT3, interrupt 12) and
// the Kelthorn unit on the fourth (LPT4, interrupt 15), each in a
// bidirectional mode of its link.
constexpr SimulatedSetting kOlderPelmoraSettings[] = {
    {kValueBasePortAddress, 2},
    {kValueInterruptLevel, 12},
    {kValueProtocol, 3},
};
constexpr SimulatedSetting kKelthornSettings[] = {
    {kValueBasePortAddress, 3},
    {kValueInterruptLevel, 15},
    {kValueProtocol, 2},
};

// The Ostrane ISA board's jumpers: ports from 0x300, IRQ 10, DMA channel 5.
constexpr SimulatedSetting kIsaBoardSettings[] = {
    {kValueBasePortAddress, 0x300},
    {kValueInterruptLevel, 10},
    {kValueDmaChannel, 5},
};

// The Vyx/216B in socket 0 with the I/O range and interrupt its socket gave it.
constexpr SimulatedSetting kPcCardSettings[] = {
    {kValueSocket, 0},
    {kValueBasePortAddress, 0x240},
    {kValueInterruptLevel, 9},
};

constexpr SimulatedDevice kDefaultDevices[] = {
    {17, 0, "PciBoard", kPciBoardSettings},               // Ostrane2000
    {23, 0, "Unit1", kParallelUnitSettings},              // Pelmora2000A/2000X on LPT1
    {0x1000 | 23, 1, "NetworkUnit", kNetworkUnitSettings},  // Pelmora2000 network unit
    {12, 0, "Tremolux1", kTremoluxSettings},               // Tremolux516 on LPT2
    // The older units sit in the slots of their ports: a 9x installation's
    // VxD of slot n drives printer port n + 1.
    {3, 2, "Pelmora1", kOlderPelmoraSettings},             // Pelmora200/260 on LPT3
    {13, 3, "Kelthorn1", kKelthornSettings},               // Kelthorn66 on LPT4
    {7, 0, "IsaBoard", kIsaBoardSettings},                 // Ostrane200A
    {10, 0, "VyxPCCard0", kPcCardSettings},                // Vyx216B in socket 0
};

std::string applySetting(DeviceRecord& record, const SimulatedSetting& setting) {
  const std::string name(setting.value);
  for (const detail::DwordValue& row : detail::dwordValues()) {
    if (row.name != setting.value) continue;
    const auto* number = std::get_if<std::int32_t>(&setting.data);
    if (number == nullptr) return name + " takes a number";
    record.*row.loadInto = *number;
    if (row.alsoLoadInto != nullptr) record.*row.alsoLoadInto = *number;
    return {};
  }
  for (const detail::TextValue& row : detail::textValues()) {
    if (row.name != setting.value) continue;
    const auto* text = std::get_if<std::string_view>(&setting.data);
    if (text == nullptr) return name + " takes a text";
    record.*row.field = std::string(*text);
    return {};
  }
  return "no device value is named \"" + name + "\"";
}

struct PlannedKey {
  Family family;
  int slot;
  DeviceRecord record;
  bool serialGiven = false;  // the row names the unit's serial number
};

bool namesSerial(const SimulatedDevice& device) {
  return std::ranges::any_of(device.settings,
                             [](const SimulatedSetting& setting) { return setting.value == kValueSerialNum; });
}

// The applet writes SerialNum for network units only; a row that knows
// another unit's serial number keeps it in the key, where every load reads it.
StoreResult writeGivenSerial(registry::Store& store, const PlannedKey& key) {
  if (!key.serialGiven || detail::layoutOf(key.family, key.record.deviceType) == WriteLayout::NetworkUnit) return {};
  const std::string path = deviceKeyPath(key.family, key.slot);
  registry::KeyId handle = 0;
  bool created = false;
  registry::Status status = store.CreateKey(registry::Store::RootKey(registry::Root::LocalMachine), path, &handle, &created);
  if (status == registry::Status::Ok) {
    const std::string& text = key.record.serialNum;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    status = store.SetValue(handle, kValueSerialNum, registry::kTypeSz, std::span<const BYTE>(bytes, text.size() + 1));
  }
  if (status == registry::Status::Ok) return {};
  return {Outcome::WriteFailed, "SerialNum of " + path + " could not be written: " + detail::statusText(status)};
}

// The record a row stands for, or why it cannot be written.
std::string plan(const SimulatedDevice& device, PlannedKey* key) {
  const DeviceTypeInfo* type = findDeviceType(device.code);
  if (type == nullptr) return "no device has the code " + std::to_string(device.code);
  if (device.slot < 0 || device.slot >= kSlotsPerFamily) return "slot " + std::to_string(device.slot) + " is out of range";
  const FamilyInfo& family = familyInfo(type->family);
  DeviceRecord record = defaultRecord(family.family);
  record.isNew = false;
  record.deviceType = type->kind == DeviceKind::TemperatureBoard ? type->storedCode : device.code;
  if (type->kind == DeviceKind::TemperatureBoard) record.interruptLevel = device.code;
  if (type->kind == DeviceKind::NetworkUnit) record.expPorts = 3;
  if (family.isUnit) {
    record.ipAddress = kDefaultIpAddress;
    record.serialNum = kDefaultSerialNum;
  }
  record.aliasName = std::string(device.aliasName);
  record.parentAliasName = std::string(kComputer);
  for (const SimulatedSetting& setting : device.settings) {
    if (std::string problem = applySetting(record, setting); !problem.empty()) return problem;
  }
  if (std::string problem = recordProblem(record); !problem.empty()) return problem;
  *key = {family.family, device.slot, std::move(record), namesSerial(device)};
  return {};
}

}  // namespace

std::span<const SimulatedDevice> defaultSimulatedDevices() { return kDefaultDevices; }

StoreResult writeSimulatedMachineStore(std::span<const SimulatedDevice> devices) {
  std::vector<PlannedKey> keys;
  for (const SimulatedDevice& device : devices) {
    PlannedKey key;
    if (std::string problem = plan(device, &key); !problem.empty()) {
      return {Outcome::InvalidRecord, "Simulated device \"" + std::string(device.aliasName) + "\": " + problem};
    }
    const bool clash = std::ranges::any_of(keys, [&](const PlannedKey& other) {
      return (other.family == key.family && other.slot == key.slot) ||
             sameDeviceName(other.record.aliasName, key.record.aliasName);
    });
    if (clash) {
      return {Outcome::NameClash, "Simulated device \"" + std::string(device.aliasName) +
                                      "\" repeats another device's key or AliasName"};
    }
    keys.push_back(std::move(key));
  }

  // One transaction: another process reading the store meanwhile finds the
  // old one or the new one whole, never a part of either.
  const std::shared_ptr<registry::Store> store = registry::CurrentStore();
  StoreResult result;
  const registry::Status status = store->Transact([&] {
    result = DeviceStore().removeAllDevices();
    for (std::size_t k = 0; result.ok() && k < keys.size(); ++k) {
      result = detail::writeDeviceKey(*store, keys[k].family, keys[k].slot, keys[k].record);
      if (result.ok()) result = writeGivenSerial(*store, keys[k]);
    }
    return result.ok() ? registry::Status::Ok : registry::Status::CantWrite;
  });
  if (result.ok() && status != registry::Status::Ok) {
    result = {Outcome::WriteFailed, "The simulated machine's devices could not be written: " + detail::statusText(status)};
  }
  return result;
}

namespace {

bool storeWritten() {
  HKEY root = nullptr;
  const std::string path(kRootPath);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS) return false;
  RegCloseKey(root);
  return true;
}

}  // namespace

StoreResult ensureSimulatedMachineStore() {
  if (storeWritten()) return {};
  // The library's clients and the applet may be first at once, in several
  // threads and processes: the look and the write are one transaction, so
  // the others wait for it and then find the store written.
  StoreResult result;
  const registry::Status status = registry::CurrentStore()->Transact([&] {
    if (storeWritten()) return registry::Status::Ok;
    result = writeSimulatedMachineStore();
    return result.ok() ? registry::Status::Ok : registry::Status::CantWrite;
  });
  if (result.ok() && status != registry::Status::Ok) {
    result = {Outcome::WriteFailed, "The simulated machine's devices could not be written: " + detail::statusText(status)};
  }
  return result;
}

}  // namespace vorq::config_store
