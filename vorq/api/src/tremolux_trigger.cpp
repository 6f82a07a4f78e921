#include "tremolux_trigger.h"

#include <cmath>
#include <cstring>

#include "vorq/config_store/device_types.h"

namespace vorq::api::tremolux {
namespace {

constexpr LONG kBadTriggerSource = 18;
// Start sources of the library and the record's source codes.
constexpr LONG kTtl = 4, kFirstChannel = 5, kAnalog = 6;
constexpr std::uint32_t kHardwareLevel = 5;
constexpr std::uint32_t kRisingEdge = 1u << 16;
// Senses 0..7: rising or falling edges and levels, latched or not; the
// odd ones fall.
constexpr LONG kLastSense = 7;
// The comparator watches channel 1's input.
constexpr LONG kComparatorChannel = 1;
constexpr double kDacCodes = 4096.0;
// Device-type code of the /512, the units with a 5-V converter span.
constexpr std::int32_t kTremolux512 = 11;

bool analog(LONG source) { return source == kFirstChannel || source == kAnalog; }

double fullScaleOf(const Session& session) {
  const std::int32_t code = session.device.record.deviceType & ~config_store::kNetworkBit;
  return code == kTremolux512 ? 5.0 : 10.0;
}

// A caller buffer holding a copy of the bytes for as long as the buffers live.
std::uint32_t attach(ConfigBuffers& buffers, const void* bytes, std::size_t size) {
  std::vector<std::uint8_t>& copy = buffers.arrays.emplace_back(size);
  std::memcpy(copy.data(), bytes, size);
  return buffers.arrayTokens.emplace_back(std::make_unique<kernel::ScopedCallerBuffer>(copy.data(), size))->address();
}

}  // namespace

std::int32_t levelCode(double volts, double fullScale) {
  const double code = std::round((volts / fullScale + 1.0) * kDacCodes / 2.0);
  if (!(code >= 0.0 && code <= kDacCodes - 1)) return -1;
  return static_cast<std::int32_t>(code);
}

LONG checkStart(const TriggerEvent& event) {
  if (event.source == kSourceImmediate || event.source == kSourceSoftware || event.source == kTtl) return VYX_ERROR_NONE;
  if (!analog(event.source) || event.sense < 0 || event.sense > kLastSense) return kBadTriggerSource;
  if (event.channel != kComparatorChannel) return kBadTriggerSource;
  return event.variance < 0 ? VYX_ERROR_START_TRIGGER_LEVEL : VYX_ERROR_NONE;
}

LONG startWords(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  const TriggerEvent& start = session.setup.start;
  const bool rising = start.sense % 2 == 0;
  if (!analog(start.source)) {
    record[DspAdcConfig::triggerSource] =
        static_cast<std::uint32_t>(start.source) | (start.source == kTtl && rising ? kRisingEdge : 0);
    return VYX_ERROR_NONE;
  }
  const double fullScale = fullScaleOf(session);
  const std::int32_t level = levelCode(start.level, fullScale);
  if (level < 0) return VYX_ERROR_START_TRIGGER_LEVEL;
  record[DspAdcConfig::triggerSource] = kHardwareLevel | (rising ? kRisingEdge : 0);
  record[DspAdcConfig::triggerLevel] = static_cast<std::uint32_t>(level);
  record[DspAdcConfig::hysteresis] =
      static_cast<std::uint32_t>(std::lround(start.variance / (2 * fullScale) * kDacCodes));
  const auto sense = static_cast<std::uint32_t>(start.sense);
  record[DspAdcConfig::senses] = attach(buffers, &sense, sizeof sense);
  if (record[DspAdcConfig::senses] == 0) return VYX_ERROR_INTERNAL;
  return VYX_ERROR_NONE;
}

}  // namespace vorq::api::tremolux
