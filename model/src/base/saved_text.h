// Which texts a saved-acquisition file can carry. XML 1.0 has no way to
// write most control characters, U+FFFE, U+FFFF or a half of a surrogate
// pair (nor NUL); a setter whose text is saved refuses them, so that every
// acquisition saves to a file any XML reader takes, and the readers refuse a
// file that holds them.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/hresult.h"
#include "com/guid.h"

namespace quendo {

//
// A saved text is bounded too, so that a file's reader never takes in more
// than a text a person gives a name, a units label or a path: far above
// the 64 characters a name page takes and the 1024 of a data path.
inline constexpr std::size_t kLongestSavedText = 32767;  // UTF-16 units

// Characters the file can carry, at most kLongestSavedText of them.
bool FileCarries(std::u16string_view text) noexcept;

// What a setter of a saved text answers: S_OK for a text the file carries,
// else VYX_E_INVALID_VALUE with a text naming `what` ("A name", "A units
// label") and why.
HRESULT CheckSavedText(std::u16string_view text, std::string_view what, const CLSID& source, const IID& iid) noexcept;

}  // namespace quendo
