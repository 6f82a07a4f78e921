// Failure texts that carry a value: composed in a 250-byte message buffer
// from the COM task allocator, as every formatted model text is.
#pragma once

#include "com/guid.h"
#include "wintypes/wintypes.h"

namespace quendo {

// Reports `code` with the printf-formatted text; VYX_E_OUT_OF_MEMORY (and
// no error information) when the buffer cannot be had.
HRESULT ReportFormattedError(HRESULT code, const CLSID& source, const IID& iid, const char* format, ...) noexcept
    __attribute__((format(printf, 4, 5)));

}  // namespace quendo
