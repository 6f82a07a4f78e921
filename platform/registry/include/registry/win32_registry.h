// The registry as Win32 programs call it: narrow (UTF-8) names, HKEY handles,
// LONG error numbers. Keys and values live in the store of
// registry/database.h; the naming, path and ordering rules are those of
// registry/store.h.
//
// Differences a caller may notice:
// - Access rights are checked per handle (query, set, create sub-key,
//   enumerate); deleting needs no particular right.
// - Key classes, security descriptors and last-write times are not kept: a
//   class comes back empty, lastWrite is left untouched.
// - REG_OPTION_VOLATILE is accepted and the key is kept like any other.
// - On ERROR_MORE_DATA for a name, the name length is left as it was; for
//   data, the needed size is returned.
// - Text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) stored without a final NUL is
//   read back with one, counted in the size, when the buffer has room for it.
#pragma once

#include <cstdint>

#include "registry/value_types.h"
#include "registry/win32_error_codes.h"
#include "wintypes/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

// Macros, as programs expect, so that they can be used in any static
// initialiser whatever the order files are initialised in.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_NONE = registry::kTypeNone;
inline constexpr DWORD REG_SZ = registry::kTypeSz;
inline constexpr DWORD REG_EXPAND_SZ = registry::kTypeExpandSz;
inline constexpr DWORD REG_BINARY = registry::kTypeBinary;
inline constexpr DWORD REG_DWORD = registry::kTypeDword;
inline constexpr DWORD REG_MULTI_SZ = registry::kTypeMultiSz;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// A null or empty subKey names the key itself. Paths use backslashes; see
// registry/store.h for what a path may hold.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition) noexcept;
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access,
                   HKEY* result) noexcept;
LONG RegCloseKey(HKEY key) noexcept;

// A null or empty name is the key's default value.
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) noexcept;
// data null: only *size is set. *size too small: ERROR_MORE_DATA and the
// needed size in *size.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) noexcept;
LONG RegDeleteValueA(HKEY key, const char* name) noexcept;

// *nameLength: buffer size in, name length without the NUL out.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   char* keyClass, DWORD* classLength, void* lastWrite) noexcept;
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataLength) noexcept;

// A key with sub-keys is refused with ERROR_ACCESS_DENIED.
LONG RegDeleteKeyA(HKEY key, const char* subKey) noexcept;
// With a subKey, deletes it and all below; without, empties the key (values
// and sub-keys) and keeps it.
LONG RegDeleteTreeA(HKEY key, const char* subKey) noexcept;

// Any out-parameter may be null. Lengths of names exclude the NUL; the
// largest data length is the largest size RegQueryValueExA would return.
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                      DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorLength, void* lastWrite) noexcept;
