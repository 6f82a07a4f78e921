// The device types the type selection offers: the children a network unit
// can carry, or what the running operating system supports.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace applet {

struct TypeEntry {
  std::string_view text;
  std::int32_t code;
  friend bool operator==(const TypeEntry&, const TypeEntry&) = default;
};

enum class TypeListKind { NetworkChild, Windows2000, WindowsNT4, Windows9x };

std::vector<TypeEntry> typeList(TypeListKind kind);

// A network unit current: its children; else by the system the host
// presents (NT platform major 5: Windows 2000; 9x; else NT 4).
TypeListKind typeListKindFor(std::int32_t currentCode);

}  // namespace applet
