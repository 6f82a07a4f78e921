#include "kernel/unicode_string.h"

#include <algorithm>
#include <cstring>

#include "com/automation.h"

namespace kernel {

std::u16string_view View(const UNICODE_STRING& string) {
  if (!string.Buffer) return {};
  return {string.Buffer, static_cast<std::size_t>(string.Length / sizeof(WCHAR))};
}

// One codec for the whole system: com's, which never decodes an overlong
// form, an encoded surrogate or a code point above U+10FFFF.
std::string ToUtf8(std::u16string_view text) { return com::Utf16ToUtf8(text); }
std::u16string ToUtf16(std::string_view text) { return com::Utf8ToUtf16(text); }

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

}  // namespace kernel

void RtlInitUnicodeString(UNICODE_STRING* destination, PCWSTR source) {
  std::size_t length = 0;
  if (source) {
    while (source[length]) ++length;
  }
  const std::size_t bytes = std::min<std::size_t>(length * sizeof(WCHAR), 0xFFFC);
  destination->Buffer = const_cast<PWSTR>(source);
  destination->Length = static_cast<USHORT>(bytes);
  destination->MaximumLength = static_cast<USHORT>(source ? bytes + sizeof(WCHAR) : 0);
}

namespace {

NTSTATUS Append(UNICODE_STRING* destination, std::u16string_view text) {
  const std::size_t bytes = text.size() * sizeof(WCHAR);
  if (destination->Length + bytes > destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(reinterpret_cast<char*>(destination->Buffer) + destination->Length, text.data(), bytes);
  destination->Length = static_cast<USHORT>(destination->Length + bytes);
  // A terminator when there is room for it, as NT leaves one.
  if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength) {
    destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS RtlAppendUnicodeToString(UNICODE_STRING* destination, PCWSTR source) {
  if (!source) return STATUS_SUCCESS;
  return Append(destination, std::u16string_view(source));
}

NTSTATUS RtlAppendUnicodeStringToString(UNICODE_STRING* destination, const UNICODE_STRING* source) {
  return Append(destination, kernel::View(*source));
}

void RtlCopyUnicodeString(UNICODE_STRING* destination, const UNICODE_STRING* source) {
  destination->Length = 0;
  if (!source) return;
  std::u16string_view text = kernel::View(*source);
  text = text.substr(0, destination->MaximumLength / sizeof(WCHAR));
  Append(destination, text);
}

NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, UNICODE_STRING* string) {
  if (base == 0) base = 10;
  if (base != 2 && base != 8 && base != 10 && base != 16) return STATUS_INVALID_PARAMETER;
  char16_t digits[33];
  int count = 0;
  do {
    const ULONG digit = value % base;
    digits[count++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    value /= base;
  } while (value != 0);
  std::u16string text(digits, digits + count);
  std::reverse(text.begin(), text.end());
  string->Length = 0;
  return Append(string, text);
}

NTSTATUS RtlUnicodeStringToInteger(const UNICODE_STRING* string, ULONG base, ULONG* value) {
  std::u16string_view text = kernel::View(*string);
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (base == 0) {
    base = 10;
    if (text.size() >= 2 && text[0] == u'0') {
      const char16_t prefix = text[1];
      base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
      if (base != 10) text.remove_prefix(2);
    }
  }
  if (base != 2 && base != 8 && base != 10 && base != 16) return STATUS_INVALID_PARAMETER;
  ULONG result = 0;
  for (char16_t c : text) {
    ULONG digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    if (digit >= base) break;
    result = result * base + digit;
  }
  *value = negative ? 0u - result : result;
  return STATUS_SUCCESS;
}

LONG RtlCompareUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, BOOLEAN caseInsensitive) {
  std::u16string left(kernel::View(*a));
  std::u16string right(kernel::View(*b));
  if (caseInsensitive) {
    left = kernel::FoldCase(left);
    right = kernel::FoldCase(right);
  }
  const int order = left.compare(right);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

BOOLEAN RtlEqualUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, BOOLEAN caseInsensitive) {
  return RtlCompareUnicodeString(a, b, caseInsensitive) == 0 ? TRUE : FALSE;
}

void RtlFreeUnicodeString(UNICODE_STRING* string) {
  if (!string) return;
  delete[] string->Buffer;
  string->Buffer = nullptr;
  string->Length = string->MaximumLength = 0;
}
