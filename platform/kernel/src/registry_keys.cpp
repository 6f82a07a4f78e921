#include "registry_keys.h"

#include <cstring>

#include "kernel/unicode_string.h"
#include "object_manager.h"
#include "registry/database.h"
#include "registry/value_types.h"

namespace kernel::detail {
namespace {

struct RootPrefix {
  std::u16string_view prefix;  // folded
  registry::Root root;
};

constexpr RootPrefix kRoots[] = {
    {u"\\registry\\machine", registry::Root::LocalMachine},
    {u"\\registry\\user", registry::Root::CurrentUser},
};

struct RtlBase {
  ULONG relativeTo;
  std::u16string_view path;
};

constexpr RtlBase kRtlBases[] = {
    {RTL_REGISTRY_SERVICES, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services"},
    {RTL_REGISTRY_CONTROL, u"\\Registry\\Machine\\System\\CurrentControlSet\\Control"},
    {RTL_REGISTRY_WINDOWS_NT, u"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion"},
    {RTL_REGISTRY_DEVICEMAP, u"\\Registry\\Machine\\Hardware\\DeviceMap"},
    {RTL_REGISTRY_USER, u"\\Registry\\User"},
};

}  // namespace

NTSTATUS ToNtStatus(registry::Status status) {
  switch (status) {
    case registry::Status::Ok:
      return STATUS_SUCCESS;
    case registry::Status::NotFound:
      return STATUS_OBJECT_NAME_NOT_FOUND;
    case registry::Status::KeyDeleted:
      return STATUS_KEY_DELETED;
    case registry::Status::HasSubKeys:
      return STATUS_CANNOT_DELETE;
    case registry::Status::AccessDenied:
      return STATUS_ACCESS_DENIED;
    case registry::Status::InvalidParameter:
      return STATUS_OBJECT_NAME_INVALID;
    case registry::Status::NoMoreItems:
      return STATUS_NO_MORE_ENTRIES;
    case registry::Status::OutOfMemory:
      return STATUS_INSUFFICIENT_RESOURCES;
    default:
      return STATUS_REGISTRY_IO_FAILED;
  }
}

NTSTATUS ResolveKeyName(HANDLE root, std::u16string_view name, KeyName* out) {
  if (root) {
    RegistryKeyBody* key = ReferenceKey(root);
    if (!key) return STATUS_INVALID_HANDLE;
    out->store = key->store;
    out->base = key->id;
    DereferenceObject(key);
    out->path = ToUtf8(name);
    return STATUS_SUCCESS;
  }
  const std::u16string folded = FoldCase(name);
  for (const RootPrefix& root : kRoots) {
    if (folded.compare(0, root.prefix.size(), root.prefix) != 0) continue;
    std::u16string_view rest = name.substr(root.prefix.size());
    if (!rest.empty() && rest.front() != u'\\') continue;
    if (!rest.empty()) rest.remove_prefix(1);
    out->store = registry::CurrentStore();
    out->base = registry::Store::RootKey(root.root);
    out->path = ToUtf8(rest);
    return STATUS_SUCCESS;
  }
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS ResolveRtlPath(ULONG relativeTo, PCWSTR path, KeyName* out) {
  const ULONG kind = relativeTo & ~(RTL_REGISTRY_OPTIONAL | RTL_REGISTRY_HANDLE);
  if (relativeTo & RTL_REGISTRY_HANDLE) return ResolveKeyName(const_cast<PWSTR>(path), u"", out);
  const std::u16string_view relative = path ? std::u16string_view(path) : std::u16string_view{};
  if (kind == RTL_REGISTRY_ABSOLUTE) return ResolveKeyName(nullptr, relative, out);
  for (const RtlBase& base : kRtlBases) {
    if (base.relativeTo != kind) continue;
    std::u16string full(base.path);
    if (!relative.empty()) {
      if (relative.front() != u'\\') full += u'\\';
      full += relative;
    }
    return ResolveKeyName(nullptr, full, out);
  }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS OpenKeyName(const KeyName& name, bool create, HANDLE* key, bool* created) {
  registry::KeyId id = 0;
  bool isNew = false;
  const registry::Status status =
      create ? name.store->CreateKey(name.base, name.path, &id, &isNew) : name.store->OpenKey(name.base, name.path, &id);
  if (status != registry::Status::Ok) return ToNtStatus(status);
  auto* body = CreateObject<RegistryKeyBody>(ObjectKind::RegistryKey);
  body->store = name.store;
  body->id = id;
  *key = InsertHandle(body);
  DereferenceObject(body);
  if (created) *created = isNew;
  return STATUS_SUCCESS;
}

RegistryKeyBody* ReferenceKey(HANDLE key) {
  return static_cast<RegistryKeyBody*>(ReferenceHandle(key, ObjectKind::RegistryKey));
}

std::vector<BYTE> ToStoreData(ULONG type, const void* data, ULONG size) {
  const auto* bytes = static_cast<const BYTE*>(data);
  if (!registry::IsStringType(type)) return {bytes, bytes + (data ? size : 0)};
  std::u16string text(size / sizeof(WCHAR), u'\0');
  if (data) std::memcpy(text.data(), data, text.size() * sizeof(WCHAR));
  const std::string utf8 = ToUtf8(text);
  return {utf8.begin(), utf8.end()};
}

std::vector<BYTE> FromStoreData(const registry::ValueData& value) {
  if (!registry::IsStringType(value.type)) return value.data;
  std::string utf8(value.data.begin(), value.data.end());
  if (utf8.empty() || utf8.back() != '\0') utf8 += '\0';  // text always reads back terminated
  const std::u16string text = ToUtf16(utf8);
  std::vector<BYTE> out(text.size() * sizeof(WCHAR));
  std::memcpy(out.data(), text.data(), out.size());
  return out;
}

}  // namespace kernel::detail
