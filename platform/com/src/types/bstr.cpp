// BSTR: [32-bit byte count][characters][NUL], the pointer at the first
// character, the whole block from the task allocator.
#include <cstring>
#include <limits>

#include "com/automation.h"

namespace {

using Prefix = std::uint32_t;
constexpr std::size_t kPrefixSize = sizeof(Prefix);
constexpr std::size_t kTerminatorSize = sizeof(OLECHAR);

unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefixSize; }

// bytes may be null: the text is then zeroed.
BSTR AllocBytes(const void* bytes, std::size_t byte_length) {
  if (byte_length > std::numeric_limits<Prefix>::max() - kPrefixSize - kTerminatorSize) return nullptr;
  auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(kPrefixSize + byte_length + kTerminatorSize));
  if (!block) return nullptr;
  const auto prefix = static_cast<Prefix>(byte_length);
  std::memcpy(block, &prefix, kPrefixSize);
  unsigned char* chars = block + kPrefixSize;
  if (bytes) {
    std::memcpy(chars, bytes, byte_length);
  } else {
    std::memset(chars, 0, byte_length);
  }
  std::memset(chars + byte_length, 0, kTerminatorSize);
  return reinterpret_cast<BSTR>(chars);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return AllocBytes(text, std::char_traits<OLECHAR>::length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return AllocBytes(text, std::size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocBytes(bytes, length); }

int SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  // Allocated before the old one is freed: text may point into it.
  const BSTR fresh = text ? SysAllocString(text) : SysAllocStringLen(nullptr, 0);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) CoTaskMemFree(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  Prefix length;
  std::memcpy(&length, BlockOf(text), kPrefixSize);
  return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

namespace com {

BSTR AllocBstr(std::string_view utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  if (wide.size() > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

std::u16string_view BstrView(BSTR text) {
  if (!text) return {};
  return std::u16string_view(text, SysStringLen(text));
}

}  // namespace com
