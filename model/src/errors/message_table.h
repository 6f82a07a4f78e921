// The module's message table and the text of each model code.
#pragma once

#include <span>
#include <string_view>

#include "wintypes/wintypes.h"

namespace quendo {

struct Message {
  UINT id;
  std::string_view text;
};

// Every message of the table, by ascending id.
std::span<const Message> MessageTable() noexcept;

struct CodeText {
  HRESULT code;
  UINT messageId;         // 0: the text is given directly
  std::string_view text;  // used when messageId is 0
};

// Every model code with where its text comes from.
std::span<const CodeText> CodeTextTable() noexcept;

}  // namespace quendo
