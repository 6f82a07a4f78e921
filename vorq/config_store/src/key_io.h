// Reading, writing and deleting one device key.
#pragma once

#include <string>
#include <vector>

#include "registry/store.h"
#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_record.h"
#include "vorq/config_store/device_types.h"
#include "vorq/config_store/store_result.h"

namespace vorq::config_store::detail {

struct KeyRead {
  enum class State { Absent, Skipped, Device };
  State state = State::Absent;
  DeviceRecord record;  // IsNew false; network units with kNetworkBit
  std::vector<LoadProblem> problems;
};

// `restore`: give a key that counts the ExpPorts and ParentAliasName it lacks.
KeyRead readDeviceKey(registry::Store& store, registry::KeyId root, Family family, int slot, bool restore);

// Every key of every family, in load order.
DeviceList readAllDeviceKeys(registry::Store& store, bool restore);

// Opens the store's root key; false with a problem when the store cannot be
// read. An absent root opens as no key (*root 0).
bool openRoot(registry::Store& store, registry::KeyId* root, std::vector<LoadProblem>* problems);

// The record as its key holds it: a Vyxtherm board with its board code, a
// network unit without kNetworkBit.
DeviceRecord storedForm(const DeviceRecord& record);

// Creates the key when needed and writes every value of the record's layout;
// a failed value does not stop the others but is reported. The record's code
// must belong to the family.
StoreResult writeDeviceKey(registry::Store& store, Family family, int slot, const DeviceRecord& record);

// Deletes the key with everything below it; an absent key is no failure.
StoreResult deleteDeviceKey(registry::Store& store, Family family, int slot);

std::string statusText(registry::Status status);

}  // namespace vorq::config_store::detail
