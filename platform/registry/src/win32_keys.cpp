// RegCreateKeyExA, RegOpenKeyExA, RegCloseKey, the deletes, key enumeration
// and RegQueryInfoKeyA.
#include "registry/win32_registry.h"
#include "win32_common.h"

using registry::KeyId;
using registry::KeyInfo;
using registry::Status;
using registry::detail::HandleTable;
using registry::detail::NameOrEmpty;
using registry::detail::OpenKeyEntry;
using registry::detail::Require;
using registry::detail::Resolve;
using registry::detail::ToWin32;

namespace {

LONG NewHandle(OpenKeyEntry entry, HKEY* result) noexcept try {
  HKEY handle = HandleTable::Instance().Add(std::move(entry));
  if (!handle) return ERROR_OUTOFMEMORY;
  *result = handle;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

// The key a subKey argument names: the handle's own key when it is empty.
Status KeyNamed(OpenKeyEntry& target, const char* subKey, KeyId* key) {
  if (NameOrEmpty(subKey).empty()) {
    *key = target.key;
    return Status::Ok;
  }
  return target.store->OpenKey(target.key, subKey, key);
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*,
                     HKEY* result, DWORD* disposition) noexcept {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  KeyId id = 0;
  bool created = false;
  // Opening first keeps the common case (the key exists) off the write lock.
  Status status = target.store->OpenKey(target.key, NameOrEmpty(subKey), &id);
  if (status == Status::NotFound) {
    if (LONG e = Require(target, KEY_CREATE_SUB_KEY)) return e;
    status = target.store->CreateKey(target.key, NameOrEmpty(subKey), &id, &created);
  }
  if (status != Status::Ok) return ToWin32(status);
  if (LONG e = NewHandle({target.store, id, access}, result)) return e;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) noexcept {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  KeyId id = 0;
  if (Status s = target.store->OpenKey(target.key, NameOrEmpty(subKey), &id); s != Status::Ok) {
    return ToWin32(s);
  }
  return NewHandle({target.store, id, access}, result);
}

LONG RegCloseKey(HKEY key) noexcept {
  OpenKeyEntry predefined;
  if (HandleTable::Instance().Remove(key)) return ERROR_SUCCESS;
  // Closing a predefined key is allowed and changes nothing.
  return Resolve(key, &predefined);
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) noexcept {
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  KeyId id = 0;
  if (Status s = KeyNamed(target, subKey, &id); s != Status::Ok) return ToWin32(s);
  Status status = target.store->DeleteKey(id);
  // A sub-key deleted by someone else between the lookup and the delete.
  if (status == Status::KeyDeleted && !NameOrEmpty(subKey).empty()) status = Status::NotFound;
  return ToWin32(status);
}

LONG RegDeleteTreeA(HKEY key, const char* subKey) noexcept {
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  KeyId id = 0;
  if (Status s = KeyNamed(target, subKey, &id); s != Status::Ok) return ToWin32(s);
  const bool self = NameOrEmpty(subKey).empty();
  Status status = target.store->DeleteTree(id, self);
  if (status == Status::KeyDeleted && !self) status = Status::NotFound;
  return ToWin32(status);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char* keyClass,
                   DWORD* classLength, void*) noexcept try {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_ENUMERATE_SUB_KEYS)) return e;
  std::string found;
  if (Status s = target.store->EnumKey(target.key, index, &found); s != Status::Ok) {
    return ToWin32(s);
  }
  if (LONG e = registry::detail::CopyName(found, name, nameLength)) return e;
  if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
  if (classLength) *classLength = 0;
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorLength, void*) noexcept {
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_QUERY_VALUE)) return e;
  KeyInfo info;
  if (Status s = target.store->QueryInfo(target.key, &info); s != Status::Ok) return ToWin32(s);
  struct Out {
    DWORD* to;
    DWORD value;
  };
  const Out outs[] = {
      {classLength, 0},
      {subKeys, info.subKeys},
      {maxSubKeyLength, info.maxSubKeyNameLength},
      {maxClassLength, 0},
      {values, info.values},
      {maxValueNameLength, info.maxValueNameLength},
      {maxValueLength, info.maxReadBackLength},
      {securityDescriptorLength, 0},
  };
  if (keyClass && classLength && *classLength > 0) keyClass[0] = '\0';
  for (const Out& out : outs) {
    if (out.to) *out.to = out.value;
  }
  return ERROR_SUCCESS;
}
