// Which texts a saved-acquisition file can carry. XML 1.0 has no way to
// write most control characters, U+FFFE, U+FFFF or a half of a surrogate
// pair (nor NUL); a setter whose text is saved refuses them, so that every
// acquisition saves to a file any XML reader takes, and the readers refuse a
// file that holds them.
#pragma once

#include <string_view>

#include "com/hresult.h"
#include "com/guid.h"

namespace quendo {

bool FileCarries(std::u16string_view text) noexcept;

// The setter's refusal of a text the file cannot carry: VYX_E_INVALID_VALUE
// with a text naming `what` ("The name", "The units label").
HRESULT RefuseUncarriedText(std::string_view what, const CLSID& source, const IID& iid) noexcept;

}  // namespace quendo
