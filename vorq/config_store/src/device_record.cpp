#include "vorq/config_store/device_record.h"

#include <algorithm>
#include <string>

#include "vorq/config_store/device_types.h"
#include "vorq/config_store/value_names.h"

namespace vorq::config_store {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool keptByTrim(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 32 && byte < 128;
}

std::string textProblem(std::string_view name, const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::string(name) + " holds a NUL character";
  if (text.size() > kMaxTextLength) {
    return std::string(name) + " is longer than " + std::to_string(kMaxTextLength) + " characters";
  }
  return {};
}

}  // namespace

bool sameDeviceName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lowerAscii, lowerAscii);
}

std::string trimDeviceName(std::string_view text) {
  text = text.substr(0, std::min(text.find('\0'), kMaxTextLength));
  while (!text.empty() && !keptByTrim(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string recordProblem(const DeviceRecord& record) {
  const std::pair<std::string_view, const std::string*> texts[] = {
      {kValueAliasName, &record.aliasName},
      {kValueParentAliasName, &record.parentAliasName},
      {kValueIpAddress, &record.ipAddress},
      {kValueSerialNum, &record.serialNum},
  };
  for (const auto& [name, text] : texts) {
    if (std::string problem = textProblem(name, *text); !problem.empty()) return problem;
  }
  if (record.aliasName.empty()) return "AliasName is empty";
  if (sameDeviceName(record.aliasName, kComputer)) return "AliasName \"Computer\" is kept for the computer";
  if (record.parentAliasName.empty()) return "ParentAliasName is empty";
  // A stored ExpPorts of 1 or more is what makes a unit a network unit.
  const bool networkUnit = isNetworkUnitCode(record.deviceType);
  if (networkUnit && record.expPorts < 1) return "a network unit needs ExpPorts of 1 or more";
  if (!networkUnit && record.expPorts >= 1) return "ExpPorts of 1 or more is kept for network units";
  return {};
}

std::optional<std::int32_t> vyxthermCodeOf(const DeviceRecord& record) {
  if (isVyxthermCode(record.deviceType)) return record.deviceType;
  const DeviceTypeInfo* type = findDeviceType(record.deviceType);
  if (type != nullptr && type->kind == DeviceKind::PciBoard && isVyxthermCode(record.interruptLevel)) {
    return record.interruptLevel;
  }
  return std::nullopt;
}

}  // namespace vorq::config_store
