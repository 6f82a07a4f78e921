// GUID text forms: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
#include <array>

#include "com/guid.h"
#include "com/hresult.h"

namespace {

constexpr std::size_t kBracedLength = 38;

// Writes the 38 characters of the braced form into out.
template <class Char>
void WriteBraced(const GUID& g, Char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t pos = 0;
  auto put_hex = [&](unsigned long long value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out[pos++] = static_cast<Char>(kHex[(value >> shift) & 0xF]);
  };
  out[pos++] = '{';
  put_hex(g.Data1, 8);
  out[pos++] = '-';
  put_hex(g.Data2, 4);
  out[pos++] = '-';
  put_hex(g.Data3, 4);
  out[pos++] = '-';
  put_hex(g.Data4[0], 2);
  put_hex(g.Data4[1], 2);
  out[pos++] = '-';
  for (std::size_t i = 2; i < 8; ++i) put_hex(g.Data4[i], 2);
  out[pos++] = '}';
}

// The braced form only, exactly 38 characters before the terminator.
bool ParseBraced(LPCOLESTR text, GUID* out) {
  std::array<char, kBracedLength> narrow{};
  for (std::size_t i = 0; i < kBracedLength; ++i) {
    if (text[i] == 0 || text[i] > 0x7F) return false;
    narrow[i] = static_cast<char>(text[i]);
  }
  if (text[kBracedLength] != 0 || narrow.front() != '{') return false;
  const auto parsed = com::ParseGuid(std::string_view(narrow.data(), narrow.size()));
  if (!parsed) return false;
  *out = *parsed;
  return true;
}

HRESULT FromString(LPCOLESTR text, GUID* out, HRESULT malformed) {
  if (!out) return E_INVALIDARG;
  *out = GUID_NULL;
  if (!text) return S_OK;  // no text is the null identity, as on the platform
  return ParseBraced(text, out) ? S_OK : malformed;
}

}  // namespace

namespace com {

std::string FormatGuid(const GUID& g) {
  std::string text(kBracedLength, '\0');
  WriteBraced(g, text.data());
  return text;
}

}  // namespace com

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) { return FromString(text, clsid, CO_E_CLASSSTRING); }

HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return FromString(text, iid, E_INVALIDARG); }

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
  if (!buffer || capacity < static_cast<int>(kBracedLength + 1)) return 0;
  WriteBraced(guid, buffer);
  buffer[kBracedLength] = 0;
  return static_cast<int>(kBracedLength + 1);
}

bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
