#include "tremolux/counter_module.h"

#include <algorithm>
#include <cmath>

namespace sim::tremolux {
namespace {

constexpr std::uint8_t kChannelSettings = 0xD1, kOutput = 0xD9;
constexpr std::size_t kStreamBytes = 34;
// The hardware position of channels 1..8.
constexpr std::uint8_t kPositions[CounterModule::kChannels] = {3, 2, 1, 7, 6, 5, 8, 4};

enum Mode : unsigned { kCounter = 1, kPeriod = 2, kPulseWidth = 3, kTiming = 4, kEncoder = 5 };
constexpr unsigned kClearOnRead = 0x01, kNoRollover = 0x02, kWide = 0x04, kLatchOnMapped = 0x08, kMappedInput = 0x40;
constexpr double kTickNs[] = {20, 200, 2000, 20000};
constexpr std::uint32_t kPeriodsTimed[] = {1, 10, 100, 1000};

unsigned modeOf(std::uint16_t settings) { return settings & 7u; }
unsigned flagsOf(std::uint16_t settings) { return settings >> 3 & 0x7Fu; }
unsigned mappedOf(std::uint16_t settings) { return settings >> 10 & 0xFu; }
unsigned tickOf(std::uint16_t settings) { return settings >> 14 & 3u; }

// Bits of a byte string, most significant first.
class BitReader {
 public:
  explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint32_t take(unsigned bits) {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < bits; ++k, ++bit_) value = value << 1 | (bytes_[bit_ / 8] >> (7 - bit_ % 8) & 1u);
    return value;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t bit_ = 0;
};

}  // namespace

void CounterModule::command(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  if (command == kOutput && data.size() == 2) {
    output_ = static_cast<std::uint8_t>((output_ & ~data[0]) | (data[1] & data[0]));
  } else if (command == kChannelSettings && data.size() == 2) {
    const auto* at = std::find(std::begin(kPositions), std::end(kPositions), data[0]);
    if (at != std::end(kPositions)) channels_[static_cast<std::size_t>(at - std::begin(kPositions))].level = data[1];
  } else if (command == kChannelSettings && data.size() == kStreamBytes) {
    BitReader bits(data);
    bits.take(4);
    for (unsigned t = kChannels; t-- > 0;) channels_[t].settings = static_cast<std::uint16_t>(bits.take(16));
  }
}

void CounterModule::setInput(unsigned input, double hertz) { hertz_.at(input - 1) = hertz; }

void CounterModule::restart() {
  for (Channel& channel : channels_) channel.clearedAt = 0, channel.latched = 0;
}

bool CounterModule::latchesAtScanStart(const Channel& channel) {
  return (flagsOf(channel.settings) & kLatchOnMapped) == 0;
}

void CounterModule::scanStarts(std::int64_t atNs) {
  for (unsigned t = 0; t < kChannels; ++t)
    if (latchesAtScanStart(channels_[t])) channels_[t].latched = measure(channels_[t], t + 1, atNs);
}

std::uint64_t CounterModule::edges(unsigned input, std::int64_t atNs) const {
  if (input < 1 || input > kChannels || atNs <= 0) return 0;
  return static_cast<std::uint64_t>(std::floor(static_cast<double>(atNs) * hertz_[input - 1] / 1e9));
}

std::uint32_t CounterModule::measure(Channel& channel, unsigned number, std::int64_t atNs) {
  const std::uint16_t s = channel.settings;
  const unsigned flags = flagsOf(s);
  // The mapped channels 9..16 are the detection outputs, which carry no edges here.
  const unsigned input = (flags & kMappedInput) != 0 ? mappedOf(s) + 1 : number;
  switch (modeOf(s)) {
    case kPeriod:
    case kPulseWidth:
    case kTiming: {
      const double hertz = input <= kChannels ? hertz_[input - 1] : 0.0;
      if (hertz <= 0) return 0;
      const double periods = modeOf(s) == kPeriod ? kPeriodsTimed[flags & 3u] : 1.0;
      const double ns = 1e9 / hertz * periods / (modeOf(s) == kPulseWidth ? 2.0 : 1.0);
      return static_cast<std::uint32_t>(std::llround(ns / kTickNs[tickOf(s)]));
    }
    case kCounter:
    case kEncoder:
    default: {
      const std::uint64_t now = edges(input, atNs);
      const std::uint64_t counted = now - std::min(now, channel.clearedAt);
      if ((flags & kClearOnRead) != 0) channel.clearedAt = now;
      const std::uint64_t top = (flags & kWide) != 0 ? 0xFFFFFFFFull : 0xFFFFull;
      return static_cast<std::uint32_t>((flags & kNoRollover) != 0 ? std::min(counted, top) : counted & top);
    }
  }
}

std::uint16_t CounterModule::read(unsigned channel, Slot slot, std::int64_t atNs) {
  if (slot == Slot::DigitalOutput) return output_;
  if (slot == Slot::DetectionByte || channel < 1 || channel > kChannels) return 0;  // no setpoints watched
  Channel& c = channels_[channel - 1];
  if (slot == Slot::CounterLow && !latchesAtScanStart(c)) c.latched = measure(c, channel, atNs);
  return static_cast<std::uint16_t>(slot == Slot::CounterLow ? c.latched : c.latched >> 16);
}

}  // namespace sim::tremolux
