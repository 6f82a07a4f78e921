/*
 * Forwards registry calls to the host's ANSI functions and fills in the arguments callers do not
 * choose. The wrappers return the host's error codes, except that RegFlushKey does nothing and
 * reports success.
 */
#include "vmm/registry.h"

namespace vmm {

LONG RegOpenKey(HKEY root, const char* subKey, HKEY* result) {
  return ::RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, result);
}

// Opens the key if it already exists, so callers can use it without checking first.
LONG RegCreateKey(HKEY root, const char* subKey, HKEY* result) {
  return ::RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                           nullptr);
}

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(key); }

LONG RegDeleteKey(HKEY root, const char* subKey) { return ::RegDeleteKeyA(root, subKey); }

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size) {
  return ::RegQueryValueExA(key, name, nullptr, type, data, size);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
  return ::RegSetValueExA(key, name, 0, type, data, size);
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD* size) {
  return ::RegEnumKeyExA(key, index, name, size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegFlushKey(HKEY) { return ERROR_SUCCESS; }

// Returns the number of bytes read. A missing key, a missing value, a buffer that is too small and
// an empty value all give 0, so the caller cannot tell them apart.
DWORD ReadRegistryValue(HKEY root, const char* keyPath, const char* name, void* buffer, DWORD size) {
  HKEY key = nullptr;
  if (vmm::RegOpenKey(root, keyPath, &key) != ERROR_SUCCESS) return 0;
  DWORD read = size;
  const LONG result = vmm::RegQueryValueEx(key, name, nullptr, static_cast<BYTE*>(buffer), &read);
  vmm::RegCloseKey(key);
  return result == ERROR_SUCCESS ? read : 0;
}

}  // namespace vmm
