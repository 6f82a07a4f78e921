#include "registry/reg_helpers.h"

#include <algorithm>
#include <cstring>

#include "ownership/shown_value.h"

namespace registry {
namespace {

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};

std::optional<Value> Read(HKEY root, std::string_view path, std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, std::string(path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::string valueName(name);
  Value value;
  LONG result = ERROR_MORE_DATA;
  // The value may grow between asking its size and reading it.
  for (int attempt = 0; attempt < 4 && result == ERROR_MORE_DATA; ++attempt) {
    DWORD size = static_cast<DWORD>(value.data.size());
    result = RegQueryValueExA(key, valueName.c_str(), nullptr, &value.type,
                              value.data.empty() ? nullptr : value.data.data(), &size);
    if (result == ERROR_SUCCESS && value.data.size() < size) result = ERROR_MORE_DATA;
    value.data.resize(size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

LONG Write(HKEY root, std::string_view path, std::string_view name, DWORD type,
           std::span<const BYTE> data) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(root, std::string(path).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, std::string(name).c_str(), 0, type, data.data(),
                          static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return result;
}

std::span<const BYTE> Bytes(const std::string& text) {
  return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// The decoders of each type; nullopt for a value of another type.
std::optional<std::string> AsString(const Value& value) {
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  return std::string(text.substr(0, text.find('\0')));
}

std::optional<DWORD> AsDword(const Value& value) {
  if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD result;
  std::memcpy(&result, value.data.data(), sizeof result);
  return result;
}

std::optional<std::vector<std::string>> AsMultiSz(const Value& value) {
  if (value.type != REG_MULTI_SZ) return std::nullopt;
  std::vector<std::string> strings;
  std::string_view rest(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  while (!rest.empty()) {
    const std::string_view item = rest.substr(0, rest.find('\0'));
    if (item.empty()) break;
    strings.emplace_back(item);
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
  }
  return strings;
}

std::string_view WithoutFinalNuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

// A text setting whole: its NULs at the end dropped, any other refused.
TypedValue<std::string> AsTextSetting(const Value& value) {
  const std::string_view text = WithoutFinalNuls(
      std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  if (std::string fault = ownership::TextFault(text); !fault.empty()) {
    return {std::nullopt, {}, std::move(fault), ownership::ShownValue(text)};
  }
  return {std::string(text), {}, {}, {}};
}

// A list setting whole: the items between NULs, the list ended by the
// NULs at the end; an empty item before them is refused.
TypedValue<std::vector<std::string>> AsListSetting(const Value& value) {
  const std::string_view text = WithoutFinalNuls(
      std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  std::vector<std::string> items;
  std::string fault;
  for (std::string_view rest = text; !text.empty();) {
    const std::string_view item = rest.substr(0, rest.find('\0'));
    if (fault.empty() && item.empty()) fault = "holds an empty item before its end, which would end the list";
    if (fault.empty()) fault = ownership::TextFault(item);
    items.emplace_back(item);
    if (item.size() == rest.size()) break;
    rest.remove_prefix(item.size() + 1);
  }
  // Shown whole, its items parted by \x00.
  if (!fault.empty()) return {std::nullopt, {}, std::move(fault), ownership::ShownValue(text)};
  return {std::move(items), {}, {}, {}};
}

template <typename T>
TypedValue<T> ReadTextSetting(HKEY root, std::string_view path, std::string_view name,
                              DWORD type, DWORD otherType, TypedValue<T> (*decode)(const Value&)) {
  const std::optional<Value> value = Read(root, path, name);
  if (!value) return {};
  if (value->type != type && value->type != otherType) return {std::nullopt, TypeName(value->type), {}, {}};
  return decode(*value);
}

template <typename T>
TypedValue<T> ReadSetting(HKEY root, std::string_view path, std::string_view name,
                          std::optional<T> (*decode)(const Value&)) {
  const std::optional<Value> value = Read(root, path, name);
  if (!value) return {};
  std::optional<T> decoded = decode(*value);
  if (decoded) return {std::move(decoded), {}, {}, {}};
  std::string what = TypeName(value->type);
  if (value->type == REG_DWORD) what += " of " + std::to_string(value->data.size()) + " bytes";
  return {std::nullopt, std::move(what), {}, {}};
}

}  // namespace

std::string TypeName(DWORD type) {
  switch (type) {
    case kTypeNone: return "REG_NONE";
    case kTypeSz: return "REG_SZ";
    case kTypeExpandSz: return "REG_EXPAND_SZ";
    case kTypeBinary: return "REG_BINARY";
    case kTypeDword: return "REG_DWORD";
    case kTypeMultiSz: return "REG_MULTI_SZ";
    default: return "type " + std::to_string(type);
  }
}

std::optional<std::string> ReadString(HKEY root, std::string_view path, std::string_view name) {
  return ReadSetting(root, path, name, AsString).value;
}

DWORD ReadDword(HKEY root, std::string_view path, std::string_view name, DWORD fallback) {
  return ReadDwordSetting(root, path, name).value.value_or(fallback);
}

std::optional<std::vector<std::string>> ReadMultiSz(HKEY root, std::string_view path,
                                                    std::string_view name) {
  return ReadSetting(root, path, name, AsMultiSz).value;
}

TypedValue<DWORD> ReadDwordSetting(HKEY root, std::string_view path, std::string_view name) {
  return ReadSetting(root, path, name, AsDword);
}

TypedValue<std::string> ReadStringSetting(HKEY root, std::string_view path, std::string_view name) {
  return ReadTextSetting(root, path, name, REG_SZ, REG_EXPAND_SZ, AsTextSetting);
}

TypedValue<std::vector<std::string>> ReadMultiSzSetting(HKEY root, std::string_view path, std::string_view name) {
  return ReadTextSetting(root, path, name, REG_MULTI_SZ, REG_MULTI_SZ, AsListSetting);
}

LONG WriteString(HKEY root, std::string_view path, std::string_view name, std::string_view value) {
  std::string text(value);
  text.push_back('\0');
  return Write(root, path, name, REG_SZ, Bytes(text));
}

LONG WriteDword(HKEY root, std::string_view path, std::string_view name, DWORD value) {
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return Write(root, path, name, REG_DWORD, bytes);
}

LONG WriteBinary(HKEY root, std::string_view path, std::string_view name,
                 std::span<const BYTE> value) {
  return Write(root, path, name, REG_BINARY, value);
}

LONG WriteMultiSz(HKEY root, std::string_view path, std::string_view name,
                  const std::vector<std::string>& value) {
  std::string packed;
  for (const std::string& item : value) {
    if (item.empty() || item.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
    packed.append(item).push_back('\0');
  }
  packed.push_back('\0');
  return Write(root, path, name, REG_MULTI_SZ, Bytes(packed));
}

}  // namespace registry
