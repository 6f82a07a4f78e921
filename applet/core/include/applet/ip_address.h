// The address of a network unit: made from its serial number, and packed
// into the one dword the drivers read (first octet in the lowest byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace applet {

// "10.%02d.%02d.%02d" from the serial number text read as a decimal number.
std::string automaticIpAddress(const std::string& serialNumber);

// The dotted address as one dword, first octet lowest. Parts are split at
// blanks, dots and tabs; nullopt unless there are exactly four parts, each
// a decimal number 0 to 255 (a fifth part or an octet over 255 would spill
// into the neighbouring bytes).
std::optional<std::uint32_t> packIpAddress(const std::string& text);

// The message for an address packIpAddress refuses.
inline constexpr char kInvalidIpAddressText[] = "Invalid IP Address";

}  // namespace applet
