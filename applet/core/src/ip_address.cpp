/*
 * Derives an address text from a serial number, and packs a typed address into a dword after
 * checking each of its parts.
 */
#include "applet/ip_address.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace applet {

std::string automaticIpAddress(const std::string& serialNumber) {
  const unsigned long serial = std::strtoul(serialNumber.c_str(), nullptr, 10);
  char text[24];
  std::snprintf(text, sizeof text, "10.%02d.%02d.%02d", static_cast<int>((serial >> 16) & 255),
                static_cast<int>((serial >> 8) & 255), static_cast<int>(serial & 255));
  return text;
}

std::optional<std::uint32_t> packIpAddress(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  // The added blank closes the last part.
  for (char c : text + " ") {
    if (c == ' ' || c == '.' || c == '\t') {
      // Empty parts are dropped, so repeated separators count as one.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (parts.size() != 4) return std::nullopt;
  std::uint32_t packed = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].size() > 3) return std::nullopt;
    for (char c : parts[k]) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    const unsigned long octet = std::strtoul(parts[k].c_str(), nullptr, 10);
    if (octet > 255) return std::nullopt;
    packed |= static_cast<std::uint32_t>(octet) << (8 * k);
  }
  return packed;
}

}  // namespace applet
