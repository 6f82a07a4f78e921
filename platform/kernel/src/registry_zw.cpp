#include <cstddef>
#include <cstring>

#include "kernel/unicode_string.h"
#include "object_manager.h"
#include "registry_keys.h"

using namespace kernel::detail;

namespace {

std::u16string_view NameOf(const UNICODE_STRING* name) { return name ? kernel::View(*name) : std::u16string_view{}; }

NTSTATUS OpenOrCreate(HANDLE* key, OBJECT_ATTRIBUTES* attributes, bool create, ULONG* disposition) {
  if (!key || !attributes) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  KeyName name;
  NTSTATUS status = ResolveKeyName(attributes->RootDirectory, NameOf(attributes->ObjectName), &name);
  if (!NT_SUCCESS(status)) return status;
  bool created = false;
  status = OpenKeyName(name, create, key, &created);
  if (NT_SUCCESS(status) && disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return status;
}

// Fills one of the information structures: a fixed part, then a name and/or
// data. STATUS_BUFFER_TOO_SMALL when not even the fixed part fits,
// STATUS_BUFFER_OVERFLOW when only it does.
class InformationWriter {
 public:
  InformationWriter(PVOID information, ULONG length, ULONG* resultLength)
      : out_(static_cast<BYTE*>(information)), length_(length), resultLength_(resultLength) {}

  NTSTATUS Write(const void* fixed, std::size_t fixedSize, std::size_t tailOffset, const void* tail,
                 std::size_t tailSize) {
    const std::size_t needed = tailOffset + tailSize;
    if (resultLength_) *resultLength_ = static_cast<ULONG>(needed);
    if (!out_ || length_ < fixedSize) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(out_, fixed, fixedSize);
    if (length_ < needed) return STATUS_BUFFER_OVERFLOW;
    if (tailSize) std::memcpy(out_ + tailOffset, tail, tailSize);
    return STATUS_SUCCESS;
  }

 private:
  BYTE* out_;
  ULONG length_;
  ULONG* resultLength_;
};

NTSTATUS WriteValueInformation(KEY_VALUE_INFORMATION_CLASS informationClass, std::u16string_view name,
                               const registry::ValueData& value, PVOID information, ULONG length,
                               ULONG* resultLength) {
  const std::vector<BYTE> data = FromStoreData(value);
  InformationWriter writer(information, length, resultLength);
  const auto nameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  switch (informationClass) {
    case KeyValuePartialInformation: {
      KEY_VALUE_PARTIAL_INFORMATION fixed{0, value.type, static_cast<ULONG>(data.size()), {0}};
      return writer.Write(&fixed, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data),
                          offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data), data.data(), data.size());
    }
    case KeyValueBasicInformation: {
      KEY_VALUE_BASIC_INFORMATION fixed{0, value.type, nameBytes, {0}};
      return writer.Write(&fixed, offsetof(KEY_VALUE_BASIC_INFORMATION, Name),
                          offsetof(KEY_VALUE_BASIC_INFORMATION, Name), name.data(), nameBytes);
    }
    case KeyValueFullInformation: {
      // Name, then the data on an 8-byte boundary.
      std::vector<BYTE> tail(nameBytes);
      std::memcpy(tail.data(), name.data(), nameBytes);
      const std::size_t nameOffset = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
      const std::size_t dataOffset = (nameOffset + nameBytes + 7) & ~std::size_t{7};
      tail.resize(dataOffset - nameOffset, 0);
      tail.insert(tail.end(), data.begin(), data.end());
      KEY_VALUE_FULL_INFORMATION fixed{0, value.type, static_cast<ULONG>(dataOffset), static_cast<ULONG>(data.size()),
                                       nameBytes, {0}};
      return writer.Write(&fixed, nameOffset, nameOffset, tail.data(), tail.size());
    }
  }
  return STATUS_INVALID_PARAMETER;
}

// A key held for one call.
struct HeldKey {
  explicit HeldKey(HANDLE handle) : body(ReferenceKey(handle)) {}
  ~HeldKey() {
    if (body) DereferenceObject(body);
  }
  RegistryKeyBody* body;
};

}  // namespace

NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK, OBJECT_ATTRIBUTES* attributes) {
  return OpenOrCreate(key, attributes, false, nullptr);
}

NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK, OBJECT_ATTRIBUTES* attributes, ULONG, UNICODE_STRING*, ULONG,
                     ULONG* disposition) {
  return OpenOrCreate(key, attributes, true, disposition);
}

NTSTATUS ZwDeleteKey(HANDLE key) {
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  return ToNtStatus(held.body->store->DeleteKey(held.body->id));
}

NTSTATUS ZwSetValueKey(HANDLE key, UNICODE_STRING* valueName, ULONG, ULONG type, PVOID data, ULONG dataSize) {
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  if (!data && dataSize) return STATUS_INVALID_PARAMETER;
  const std::vector<BYTE> stored = ToStoreData(type, data, dataSize);
  return ToNtStatus(held.body->store->SetValue(held.body->id, kernel::ToUtf8(NameOf(valueName)), type, stored));
}

NTSTATUS ZwDeleteValueKey(HANDLE key, UNICODE_STRING* valueName) {
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  return ToNtStatus(held.body->store->DeleteValue(held.body->id, kernel::ToUtf8(NameOf(valueName))));
}

NTSTATUS ZwQueryValueKey(HANDLE key, UNICODE_STRING* valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, ULONG* resultLength) {
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  registry::ValueData value;
  const std::u16string_view name = NameOf(valueName);
  const registry::Status status = held.body->store->QueryValue(held.body->id, kernel::ToUtf8(name), &value);
  if (status != registry::Status::Ok) return ToNtStatus(status);
  return WriteValueInformation(informationClass, name, value, information, length, resultLength);
}

NTSTATUS ZwEnumerateKey(HANDLE key, ULONG index, KEY_INFORMATION_CLASS informationClass, PVOID information,
                        ULONG length, ULONG* resultLength) {
  if (informationClass != KeyBasicInformation) return STATUS_INVALID_PARAMETER;
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  std::string name;
  const registry::Status status = held.body->store->EnumKey(held.body->id, index, &name);
  if (status != registry::Status::Ok) return ToNtStatus(status);
  const std::u16string wide = kernel::ToUtf16(name);
  const auto nameBytes = static_cast<ULONG>(wide.size() * sizeof(WCHAR));
  KEY_BASIC_INFORMATION fixed{};
  fixed.NameLength = nameBytes;
  InformationWriter writer(information, length, resultLength);
  return writer.Write(&fixed, offsetof(KEY_BASIC_INFORMATION, Name), offsetof(KEY_BASIC_INFORMATION, Name),
                      wide.data(), nameBytes);
}

NTSTATUS ZwEnumerateValueKey(HANDLE key, ULONG index, KEY_VALUE_INFORMATION_CLASS informationClass,
                             PVOID information, ULONG length, ULONG* resultLength) {
  HeldKey held(key);
  if (!held.body) return STATUS_INVALID_HANDLE;
  std::string name;
  registry::ValueData value;
  const registry::Status status = held.body->store->EnumValue(held.body->id, index, &name, &value);
  if (status != registry::Status::Ok) return ToNtStatus(status);
  return WriteValueInformation(informationClass, kernel::ToUtf16(name), value, information, length, resultLength);
}
