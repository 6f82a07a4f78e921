// Value types as the store keeps them, numbered as Win32 programs know them.
// The store keeps any type number with its raw bytes; these are the ones it
// gives a meaning to.
#pragma once

#include <cstddef>
#include <span>

#include "wintypes/wintypes.h"

namespace registry {

inline constexpr DWORD kTypeNone = 0;
inline constexpr DWORD kTypeSz = 1;
inline constexpr DWORD kTypeExpandSz = 2;
inline constexpr DWORD kTypeBinary = 3;
inline constexpr DWORD kTypeDword = 4;
inline constexpr DWORD kTypeMultiSz = 7;

// Types whose data is text ending in a NUL.
constexpr bool IsStringType(DWORD type) {
  return type == kTypeSz || type == kTypeExpandSz || type == kTypeMultiSz;
}

// Size a reader is given. Text stored without its final NUL gains one, so a
// caller that trusts the terminator never reads past what it received.
constexpr std::size_t ReadBackSize(DWORD type, std::size_t size, bool endsWithNul) {
  return size + (IsStringType(type) && !endsWithNul ? 1 : 0);
}

constexpr std::size_t ReadBackSize(DWORD type, std::span<const BYTE> data) {
  return ReadBackSize(type, data.size(), !data.empty() && data.back() == 0);
}

}  // namespace registry
