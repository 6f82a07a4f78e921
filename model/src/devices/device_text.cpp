/*
 * Composes a failure text from a printf format and its arguments and passes it on with the code,
 * source and interface it belongs to.
 */
#include "devices/device_text.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "com/automation.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace quendo {

HRESULT ReportFormattedError(HRESULT code, const CLSID& source, const IID& iid, const char* format, ...) noexcept {
  constexpr std::size_t kMessageBuffer = 250;
  const std::unique_ptr<char, decltype(&CoTaskMemFree)> buffer(static_cast<char*>(CoTaskMemAlloc(kMessageBuffer)),
                                                               &CoTaskMemFree);
  if (!buffer) return ReportModelError(VYX_E_OUT_OF_MEMORY, source, iid);
  va_list args;
  va_start(args, format);
  // Longer texts are cut to 249 characters plus the terminator and never overrun the buffer.
  std::vsnprintf(buffer.get(), kMessageBuffer, format, args);
  va_end(args);
  return ReportModelError(code, source, iid, buffer.get());
}

}  // namespace quendo
