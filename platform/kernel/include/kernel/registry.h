// The registry as NT drivers reach it, over the one registry store
// (registry/database.h): key handles (Zw*) and the table-driven query and
// one-call writes of the run-time library (Rtl*). Names and text data are
// UTF-16 here and UTF-8 in the store, so programs and drivers read each
// other's strings.
//
// Absolute key names begin "\Registry\Machine\" (HKEY_LOCAL_MACHINE) or
// "\Registry\User\" (HKEY_CURRENT_USER); names match without regard to case.
#pragma once

#include <string_view>

#include "kernel/object.h"
#include "registry/win32_registry.h"

// REG_* types, KEY_* rights and REG_OPTION_* come from the Win32 front end,
// so that one program may include both.
inline constexpr NTSTATUS STATUS_REGISTRY_IO_FAILED = static_cast<NTSTATUS>(0xC000014Du);
inline constexpr NTSTATUS STATUS_KEY_DELETED = static_cast<NTSTATUS>(0xC000017Cu);
inline constexpr NTSTATUS STATUS_CANNOT_DELETE = static_cast<NTSTATUS>(0xC0000121u);

enum KEY_VALUE_INFORMATION_CLASS {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2,
};

enum KEY_INFORMATION_CLASS { KeyBasicInformation = 0 };

struct KEY_VALUE_BASIC_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
};

struct KEY_VALUE_FULL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataOffset;  // from the start of the structure
  ULONG DataLength;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
};

struct KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
};

struct KEY_BASIC_INFORMATION {
  LARGE_INTEGER LastWriteTime;  // not kept: 0
  ULONG TitleIndex;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
};

// The object name is absolute, or relative to RootDirectory (a key handle).
// Keys close with ZwClose. Access rights are accepted and not checked.
NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                     UNICODE_STRING* keyClass, ULONG createOptions, ULONG* disposition);
// Refuses a key with sub-keys (STATUS_CANNOT_DELETE).
NTSTATUS ZwDeleteKey(HANDLE key);
NTSTATUS ZwSetValueKey(HANDLE key, UNICODE_STRING* valueName, ULONG titleIndex, ULONG type, PVOID data,
                       ULONG dataSize);
NTSTATUS ZwDeleteValueKey(HANDLE key, UNICODE_STRING* valueName);
// STATUS_OBJECT_NAME_NOT_FOUND for a missing value; STATUS_BUFFER_TOO_SMALL
// when not even the fixed part fits, STATUS_BUFFER_OVERFLOW when only it does
// (it is filled); *resultLength gets the size needed.
NTSTATUS ZwQueryValueKey(HANDLE key, UNICODE_STRING* valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, ULONG* resultLength);
// STATUS_NO_MORE_ENTRIES past the last sub-key (or value).
NTSTATUS ZwEnumerateKey(HANDLE key, ULONG index, KEY_INFORMATION_CLASS informationClass, PVOID information,
                        ULONG length, ULONG* resultLength);
NTSTATUS ZwEnumerateValueKey(HANDLE key, ULONG index, KEY_VALUE_INFORMATION_CLASS informationClass,
                             PVOID information, ULONG length, ULONG* resultLength);

// What a run-time library path is relative to.
inline constexpr ULONG RTL_REGISTRY_ABSOLUTE = 0;
inline constexpr ULONG RTL_REGISTRY_SERVICES = 1;  // \Registry\Machine\System\CurrentControlSet\Services
inline constexpr ULONG RTL_REGISTRY_CONTROL = 2;   // \Registry\Machine\System\CurrentControlSet\Control
inline constexpr ULONG RTL_REGISTRY_WINDOWS_NT = 3;
inline constexpr ULONG RTL_REGISTRY_DEVICEMAP = 4;
inline constexpr ULONG RTL_REGISTRY_USER = 5;
inline constexpr ULONG RTL_REGISTRY_HANDLE = 0x40000000;    // the path is a key handle
inline constexpr ULONG RTL_REGISTRY_OPTIONAL = 0x80000000;  // a missing key is no failure

using RTL_QUERY_REGISTRY_ROUTINE = NTSTATUS(PWSTR valueName, ULONG valueType, PVOID valueData, ULONG valueLength,
                                            PVOID context, PVOID entryContext);
using PRTL_QUERY_REGISTRY_ROUTINE = RTL_QUERY_REGISTRY_ROUTINE*;

inline constexpr ULONG RTL_QUERY_REGISTRY_SUBKEY = 0x00000001;
inline constexpr ULONG RTL_QUERY_REGISTRY_TOPKEY = 0x00000002;
inline constexpr ULONG RTL_QUERY_REGISTRY_REQUIRED = 0x00000004;
inline constexpr ULONG RTL_QUERY_REGISTRY_NOVALUE = 0x00000008;
inline constexpr ULONG RTL_QUERY_REGISTRY_NOEXPAND = 0x00000010;
inline constexpr ULONG RTL_QUERY_REGISTRY_DIRECT = 0x00000020;
inline constexpr ULONG RTL_QUERY_REGISTRY_DELETE = 0x00000040;

struct RTL_QUERY_REGISTRY_TABLE {
  PRTL_QUERY_REGISTRY_ROUTINE QueryRoutine;
  ULONG Flags;
  PWSTR Name;
  PVOID EntryContext;
  ULONG DefaultType;
  PVOID DefaultData;
  ULONG DefaultLength;
};
using PRTL_QUERY_REGISTRY_TABLE = RTL_QUERY_REGISTRY_TABLE*;

// Runs a table ended by an entry with neither routine nor name. DIRECT
// entries store into EntryContext: a REG_DWORD (any value of 4 bytes or
// less) as its bytes; text into a UNICODE_STRING (a null Buffer gets one
// allocated, freed with RtlFreeUnicodeString); other data into a buffer that
// begins with a LONG size (negative: data only; positive: length, type,
// then data). A missing value takes the entry's default when it has one
// (DefaultType not REG_NONE), fails the query when REQUIRED, and is skipped
// otherwise. A missing key answers STATUS_OBJECT_NAME_NOT_FOUND, or with
// RTL_REGISTRY_OPTIONAL success after the defaults are applied.
NTSTATUS RtlQueryRegistryValues(ULONG relativeTo, PCWSTR path, RTL_QUERY_REGISTRY_TABLE* table, PVOID context,
                                PVOID environment);
// The key must exist (RtlCreateRegistryKey makes it).
NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength);
NTSTATUS RtlDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName);
NTSTATUS RtlCreateRegistryKey(ULONG relativeTo, PWSTR path);
NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PWSTR path);

namespace kernel {

// A REG_DWORD value of a key under ...\CurrentControlSet\Services (e.g.
// u"vorq\\TRMLUX0", u"Protocol"); 0 when the key or value is missing or not
// a 4-byte value. *present tells whether it was there.
ULONG ReadServiceDword(std::u16string_view keyPath, std::u16string_view valueName, bool* present = nullptr);

}  // namespace kernel
