// Counted UTF-16 strings as drivers build names with them
// ("\Device\Tremolux" + unit number). Lengths are in bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kernel/ntstatus.h"

// Points the string at a NUL-terminated text (nullptr: empty).
void RtlInitUnicodeString(UNICODE_STRING* destination, PCWSTR source);
// Appends; STATUS_BUFFER_TOO_SMALL when it does not fit (nothing appended).
NTSTATUS RtlAppendUnicodeToString(UNICODE_STRING* destination, PCWSTR source);
NTSTATUS RtlAppendUnicodeStringToString(UNICODE_STRING* destination, const UNICODE_STRING* source);
// Copies as much as fits.
void RtlCopyUnicodeString(UNICODE_STRING* destination, const UNICODE_STRING* source);
// The value in base 2, 8, 10 or 16 (0 means 10), written over the string.
NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, UNICODE_STRING* string);
NTSTATUS RtlUnicodeStringToInteger(const UNICODE_STRING* string, ULONG base, ULONG* value);
BOOLEAN RtlEqualUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, BOOLEAN caseInsensitive);
LONG RtlCompareUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, BOOLEAN caseInsensitive);
// Frees a buffer the host allocated into a string (none here allocate unless
// documented); safe on an empty string.
void RtlFreeUnicodeString(UNICODE_STRING* string);

namespace kernel {

// A UNICODE_STRING over a text it owns: how a driver holds the device and
// link names it builds. Not copied or moved, so the string never points
// into a text that has gone.
struct CountedString {
  explicit CountedString(std::u16string value) : text(std::move(value)) {
    string.Buffer = text.data();
    string.Length = static_cast<USHORT>(text.size() * sizeof(char16_t));
    string.MaximumLength = string.Length;
  }
  CountedString(const CountedString&) = delete;
  CountedString& operator=(const CountedString&) = delete;

  std::u16string text;
  UNICODE_STRING string{};
};

// The string's text, and conversions between UTF-16 and the UTF-8 that the
// rest of the system keeps names in (com's codec): each ill-formed sequence
// (overlong, an encoded surrogate, above U+10FFFF, truncated; a lone
// surrogate in UTF-16) becomes U+FFFD.
std::u16string_view View(const UNICODE_STRING& string);
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
// ASCII letters folded to lower case; names are compared this way.
std::u16string FoldCase(std::u16string_view text);

}  // namespace kernel
