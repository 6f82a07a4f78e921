// Default names of enumeration values (new devices, expansions, catalogue
// entries, units). Each answers static text; CComBSTR::FromUtf8 makes the
// BSTR a caller hands out.
#pragma once

#include <string_view>

#include "wintypes/wintypes.h"

namespace quendo {

// "Pelmora100", ...; "Unknown device type" for a value that is not one bit.
std::string_view DeviceTypeName(LONG deviceType) noexcept;
// "Direct", "Pxm4", "Tqm10", ...; "Unknown AI type" otherwise.
std::string_view AnalogIOTypeName(LONG analogIOType) noexcept;
// "DirectP2", ...; "Unknown DIO type" otherwise.
std::string_view DigitalIOTypeName(LONG digitalIOType) noexcept;
// "P2 Address 0 (A)", ...; "Address Unknown" otherwise.
std::string_view DeviceBaseAddressName(LONG baseAddress) noexcept;
// "BinaryCounts", "V", ...; "Unknown Unit Type" otherwise.
std::string_view UnitTypeName(LONG unitType) noexcept;

}  // namespace quendo
