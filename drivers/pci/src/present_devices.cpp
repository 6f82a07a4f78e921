#include "drivers/pci/present_devices.h"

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

bool writeRegistryValues(HANDLE key, const BoardEntry& board, std::uint32_t index) {
  // The alias is stored without its terminating null.
  const std::u16string alias = presentDeviceAliasName(index);
  return setValue(key, u"AliasName", REG_SZ, alias.data(), static_cast<ULONG>(alias.size() * sizeof(char16_t))) &&
         setDword(key, u"DeviceType", board.deviceType) && setDword(key, u"Location", board.location()) &&
         setDword(key, u"SerialNumber", board.serialNumber) && setDword(key, u"Protocol", board.protocol);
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

std::uint32_t removePresentDevices() {
  KeyHandle root;
  if (!NT_SUCCESS(openKey(&root.handle, kPresentDevicesRoot, nullptr, false))) return 0;
  // Collect first: deleting while enumerating would shift the indices.
  std::vector<std::u16string> stale;
  alignas(8) std::uint8_t buffer[512];
  for (ULONG i = 0;; ++i) {
    ULONG length = 0;
    if (!NT_SUCCESS(ZwEnumerateKey(root.handle, i, KeyBasicInformation, buffer, sizeof buffer, &length))) break;
    const auto* info = reinterpret_cast<const KEY_BASIC_INFORMATION*>(buffer);
    const std::u16string_view name(reinterpret_cast<const char16_t*>(info->Name), info->NameLength / 2);
    if (startsWithPrefix(name)) stale.emplace_back(name);
  }
  std::uint32_t removed = 0;
  for (const std::u16string& name : stale) removed += deleteSubkey(root.handle, name) ? 1 : 0;
  return removed;
}

bool updateRegistry(const BoardEntry& board, std::uint32_t index) {
  KeyHandle root;
  if (!NT_SUCCESS(openKey(&root.handle, kPresentDevicesRoot, nullptr, true))) return false;
  bool written = false;
  {
    KeyHandle key;
    if (!NT_SUCCESS(openKey(&key.handle, presentDeviceKeyName(index), root.handle, true))) return false;
    written = writeRegistryValues(key.handle, board, index);
  }
  if (!written) deleteSubkey(root.handle, presentDeviceKeyName(index));
  return written;
}

}  // namespace drivers::pci
