#include <cstring>
#include <new>
#include <optional>

#include "kernel/unicode_string.h"
#include "registry/value_types.h"
#include "registry_keys.h"

using namespace kernel::detail;

namespace {

// One open key of a query: the store and the key's id.
struct QueryKey {
  std::shared_ptr<registry::Store> store;
  registry::KeyId id = 0;
};

std::optional<QueryKey> OpenRtlKey(ULONG relativeTo, PCWSTR path, NTSTATUS* status) {
  KeyName name;
  *status = ResolveRtlPath(relativeTo, path, &name);
  if (!NT_SUCCESS(*status)) return std::nullopt;
  QueryKey key{name.store, 0};
  *status = ToNtStatus(name.store->OpenKey(name.base, name.path, &key.id));
  if (!NT_SUCCESS(*status)) return std::nullopt;
  return key;
}

NTSTATUS StoreDirect(const RTL_QUERY_REGISTRY_TABLE& entry, ULONG type, const BYTE* data, ULONG length) {
  if (!entry.EntryContext) return STATUS_INVALID_PARAMETER;
  if (registry::IsStringType(type)) {
    auto* string = static_cast<UNICODE_STRING*>(entry.EntryContext);
    // The text without its terminator, as a counted string holds it.
    ULONG bytes = length;
    if (bytes >= sizeof(WCHAR) && data[bytes - 2] == 0 && data[bytes - 1] == 0) bytes -= sizeof(WCHAR);
    if (bytes > 0xFFFC) return STATUS_BUFFER_TOO_SMALL;
    if (!string->Buffer) {
      string->Buffer = new (std::nothrow) WCHAR[bytes / sizeof(WCHAR) + 1];
      if (!string->Buffer) return STATUS_INSUFFICIENT_RESOURCES;
      string->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
    }
    if (bytes + sizeof(WCHAR) > string->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(string->Buffer, data, bytes);
    string->Buffer[bytes / sizeof(WCHAR)] = 0;
    string->Length = static_cast<USHORT>(bytes);
    return STATUS_SUCCESS;
  }
  if (length <= sizeof(ULONG)) {
    std::memcpy(entry.EntryContext, data, length);
    return STATUS_SUCCESS;
  }
  // A buffer that says its own size first.
  auto* buffer = static_cast<BYTE*>(entry.EntryContext);
  LONG size;
  std::memcpy(&size, buffer, sizeof(size));
  const ULONG room = static_cast<ULONG>(size < 0 ? -size : size);
  if (size < 0) {
    if (length > room) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(buffer, data, length);
    return STATUS_SUCCESS;
  }
  if (length + 2 * sizeof(ULONG) > room) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(buffer, &length, sizeof(ULONG));
  std::memcpy(buffer + sizeof(ULONG), &type, sizeof(ULONG));
  std::memcpy(buffer + 2 * sizeof(ULONG), data, length);
  return STATUS_SUCCESS;
}

// Hands one value to the entry: stored directly, or to the routine (a
// REG_MULTI_SZ string by string unless NOEXPAND).
NTSTATUS Deliver(const RTL_QUERY_REGISTRY_TABLE& entry, PWSTR name, ULONG type, const BYTE* data, ULONG length,
                 PVOID context) {
  if (entry.Flags & RTL_QUERY_REGISTRY_DIRECT) return StoreDirect(entry, type, data, length);
  if (!entry.QueryRoutine) return STATUS_SUCCESS;
  BYTE* mutableData = const_cast<BYTE*>(data);
  if (type != REG_MULTI_SZ || (entry.Flags & RTL_QUERY_REGISTRY_NOEXPAND)) {
    return entry.QueryRoutine(name, type, mutableData, length, context, entry.EntryContext);
  }
  const auto* text = reinterpret_cast<const WCHAR*>(data);
  const ULONG count = length / sizeof(WCHAR);
  for (ULONG at = 0; at < count && text[at] != 0;) {
    ULONG end = at;
    while (end < count && text[end] != 0) ++end;
    const ULONG bytes = (end - at + (end < count ? 1 : 0)) * sizeof(WCHAR);
    const NTSTATUS status =
        entry.QueryRoutine(name, REG_SZ, const_cast<WCHAR*>(text + at), bytes, context, entry.EntryContext);
    if (!NT_SUCCESS(status)) return status;
    at = end + 1;
  }
  return STATUS_SUCCESS;
}

NTSTATUS DeliverDefault(const RTL_QUERY_REGISTRY_TABLE& entry, PVOID context) {
  if (entry.DefaultType == REG_NONE) return STATUS_SUCCESS;
  const auto* data = static_cast<const BYTE*>(entry.DefaultData);
  ULONG length = entry.DefaultLength;
  if (length == 0 && data && registry::IsStringType(entry.DefaultType)) {
    const auto* text = reinterpret_cast<const WCHAR*>(data);
    while (text[length / sizeof(WCHAR)]) length += sizeof(WCHAR);
    length += sizeof(WCHAR);
  }
  const ULONG zero = 0;
  if (!data) data = reinterpret_cast<const BYTE*>(&zero);
  return Deliver(entry, entry.Name, entry.DefaultType, data, length, context);
}

NTSTATUS QueryNamed(const QueryKey& key, const RTL_QUERY_REGISTRY_TABLE& entry, PVOID context) {
  registry::ValueData value;
  const registry::Status found = key.store->QueryValue(key.id, kernel::ToUtf8(entry.Name), &value);
  if (found == registry::Status::NotFound) {
    if (entry.Flags & RTL_QUERY_REGISTRY_REQUIRED) return STATUS_OBJECT_NAME_NOT_FOUND;
    return DeliverDefault(entry, context);
  }
  if (found != registry::Status::Ok) return ToNtStatus(found);
  const std::vector<BYTE> data = FromStoreData(value);
  const BYTE empty = 0;
  NTSTATUS status = Deliver(entry, entry.Name, value.type, data.empty() ? &empty : data.data(),
                            static_cast<ULONG>(data.size()), context);
  if (NT_SUCCESS(status) && (entry.Flags & RTL_QUERY_REGISTRY_DELETE)) {
    key.store->DeleteValue(key.id, kernel::ToUtf8(entry.Name));
  }
  return status;
}

NTSTATUS QueryAll(const QueryKey& key, const RTL_QUERY_REGISTRY_TABLE& entry, PVOID context) {
  if (entry.Flags & RTL_QUERY_REGISTRY_NOVALUE) {
    return entry.QueryRoutine ? entry.QueryRoutine(nullptr, REG_NONE, nullptr, 0, context, entry.EntryContext)
                              : STATUS_SUCCESS;
  }
  for (DWORD index = 0;; ++index) {
    std::string name;
    registry::ValueData value;
    const registry::Status found = key.store->EnumValue(key.id, index, &name, &value);
    if (found == registry::Status::NoMoreItems) return STATUS_SUCCESS;
    if (found != registry::Status::Ok) return ToNtStatus(found);
    std::u16string wide = kernel::ToUtf16(name);
    const std::vector<BYTE> data = FromStoreData(value);
    const BYTE empty = 0;
    const NTSTATUS status = Deliver(entry, wide.data(), value.type, data.empty() ? &empty : data.data(),
                                    static_cast<ULONG>(data.size()), context);
    if (!NT_SUCCESS(status)) return status;
  }
}

bool IsEnd(const RTL_QUERY_REGISTRY_TABLE& entry) { return !entry.QueryRoutine && !entry.Name; }

}  // namespace

NTSTATUS RtlQueryRegistryValues(ULONG relativeTo, PCWSTR path, RTL_QUERY_REGISTRY_TABLE* table, PVOID context,
                                PVOID) {
  if (!table) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  const std::optional<QueryKey> top = OpenRtlKey(relativeTo, path, &status);
  if (!top) {
    if (status != STATUS_OBJECT_NAME_NOT_FOUND || !(relativeTo & RTL_REGISTRY_OPTIONAL)) return status;
    for (RTL_QUERY_REGISTRY_TABLE* entry = table; !IsEnd(*entry); ++entry) {
      if (entry->Name && !(entry->Flags & RTL_QUERY_REGISTRY_SUBKEY)) DeliverDefault(*entry, context);
    }
    return STATUS_SUCCESS;
  }
  QueryKey current = *top;
  for (RTL_QUERY_REGISTRY_TABLE* entry = table; !IsEnd(*entry); ++entry) {
    if (entry->Flags & RTL_QUERY_REGISTRY_TOPKEY) current = *top;
    if (entry->Flags & RTL_QUERY_REGISTRY_SUBKEY) {
      registry::KeyId sub = 0;
      const registry::Status found = top->store->OpenKey(top->id, kernel::ToUtf8(entry->Name), &sub);
      if (found != registry::Status::Ok) return ToNtStatus(found);
      current = QueryKey{top->store, sub};
      if (!entry->QueryRoutine) continue;
      status = QueryAll(current, *entry, context);
    } else if (!entry->Name) {
      status = QueryAll(current, *entry, context);
    } else {
      status = QueryNamed(current, *entry, context);
    }
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength) {
  NTSTATUS status;
  const std::optional<QueryKey> key = OpenRtlKey(relativeTo, path, &status);
  if (!key) return status;
  if (!valueData && valueLength) return STATUS_INVALID_PARAMETER;
  const std::vector<BYTE> stored = ToStoreData(valueType, valueData, valueLength);
  const std::string name = valueName ? kernel::ToUtf8(valueName) : std::string{};
  return ToNtStatus(key->store->SetValue(key->id, name, valueType, stored));
}

NTSTATUS RtlDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName) {
  NTSTATUS status;
  const std::optional<QueryKey> key = OpenRtlKey(relativeTo, path, &status);
  if (!key) return status;
  return ToNtStatus(key->store->DeleteValue(key->id, valueName ? kernel::ToUtf8(valueName) : std::string{}));
}

NTSTATUS RtlCreateRegistryKey(ULONG relativeTo, PWSTR path) {
  KeyName name;
  NTSTATUS status = ResolveRtlPath(relativeTo, path, &name);
  if (!NT_SUCCESS(status)) return status;
  registry::KeyId id = 0;
  bool created = false;
  return ToNtStatus(name.store->CreateKey(name.base, name.path, &id, &created));
}

NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PWSTR path) {
  NTSTATUS status;
  return OpenRtlKey(relativeTo, path, &status) ? STATUS_SUCCESS : status;
}

namespace kernel {

ULONG ReadServiceDword(std::u16string_view keyPath, std::u16string_view valueName, bool* present) {
  if (present) *present = false;
  const std::u16string path(keyPath);
  NTSTATUS status;
  const std::optional<QueryKey> key = OpenRtlKey(RTL_REGISTRY_SERVICES, path.c_str(), &status);
  if (!key) return 0;
  registry::ValueData value;
  if (key->store->QueryValue(key->id, ToUtf8(valueName), &value) != registry::Status::Ok) return 0;
  if (value.data.size() != sizeof(ULONG)) return 0;
  if (present) *present = true;
  ULONG result;
  std::memcpy(&result, value.data.data(), sizeof(result));
  return result;
}

}  // namespace kernel
