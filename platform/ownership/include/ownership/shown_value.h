// A value the user set (a setting, a variable, a path made of them) as a
// refusal judges and shows it: no text setting or path of the user's state
// may hold a NUL or a control character, and a refusal shows the value with
// those written as \xNN and cut short, so that a value however long makes a
// line of a few hundred characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ownership {

// What `text` may not hold: "holds a NUL before its end", "holds a control
// character (0x0a)" (below 0x20, or 0x7f); empty when it is fit.
std::string TextFault(std::string_view text);

// Bytes of a value shown at most; a longer one is cut (at a character's
// start) and its length given.
inline constexpr std::size_t kMostShownBytes = 200;

// `text` for a message: control characters, NULs and bytes that are no UTF-8
// as \xNN, the noncharacters U+FFFE and U+FFFF and encoded surrogate halves
// as U+XXXX; beyond kMostShownBytes, its start followed by "... (N bytes in
// all)".
std::string ShownValue(std::string_view text);

}  // namespace ownership
