// RegSetValueExA, RegQueryValueExA, RegDeleteValueA and RegEnumValueA.
#include "registry/win32_registry.h"
#include "win32_common.h"

using registry::Status;
using registry::ValueData;
using registry::detail::NameOrEmpty;
using registry::detail::OpenKeyEntry;
using registry::detail::Require;
using registry::detail::Resolve;
using registry::detail::ToWin32;

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data,
                    DWORD size) noexcept {
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_SET_VALUE)) return e;
  const std::span<const BYTE> bytes = data ? std::span(data, size) : std::span<const BYTE>();
  return ToWin32(target.store->SetValue(target.key, NameOrEmpty(name), type, bytes));
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) noexcept {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_QUERY_VALUE)) return e;
  ValueData value;
  if (Status s = target.store->QueryValue(target.key, NameOrEmpty(name), &value);
      s != Status::Ok) {
    return ToWin32(s);
  }
  if (type) *type = value.type;
  return size ? registry::detail::CopyData(value, data, size) : ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name) noexcept {
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_SET_VALUE)) return e;
  return ToWin32(target.store->DeleteValue(target.key, NameOrEmpty(name)));
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataLength) noexcept try {
  if (!name || !nameLength || reserved || (data && !dataLength)) return ERROR_INVALID_PARAMETER;
  OpenKeyEntry target;
  if (LONG e = Resolve(key, &target)) return e;
  if (LONG e = Require(target, KEY_QUERY_VALUE)) return e;
  std::string found;
  ValueData value;
  if (Status s = target.store->EnumValue(target.key, index, &found, &value); s != Status::Ok) {
    return ToWin32(s);
  }
  if (LONG e = registry::detail::CopyName(found, name, nameLength)) return e;
  if (type) *type = value.type;
  return dataLength ? registry::detail::CopyData(value, data, dataLength) : ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}
