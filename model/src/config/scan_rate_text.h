// The texts of a refused scan rate, with the limits printed as the C
// runtime's gcvt prints them to seven significant digits ("200",
// "2.314815e-05"), whatever the process locale.
#pragma once

#include <string>

#include "com/automation.h"

namespace quendo {

// `value` to `digits` significant digits in %g form, with a full stop.
std::string GcvtText(double value, int digits);

// Reports VYX_E_RATE_OUT_OF_RANGE with "Scan rate must be between
// MinScanRate (min) and MaxScanRate (max)." for class Config, interface
// IConfig. The text is composed in a 250-byte message buffer; when that
// cannot be had the answer is VYX_E_OUT_OF_MEMORY.
HRESULT ReportRateOutsideLimits(FLOAT minimum, FLOAT maximum) noexcept;

}  // namespace quendo
