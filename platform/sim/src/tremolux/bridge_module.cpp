#include "tremolux/bridge_module.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

constexpr std::uint8_t kChannelSettings = 0xD0, kExcitation = 0xD1, kShunt = 0xD2, kReadBack = 0xD3;

}  // namespace

void BridgeModule::command(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  switch (command) {
    case kChannelSettings:
      // A channel outside 1..8 or a short packet changes nothing.
      if (data.size() == 1 + kSettingBytes && data[0] >= 1 && data[0] <= kChannels) {
        std::array<std::uint8_t, kSettingBytes> bytes{};
        std::copy(data.begin() + 1, data.end(), bytes.begin());
        settings_[data[0] - 1u] = bytes;
      }
      break;
    case kExcitation:
      if (data.size() == 3) {
        excitation_[1] = static_cast<std::uint16_t>(data[0] << 4 | data[1] >> 4);
        excitation_[0] = static_cast<std::uint16_t>((data[1] & 0xF) << 8 | data[2]);
      }
      break;
    case kShunt:
      if (data.size() == 1) shunt_ = data[0] == 1;
      break;
    case kReadBack:
      if (data.size() == 1 && data[0] <= static_cast<std::uint8_t>(Selection::Offset))
        selection_ = static_cast<Selection>(data[0]);
      break;
    default: break;
  }
}

std::optional<std::int16_t> BridgeModule::driven() const {
  if (!selection_) return std::nullopt;
  return *selection_ == Selection::Level ? level_ : offset_;
}

}  // namespace sim::tremolux
