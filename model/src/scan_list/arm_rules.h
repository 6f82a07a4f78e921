// The rules every device's arm applies to the configuration before it
// touches the hardware: which starts and stops can go with pre-start scans.
#pragma once

#include "com/guid.h"
#include "quendo/config.h"

namespace quendo {

// With PreStartScanCount above 0 only the ScanCount stop and a software start
// (not Immediate, not a hardware start) are allowed. Refusals are reported
// for `source` and `iid` (the arming device) as VYX_E_INVALID_STOP or
// VYX_E_INVALID_START; failures to read the configuration pass through.
HRESULT CheckPreStartRules(IConfig* config, const CLSID& source, const IID& iid) noexcept;

}  // namespace quendo
