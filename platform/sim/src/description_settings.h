// Settings of a machine description's device read as the unit kinds need
// them; each throws std::invalid_argument naming the setting and its text
// when the text is not of the kind asked for.
#pragma once

#include <cstdint>

#include "sim/machine_description.h"

namespace sim {

// A number from 0 to maximum (decimal, or 0x hexadecimal); fallback when absent.
std::uint64_t settingNumber(const DeviceDescription& description, const char* name, std::uint64_t fallback,
                            std::uint64_t maximum);
// true/false or 1/0; fallback when absent.
bool settingFlag(const DeviceDescription& description, const char* name, bool fallback);
// A finite decimal number (a temperature, a voltage); fallback when absent.
double settingDecimal(const DeviceDescription& description, const char* name, double fallback);
// A dotted IPv4 address in host order; 127.0.0.1 when absent.
std::uint32_t settingAddress(const DeviceDescription& description, const char* name);

}  // namespace sim
