// Registry values of a unit's key, by a path relative to the system's
// services key (SYSTEM\CurrentControlSet\Services), through the host's
// kernel-style registry.
#pragma once

#include <cstdint>
#include <string_view>

namespace drivers::common {

// Read: the buffer is zero-filled first; the result is the value's length,
// or 0 when it is missing or longer than the buffer (which then stays zero).
// Write: the value is written with that type and size; the result is the
// size, or 0 when the write fails.
std::uint32_t accessRegistryValue(std::string_view keyPath, std::string_view valueName, std::uint32_t type,
                                  void* buffer, std::uint32_t size, bool write);

// A REG_DWORD value; 0 when missing, and `present` (if given) says which.
std::uint32_t readRegistryDword(std::string_view keyPath, std::string_view valueName, bool* present = nullptr);

}  // namespace drivers::common
