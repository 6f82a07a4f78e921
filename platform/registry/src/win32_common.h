// What the Win32 functions share: resolving a handle, checking its rights,
// error numbers, and copying names and data out with Win32's size rules.
#pragma once

#include <string>
#include <string_view>

#include "handle_table.h"
#include "registry/store.h"
#include "registry/win32_registry.h"

namespace registry::detail {

// A handle resolved: a predefined key in the current database, or an entry of
// the handle table.
LONG Resolve(HKEY handle, OpenKeyEntry* target) noexcept;
LONG Require(const OpenKeyEntry& target, REGSAM rights) noexcept;
LONG ToWin32(Status status) noexcept;

inline std::string_view NameOrEmpty(const char* name) {
  return name ? std::string_view(name) : std::string_view();
}

// Name with its NUL into name[*length]; ERROR_MORE_DATA when it does not fit.
LONG CopyName(const std::string& source, char* name, DWORD* length) noexcept;
// Data into data[*size] as RegQueryValueExA returns it. size must not be null.
LONG CopyData(const ValueData& value, BYTE* data, DWORD* size) noexcept;

}  // namespace registry::detail
