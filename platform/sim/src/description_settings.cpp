/*
 * Turns the optional text of a device setting into a number, a flag, a decimal or an IPv4 address.
 * An absent setting gives the fallback or default as it stands, without the checks made on text.
 * Text that is present must be consumed whole, so trailing characters end in an exception rather
 * than a shortened value.
 */
#include "description_settings.h"

#include <arpa/inet.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace sim {

std::uint64_t settingNumber(const DeviceDescription& description, const char* name, std::uint64_t fallback,
                            std::uint64_t maximum) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    // Base 0 goes by the prefix: "0x1F" and "31" both give 31, and a leading zero means octal, so
    // "010" gives 8.
    value = std::stoull(*text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // "12ab" stops at used 2 of 4. The sign needs its own test because stoull wraps "-1" to the
  // largest 64-bit value, which a full-range maximum would let through.
  if (used == 0 || used != text->size() || (*text)[0] == '-' || value > maximum)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not a number from 0 to " +
                                std::to_string(maximum));
  return value;
}

bool settingFlag(const DeviceDescription& description, const char* name, bool fallback) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  if (*text == "false" || *text == "0") return false;
  if (*text == "true" || *text == "1") return true;
  throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not true or false");
}

double settingDecimal(const DeviceDescription& description, const char* name, double fallback) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(*text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stod also reads "inf" and "nan", hence the finite test.
  if (used == 0 || used != text->size() || !std::isfinite(value))
    throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not a decimal number");
  return value;
}

// Dotted IPv4 to a host-order address.
std::uint32_t settingAddress(const DeviceDescription& description, const char* name) {
  const std::string text = description.setting(name).value_or("127.0.0.1");
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + text + "\" is not an IPv4 address");
  return ntohl(parsed.s_addr);
}

}  // namespace sim
