#include "devices/installed_names.h"

#include <cstring>

#include "devices/hardware_api.h"

namespace quendo {

NameListStep ReadInstalledNames(std::vector<std::string>& names, LONG* error) {
  names.clear();
  const HardwareApi& api = Hardware();
  DWORD count = 0;
  const LONG counted = api.vyxGetDeviceCount(&count);
  if (error) *error = counted;
  if (counted != VYX_ERROR_NONE) return NameListStep::kCountFailed;
  // The list may have grown since the count: the list says how many slots it
  // needs, and the buffer follows it (a few rounds at most).
  constexpr int kRounds = 4;
  std::vector<char> buffer;
  for (int round = 0; round < kRounds && count > 0; ++round) {
    buffer.assign(static_cast<std::size_t>(count) * VYX_NAME_BYTES, '\0');
    DWORD slots = count;
    const LONG error = api.vyxGetDeviceList(buffer.data(), &slots);
    if (error == VYX_ERROR_BAD_ARGUMENT && slots > count) {
      count = slots;
      continue;
    }
    if (error != VYX_ERROR_NONE) return NameListStep::kListFailed;
    // Only the names written, and never more than the buffer holds.
    const DWORD written = slots < count ? slots : count;
    for (DWORD i = 0; i < written; ++i) {
      const char* slot = buffer.data() + static_cast<std::size_t>(i) * VYX_NAME_BYTES;
      names.emplace_back(slot, strnlen(slot, VYX_NAME_BYTES));
    }
    return NameListStep::kDone;
  }
  return count == 0 ? NameListStep::kDone : NameListStep::kListFailed;
}

bool ReadDeviceTypeCode(const std::string& name, LONG& code) {
  VyxDeviceProperties properties{};
  if (Hardware().vyxGetDeviceProperties(name.c_str(), &properties) != VYX_ERROR_NONE) return false;
  code = properties.deviceType;
  return true;
}

}  // namespace quendo
