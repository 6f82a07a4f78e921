#include "drivers/pci/present_devices.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/object.h"
#include "kernel/registry.h"
#include "kernel/unicode_string.h"

namespace drivers::pci {
namespace {

constexpr std::u16string_view kKeyPrefix = u"Ostrne2K";

NTSTATUS openKey(HANDLE* key, std::u16string name, HANDLE root, bool create) {
  kernel::CountedString counted(std::move(name));
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &counted.string, OBJ_CASE_INSENSITIVE, root, nullptr);
  if (!create) return ZwOpenKey(key, KEY_ALL_ACCESS, &attributes);
  ULONG disposition = 0;
  return ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition);
}

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (handle != nullptr) ZwClose(handle);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HANDLE handle = nullptr;
};

bool deleteSubkey(HANDLE root, const std::u16string& name) {
  KeyHandle key;
  if (!NT_SUCCESS(openKey(&key.handle, name, root, false))) return false;
  const bool deleted = NT_SUCCESS(ZwDeleteKey(key.handle));
  return deleted;
}

bool setValue(HANDLE key, std::u16string name, ULONG type, const void* data, ULONG size) {
  kernel::CountedString counted(std::move(name));
  return NT_SUCCESS(ZwSetValueKey(key, &counted.string, 0, type, const_cast<void*>(data), size));
}

bool setDword(HANDLE key, std::u16string name, std::uint32_t value) {
  return setValue(key, std::move(name), REG_DWORD, &value, sizeof value);
}

// The key's values in their written order: AliasName, then the dwords.
struct ListedValues {
  std::u16string alias;
  std::array<std::pair<const char16_t*, std::uint32_t>, 4> dwords;
};

ListedValues listedValues(const BoardEntry& board, std::uint32_t index) {
  return {presentDeviceAliasName(index),
          {{{u"DeviceType", board.deviceType},
            {u"Location", board.location()},
            {u"SerialNumber", board.serialNumber},
            {u"Protocol", board.protocol}}}};
}

bool writeRegistryValues(HANDLE key, const ListedValues& values) {
  // The alias is stored without its terminating null.
  if (!setValue(key, u"AliasName", REG_SZ, values.alias.data(),
                static_cast<ULONG>(values.alias.size() * sizeof(char16_t)))) {
    return false;
  }
  for (const auto& [name, value] : values.dwords) {
    if (!setDword(key, name, value)) return false;
  }
  return true;
}

// The value's type and bytes, or nothing when it is missing or too long for
// a listed value.
std::optional<std::pair<ULONG, std::vector<std::uint8_t>>> queryValue(HANDLE key, std::u16string name) {
  kernel::CountedString counted(std::move(name));
  alignas(8) std::uint8_t buffer[256];
  ULONG length = 0;
  if (!NT_SUCCESS(ZwQueryValueKey(key, &counted.string, KeyValuePartialInformation, buffer, sizeof buffer, &length))) {
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  return std::pair{info->Type, std::vector<std::uint8_t>(info->Data, info->Data + info->DataLength)};
}

// Whether the key holds exactly these values already (then it is not
// written again: a reader in another process never sees it change).
bool holdsValues(HANDLE key, const ListedValues& values) {
  const auto alias = queryValue(key, u"AliasName");
  const auto* aliasBytes = reinterpret_cast<const std::uint8_t*>(values.alias.data());
  if (!alias || alias->first != REG_SZ ||
      alias->second != std::vector<std::uint8_t>(aliasBytes, aliasBytes + values.alias.size() * sizeof(char16_t))) {
    return false;
  }
  return std::ranges::all_of(values.dwords, [&](const auto& named) {
    const auto value = queryValue(key, named.first);
    std::uint32_t stored = 0;
    if (!value || value->first != REG_DWORD || value->second.size() != sizeof stored) return false;
    std::memcpy(&stored, value->second.data(), sizeof stored);
    return stored == named.second;
  });
}

bool startsWithPrefix(std::u16string_view name) {
  return name.size() > kKeyPrefix.size() && kernel::FoldCase(name.substr(0, kKeyPrefix.size())) ==
                                                 kernel::FoldCase(kKeyPrefix);
}

}  // namespace

std::u16string presentDeviceKeyName(std::uint32_t index) {
  return std::u16string(kKeyPrefix) + kernel::ToUtf16(std::to_string(index));
}

std::u16string presentDeviceAliasName(std::uint32_t index) {
  return u"Ostrane2K" + kernel::ToUtf16(std::to_string(index));
}

bool createPresentDevicesKey() {
  KeyHandle root;
  return NT_SUCCESS(openKey(&root.handle, kPresentDevicesRoot, nullptr, true));
}

namespace {

// The names of the "Ostrne2K…" keys under the root, whatever their number.
std::vector<std::u16string> listedKeyNames(HANDLE root) {
  std::vector<std::u16string> names;
  alignas(8) std::uint8_t buffer[512];
  for (ULONG i = 0;; ++i) {
    ULONG length = 0;
    if (!NT_SUCCESS(ZwEnumerateKey(root, i, KeyBasicInformation, buffer, sizeof buffer, &length))) break;
    const auto* info = reinterpret_cast<const KEY_BASIC_INFORMATION*>(buffer);
    const std::u16string_view name(reinterpret_cast<const char16_t*>(info->Name), info->NameLength / 2);
    if (startsWithPrefix(name)) names.emplace_back(name);
  }
  return names;
}

// Key `index` made to hold the board's values: left alone when it does,
// written over in place when it does not (never deleted first), deleted
// when a value cannot be written.
bool publishBoard(HANDLE root, const ListedBoard& board) {
  const ListedValues values = listedValues(board.entry, board.index);
  const std::u16string name = presentDeviceKeyName(board.index);
  bool written = false;
  {
    KeyHandle key;
    if (!NT_SUCCESS(openKey(&key.handle, name, root, true))) return false;
    written = holdsValues(key.handle, values) || writeRegistryValues(key.handle, values);
  }
  if (!written) deleteSubkey(root, name);
  return written;
}

}  // namespace

std::uint32_t publishPresentDevices(const std::vector<ListedBoard>& boards) {
  KeyHandle root;
  if (!NT_SUCCESS(openKey(&root.handle, kPresentDevicesRoot, nullptr, true))) return 0;
  std::uint32_t listed = 0;
  std::vector<std::u16string> kept;
  for (const ListedBoard& board : boards) {
    if (!publishBoard(root.handle, board)) continue;
    ++listed;
    kept.push_back(kernel::FoldCase(presentDeviceKeyName(board.index)));
  }
  // Stale keys go last, once every present board is listed: a reader never
  // finds the list without a board that is there.
  for (const std::u16string& name : listedKeyNames(root.handle)) {
    if (std::ranges::find(kept, kernel::FoldCase(name)) == kept.end()) deleteSubkey(root.handle, name);
  }
  return listed;
}

}  // namespace drivers::pci
