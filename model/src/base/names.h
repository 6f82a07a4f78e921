// How the model compares names: without regard to case, folding the ASCII
// and Latin-1 letters of the UTF-16 text.
#pragma once

#include <string_view>

namespace quendo {

char16_t FoldCase(char16_t c) noexcept;
bool NamesEqual(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace quendo
