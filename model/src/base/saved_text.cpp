#include "base/saved_text.h"

#include <string>

#include "errors/report.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

bool IsHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool FileCarries(std::u16string_view text) noexcept {
  if (text.size() > kLongestSavedText) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    if (c == 0xFFFE || c == 0xFFFF || IsLowSurrogate(c)) return false;
    if (IsHighSurrogate(c)) {
      if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

HRESULT CheckSavedText(std::u16string_view text, std::string_view what, const CLSID& source, const IID& iid) noexcept {
  if (FileCarries(text)) return S_OK;
  try {
    const std::string why =
        text.size() > kLongestSavedText
            ? " cannot be longer than " + std::to_string(kLongestSavedText) + " characters: a saved file carries no longer text."
            : " cannot hold control characters other than tab, line feed and carriage return, "
              "U+FFFE, U+FFFF or half of a surrogate pair: a saved file cannot carry them.";
    return ReportModelError(VYX_E_INVALID_VALUE, source, iid, std::string(what) + why);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
