// One-call reads and writes by (root, path, name) for code that only wants a
// setting. Reads answer nullopt (or the fallback) when the key or value is
// missing or has another type; writes create the key when needed and answer
// a Win32 error number.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/win32_registry.h"

namespace registry {

// REG_SZ or REG_EXPAND_SZ (not expanded), up to its first NUL.
std::optional<std::string> ReadString(HKEY root, std::string_view path, std::string_view name);
// A REG_DWORD of exactly four bytes, else the fallback.
DWORD ReadDword(HKEY root, std::string_view path, std::string_view name, DWORD fallback);
// REG_MULTI_SZ: the strings up to the first empty one.
std::optional<std::vector<std::string>> ReadMultiSz(HKEY root, std::string_view path,
                                                    std::string_view name);

// A setting that must have one type: absent (no key or no value: nullopt
// and no wrongType), its value, or refused when present with another type
// (or a REG_DWORD not of four bytes): wrongType then names what it is
// ("REG_SZ", "REG_DWORD of 2 bytes"). A text of the right type is refused
// when it holds what no text setting may: `unfit` then says what
// ("holds a NUL before its end"), `shown` is the text for the refusal
// (ownership/shown_value.h: control characters as \xNN, cut short when long).
template <typename T>
struct TypedValue {
  std::optional<T> value;
  std::string wrongType;
  std::string unfit;
  std::string shown;
};
TypedValue<DWORD> ReadDwordSetting(HKEY root, std::string_view path, std::string_view name);
// REG_SZ or REG_EXPAND_SZ (not expanded), whole: NULs end it only at its
// end, and no control character (below 0x20, or 0x7f) is taken.
TypedValue<std::string> ReadStringSetting(HKEY root, std::string_view path, std::string_view name);
// Every item, none empty (an empty item would end the list before what
// follows it) and none holding a control character.
TypedValue<std::vector<std::string>> ReadMultiSzSetting(HKEY root, std::string_view path, std::string_view name);

// "REG_SZ", "REG_DWORD", ...; "type N" for a number without a name.
std::string TypeName(DWORD type);

LONG WriteString(HKEY root, std::string_view path, std::string_view name, std::string_view value);
LONG WriteDword(HKEY root, std::string_view path, std::string_view name, DWORD value);
LONG WriteBinary(HKEY root, std::string_view path, std::string_view name,
                 std::span<const BYTE> value);
// An empty string cannot be held in the list (it would end it), nor can a
// NUL: both answer ERROR_INVALID_PARAMETER.
LONG WriteMultiSz(HKEY root, std::string_view path, std::string_view name,
                  const std::vector<std::string>& value);

}  // namespace registry
