// The manager's registry services as a VxD calls them: no access masks (a
// VxD's handle may do anything), the Win32 error numbers, and the same
// store every program and driver of the host sees.
#pragma once

#include "registry/win32_registry.h"

namespace vmm {

LONG RegOpenKey(HKEY root, const char* subKey, HKEY* result);
// Opens the key, creating it (and the keys above it) when missing.
LONG RegCreateKey(HKEY root, const char* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegDeleteKey(HKEY root, const char* subKey);
// *size: the buffer's size in, the value's size out (ERROR_MORE_DATA when it
// does not fit).
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
// The name of the key's sub-key number `index` (in the store's order);
// ERROR_NO_MORE_ITEMS past the last. *size: the buffer's size in, the
// name's length out.
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD* size);
// The store writes through; a flush has nothing left to do.
LONG RegFlushKey(HKEY key);

// The value's size, or 0 when the key or the value cannot be read (the
// buffer is then left as it was): how the VxDs read their settings.
DWORD ReadRegistryValue(HKEY root, const char* keyPath, const char* name, void* buffer, DWORD size);

}  // namespace vmm
