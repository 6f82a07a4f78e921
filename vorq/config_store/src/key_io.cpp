#include "key_io.h"

#include <cstring>

#include "registry/reg_helpers.h"
#include "registry/value_types.h"
#include "value_table.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/value_names.h"

namespace vorq::config_store::detail {
namespace {

using registry::Status;
using registry::Store;

// What one value of the key gave.
struct ValueRead {
  enum class State { Absent, Malformed, Read };
  State state = State::Absent;
  std::string problem;  // when malformed
};

ValueRead readDword(Store& store, registry::KeyId key, std::string_view name, std::int32_t* out) {
  registry::ValueData data;
  const Status status = store.QueryValue(key, name, &data);
  if (status == Status::NotFound) return {};
  if (status != Status::Ok) return {ValueRead::State::Malformed, std::string(name) + " cannot be read: " + statusText(status)};
  if (data.type != registry::kTypeDword) {
    return {ValueRead::State::Malformed, std::string(name) + " is " + registry::TypeName(data.type) + ", not REG_DWORD"};
  }
  if (data.data.size() != sizeof(std::int32_t)) {
    return {ValueRead::State::Malformed,
            std::string(name) + " holds " + std::to_string(data.data.size()) + " bytes, not 4"};
  }
  std::memcpy(out, data.data.data(), sizeof(std::int32_t));
  return {ValueRead::State::Read, {}};
}

ValueRead readText(Store& store, registry::KeyId key, std::string_view name, std::string* out) {
  registry::ValueData data;
  const Status status = store.QueryValue(key, name, &data);
  if (status == Status::NotFound) return {};
  if (status != Status::Ok) return {ValueRead::State::Malformed, std::string(name) + " cannot be read: " + statusText(status)};
  if (data.type != registry::kTypeSz) {
    return {ValueRead::State::Malformed, std::string(name) + " is " + registry::TypeName(data.type) + ", not REG_SZ"};
  }
  std::string text(data.data.begin(), data.data.end());
  text.resize(std::strlen(text.c_str()));
  if (text.size() > kMaxTextLength) {
    return {ValueRead::State::Malformed,
            std::string(name) + " is longer than " + std::to_string(kMaxTextLength) + " characters"};
  }
  *out = std::move(text);
  return {ValueRead::State::Read, {}};
}

Status setDword(Store& store, registry::KeyId key, std::string_view name, std::int32_t value) {
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return store.SetValue(key, name, registry::kTypeDword, bytes);
}

// Written with its NUL, as every reader expects.
Status setText(Store& store, registry::KeyId key, std::string_view name, const std::string& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return store.SetValue(key, name, registry::kTypeSz, std::span<const BYTE>(bytes, text.size() + 1));
}

}  // namespace

std::string statusText(Status status) {
  switch (status) {
    case Status::Ok: return "success";
    case Status::NotFound: return "not found";
    case Status::KeyDeleted: return "key deleted meanwhile";
    case Status::HasSubKeys: return "key has sub-keys";
    case Status::AccessDenied: return "access denied";
    case Status::InvalidParameter: return "invalid parameter";
    case Status::NoMoreItems: return "no more items";
    case Status::OutOfMemory: return "out of memory";
    case Status::BadDb: return "not a registry database";
    case Status::CantOpen: return "registry cannot be opened";
    case Status::CantRead: return "registry cannot be read";
    case Status::CantWrite: return "registry cannot be written";
  }
  return "unknown failure";
}

bool openRoot(Store& store, registry::KeyId* root, std::vector<LoadProblem>* problems) {
  *root = 0;
  const Status status = store.OpenKey(Store::RootKey(registry::Root::LocalMachine), std::string(kRootPath), root);
  if (status == Status::Ok || status == Status::NotFound) return true;
  problems->push_back({std::string(kRootPath), "cannot be opened: " + statusText(status), true});
  return false;
}

KeyRead readDeviceKey(Store& store, registry::KeyId root, Family family, int slot, bool restore) {
  KeyRead result;
  const std::string keyName = deviceKeyName(family, slot);
  registry::KeyId key = 0;
  const Status opened = store.OpenKey(root, keyName, &key);
  if (opened == Status::NotFound) return result;
  auto note = [&](std::string message, bool skipped) {
    result.problems.push_back({keyName, std::move(message), skipped});
    if (skipped) result.state = KeyRead::State::Skipped;
  };
  result.state = KeyRead::State::Device;
  if (opened != Status::Ok) {
    note("cannot be opened: " + statusText(opened), true);
    return result;
  }

  DeviceRecord& record = result.record;
  record = defaultRecord(family);
  record.isNew = false;
  const std::uint8_t requirement = requirementOf(family);
  std::vector<std::string_view> toRestore;

  for (const DwordValue& row : dwordValues()) {
    std::int32_t number = 0;
    const ValueRead read = readDword(store, key, row.name, &number);
    const bool required = (row.requiredBy & requirement) != 0;
    if (read.state == ValueRead::State::Read) {
      record.*row.loadInto = number;
      if (row.alsoLoadInto != nullptr) record.*row.alsoLoadInto = number;
    } else if (read.state == ValueRead::State::Malformed) {
      note(read.problem, required);
    } else if (required) {
      note(std::string(row.name) + " is missing", true);
    } else if (row.restoreWhenAbsent) {
      toRestore.push_back(row.name);
    }
  }
  for (const TextValue& row : textValues()) {
    record.*row.field = std::string(row.whenAbsent);
    const ValueRead read = readText(store, key, row.name, &(record.*row.field));
    const bool required = (row.requiredBy & requirement) != 0;
    if (read.state == ValueRead::State::Malformed) {
      note(read.problem, required);
    } else if (read.state == ValueRead::State::Absent && required) {
      note(std::string(row.name) + " is missing", true);
    } else if (read.state == ValueRead::State::Absent && row.restoreWhenAbsent) {
      toRestore.push_back(row.name);
    }
  }
  if (result.state == KeyRead::State::Skipped) return result;

  if (record.expPorts >= 1) record.deviceType |= kNetworkBit;
  const FamilyInfo* owner = familyOfCode(record.deviceType);
  if (owner == nullptr || owner->family != family) {
    note("DeviceType " + std::to_string(record.deviceType) + " is not a device of the " +
             std::string(familyInfo(family).name) + " family",
         true);
    return result;
  }

  if (!restore) return result;
  for (std::string_view name : toRestore) {
    const Status written = name == kValueExpPorts ? setDword(store, key, name, record.expPorts)
                                                  : setText(store, key, name, record.parentAliasName);
    if (written != Status::Ok) note(std::string(name) + " could not be added: " + statusText(written), false);
  }
  return result;
}

DeviceRecord storedForm(const DeviceRecord& record) {
  DeviceRecord stored = record;
  const DeviceTypeInfo* type = findDeviceType(record.deviceType);
  if (type == nullptr) return stored;
  if (type->kind == DeviceKind::TemperatureBoard) stored.deviceType = type->storedCode;
  if (type->kind == DeviceKind::NetworkUnit && record.expPorts != 0) stored.deviceType = type->storedCode;
  return stored;
}

StoreResult writeDeviceKey(Store& store, Family family, int slot, const DeviceRecord& record) {
  const std::string path = deviceKeyPath(family, slot);
  registry::KeyId key = 0;
  bool created = false;
  const Status opened = store.CreateKey(Store::RootKey(registry::Root::LocalMachine), path, &key, &created);
  if (opened != Status::Ok) {
    return {Outcome::WriteFailed, "The key " + path + " could not be created: " + statusText(opened)};
  }

  const DeviceRecord stored = storedForm(record);
  const auto layout = static_cast<std::size_t>(layoutOf(family, record.deviceType));
  std::string failed;
  auto check = [&](std::string_view name, Status status) {
    if (status == Status::Ok) return;
    failed += (failed.empty() ? "" : ", ") + std::string(name) + " (" + statusText(status) + ")";
  };
  for (const DwordValue& row : dwordValues()) {
    const DwordCell& cell = row.write[layout];
    if (cell.kind == DwordCell::Skip) continue;
    const std::int32_t value = cell.kind == DwordCell::Field ? stored.*cell.field : cell.constant;
    check(row.name, setDword(store, key, row.name, value));
  }
  for (const TextValue& row : textValues()) {
    if (row.written[layout]) check(row.name, setText(store, key, row.name, stored.*row.field));
  }
  if (failed.empty()) return {};
  return {Outcome::WriteFailed, "Not written to " + path + ": " + failed};
}

StoreResult deleteDeviceKey(Store& store, Family family, int slot) {
  const std::string path = deviceKeyPath(family, slot);
  registry::KeyId key = 0;
  Status status = store.OpenKey(Store::RootKey(registry::Root::LocalMachine), path, &key);
  if (status == Status::NotFound) return {};
  if (status == Status::Ok) status = store.DeleteTree(key, false);
  if (status == Status::Ok || status == Status::KeyDeleted) return {};
  return {Outcome::WriteFailed, "The key " + path + " could not be deleted: " + statusText(status)};
}

}  // namespace vorq::config_store::detail
