// Small readers of the Plug and Play keys under HKEY_LOCAL_MACHINE (or the
// 9x dynamic data, HKEY_DYN_DATA).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registry/win32_registry.h"

namespace applet::detail {

// Under HKEY_DYN_DATA: one key per device node of the Configuration Manager,
// each with the node's "HardWareKey".
inline constexpr char kDeviceNodesPath[] = "Config Manager\\Enum";

// The names of the key's sub-keys (none when it does not open).
std::vector<std::string> subKeyNames(const std::string& path, HKEY root = HKEY_LOCAL_MACHINE);
bool hasValue(const std::string& path, const std::string& name);
// A value's bytes whatever its type; nullopt when absent.
std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path, const std::string& name,
                                                    HKEY root = HKEY_LOCAL_MACHINE);

bool equalsNoCase(const std::string& a, const std::string& b);
bool containsText(const std::string& text, const std::string& part);

}  // namespace applet::detail
