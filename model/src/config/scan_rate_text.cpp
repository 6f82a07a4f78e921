#include "config/scan_rate_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>

#include "com/automation.h"
#include "errors/report.h"
#include "quendo/config.h"
#include "quendo/errors.h"

namespace quendo {

std::string GcvtText(double value, int digits) {
  std::array<char, 64> text{};
  // to_chars in general form is printf's %.*g in the C locale.
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, digits);
  if (error != std::errc()) return {};
  return std::string(text.data(), end);
}

HRESULT ReportRateOutsideLimits(FLOAT minimum, FLOAT maximum) noexcept {
  constexpr std::size_t kMessageBuffer = 250;
  const std::unique_ptr<char, decltype(&CoTaskMemFree)> buffer(static_cast<char*>(CoTaskMemAlloc(kMessageBuffer)),
                                                               &CoTaskMemFree);
  if (!buffer) return VYX_E_OUT_OF_MEMORY;
  try {
    std::snprintf(buffer.get(), kMessageBuffer, "Scan rate must be between MinScanRate (%s) and MaxScanRate (%s).",
                  GcvtText(minimum, 7).c_str(), GcvtText(maximum, 7).c_str());
  } catch (const std::bad_alloc&) {
    return VYX_E_OUT_OF_MEMORY;
  }
  return ReportModelError(VYX_E_RATE_OUT_OF_RANGE, CLSID_Config, IConfig::iid, buffer.get());
}

}  // namespace quendo
