// The string table: resource ids to texts. Each program adds its own table
// once at start-up; the platform's own texts (the data-exchange messages)
// are there from the start.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "wintypes/wintypes.h"

namespace ui {

struct StringResource {
  UINT id;
  std::string_view text;
};

// The platform's standard messages of data exchange.
inline constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
inline constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
inline constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
inline constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;

// Adds entries; an id that is already there with another text is refused
// with std::invalid_argument (and nothing of the call is added).
void AddStrings(std::initializer_list<StringResource> table);
// The text of an id, or nullopt.
std::optional<std::string> LoadString(UINT id);

// Replaces "%1" to "%9" in `format` by the arguments (a missing one by the
// empty text); any other '%' stays as it is.
std::string FormatStrings(std::string_view format, std::initializer_list<std::string_view> arguments);
// The text of `id` with its "%1" replaced by `argument` (empty when the id is unknown).
std::string AfxFormatString1(UINT id, std::string_view argument);
std::string AfxFormatString2(UINT id, std::string_view first, std::string_view second);

}  // namespace ui
