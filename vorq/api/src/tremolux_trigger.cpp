/*
 * Validates start triggers and encodes them as the trigger words of a configuration record. The
 * checks see one event or list without its session, so whether a level fits is decided only when
 * startWords builds the record. There a multi-channel start goes to complexWords, an analog source
 * becomes a comparator code, and other sources travel as a bare source code. Arrays are copied
 * into the ConfigBuffers and the record holds just their tokens, so the buffers must stay alive
 * while the record is in use.
 */
#include "tremolux_trigger.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "vorq/config_store/device_types.h"

namespace vorq::api::tremolux {
namespace {

constexpr LONG kBadTriggerSource = 18;
// Start sources of the library and the record's source codes.
constexpr LONG kTtl = 4, kFirstChannel = 5, kAnalog = 6;
// The record numbers its sources apart from the library: sources 5 and 6 both become 5 here.
constexpr std::uint32_t kHardwareLevel = 5, kComplex = 7;
constexpr std::size_t kMaxMembers = 72;
constexpr double kMicrovolts = 1'000'000.0;
// The complex trigger's operators: "+" joins members any of which starts.
constexpr char kAnyJoin = '+', kAllJoin = '&';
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
  // The network bit is dropped so that a networked /512 gets the same 5 V span.
  const std::int32_t code = session.device.record.deviceType & ~config_store::kNetworkBit;
  return code == kTremolux512 ? 5.0 : 10.0;
}

// A caller buffer holding a copy of the bytes for as long as the buffers live.
std::uint32_t attach(ConfigBuffers& buffers, const void* bytes, std::size_t size) {
  // Should the outer container move its elements, each moved vector keeps its heap block, so
  // earlier tokens still point at valid bytes.
  std::vector<std::uint8_t>& copy = buffers.arrays.emplace_back(size);
  std::memcpy(copy.data(), bytes, size);
  return buffers.arrayTokens.emplace_back(std::make_unique<kernel::ScopedCallerBuffer>(copy.data(), size))->address();
}

// A level in microvolts as the record's 32-bit element; nullopt beyond it.
std::optional<std::int32_t> microvoltsOf(double volts) {
  const double uv = std::round(volts * kMicrovolts);
  // Tested before the cast, which is undefined out of range; the negated form also refuses NaN.
  // 1.5 V gives 1500000.
  if (!(uv >= -2147483648.0 && uv <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(uv);
}

// A trigger channel's polarity byte: bipolar (1) unless the scan list has
// the channel unipolar.
std::uint8_t polarityOf(const AcquisitionSetup& setup, LONG channel) {
  for (const ScanEntry& entry : setup.scanList)
    if (static_cast<LONG>(entry.channel) == channel) return entry.bipolar() ? 1 : 0;
  return 1;
}

template <class T>
std::uint32_t attachArray(ConfigBuffers& buffers, const std::vector<T>& values) {
  return attach(buffers, values.data(), values.size() * sizeof(T));
}

// The arrays run in parallel, one element per member in the same order. The narrowing casts rely
// on the ranges checkMember enforces.
LONG complexWords(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  const MultiChannelStart& start = session.setup.multiStart;
  std::vector<std::uint16_t> channels;
  std::vector<std::uint8_t> gains, polarities, senses;
  std::vector<std::int32_t> lows, highs;
  for (const TriggerEvent& m : start.members) {
    const std::optional<std::int32_t> low = microvoltsOf(m.level), high = microvoltsOf(m.variance);
    if (!low || !high) return VYX_ERROR_START_TRIGGER_LEVEL;
    channels.push_back(static_cast<std::uint16_t>(m.channel));
    gains.push_back(static_cast<std::uint8_t>(m.gain));
    polarities.push_back(polarityOf(session.setup, m.channel));
    senses.push_back(static_cast<std::uint8_t>(m.sense));
    lows.push_back(*low);
    highs.push_back(*high);
  }
  // One operator between neighbours: three members give "++" or "&&", one gives an empty text. The
  // list must not be empty, or the size would wrap; checkMultiChannelStart refuses that.
  std::string operators(start.members.size() - 1, start.any ? kAnyJoin : kAllJoin);
  const std::uint32_t tokens[] = {
      record[DspAdcConfig::channels] = attachArray(buffers, channels),
      record[DspAdcConfig::gains] = attachArray(buffers, gains),
      record[DspAdcConfig::polarities] = attachArray(buffers, polarities),
      record[DspAdcConfig::senses] = attachArray(buffers, senses),
      record[DspAdcConfig::triggerLevel] = attachArray(buffers, lows),
      record[DspAdcConfig::hysteresis] = attachArray(buffers, highs),
      record[DspAdcConfig::operatorText] = attach(buffers, operators.c_str(), operators.size() + 1),
  };
  // A zero token is a buffer that could not be registered.
  for (std::uint32_t token : tokens)
    if (token == 0) return VYX_ERROR_INTERNAL;
  record[DspAdcConfig::triggerSource] = kComplex;
  record[DspAdcConfig::triggerCount] = static_cast<std::uint32_t>(start.members.size());
  return VYX_ERROR_NONE;
}

}  // namespace

LONG checkMember(const TriggerEvent& member) {
  if (!analog(member.source) || member.sense < 0 || member.sense > kLastSense) return kBadTriggerSource;
  if (member.channel < 1 || member.channel > 0xFFFF || member.gain < 0 || member.gain > 0xFF) return kBadTriggerSource;
  return member.variance < 0 ? VYX_ERROR_START_TRIGGER_LEVEL : VYX_ERROR_NONE;
}

LONG checkMultiChannelStart(const MultiChannelStart& start) {
  return start.members.empty() || start.members.size() > kMaxMembers ? kBadTriggerSource : VYX_ERROR_NONE;
}

std::int32_t levelCode(double volts, double fullScale) {
  // Over +-10 V, -10 V is code 0 and 0 V is 2048; +10 V would be 4096, one past the top code, and
  // is refused. NaN fails the range test too.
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
  if (start.source == kSourceMultiChannel) return complexWords(session, buffers, record);
  const bool rising = start.sense % 2 == 0;
  if (!analog(start.source)) {
    // A rising TTL start is 4 with bit 16 set, 0x10004; a falling one is plain 4.
    record[DspAdcConfig::triggerSource] =
        static_cast<std::uint32_t>(start.source) | (start.source == kTtl && rising ? kRisingEdge : 0);
    return VYX_ERROR_NONE;
  }
  const double fullScale = fullScaleOf(session);
  const std::int32_t level = levelCode(start.level, fullScale);
  if (level < 0) return VYX_ERROR_START_TRIGGER_LEVEL;
  record[DspAdcConfig::triggerSource] = kHardwareLevel | (rising ? kRisingEdge : 0);
  record[DspAdcConfig::triggerLevel] = static_cast<std::uint32_t>(level);
  // A width, so it has no half-scale offset: 0.5 V over +-10 V is 0.5 / 20 * 4096 = 102.4, sent as
  // 102.
  record[DspAdcConfig::hysteresis] =
      static_cast<std::uint32_t>(std::lround(start.variance / (2 * fullScale) * kDacCodes));
  // The comparator's sense travels as one 32-bit element, unlike the complex trigger's bytes.
  // attach copies it, so the local may go.
  const auto sense = static_cast<std::uint32_t>(start.sense);
  record[DspAdcConfig::senses] = attach(buffers, &sense, sizeof sense);
  if (record[DspAdcConfig::senses] == 0) return VYX_ERROR_INTERNAL;
  return VYX_ERROR_NONE;
}

}  // namespace vorq::api::tremolux
