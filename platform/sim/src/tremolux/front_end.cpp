#include "tremolux/front_end.h"

#include "ostrane2000/input_signal.h"

namespace sim::tremolux {
namespace {
constexpr std::uint16_t kExpansion = 0x2000;
constexpr unsigned kFirstExpansionChannel = 9;
}  // namespace

unsigned FrontEnd::channelOf(std::uint16_t entryWord) {
  if (entryWord & kExpansion) return ((entryWord & 0x3Fu) ^ 7u) + kFirstExpansionChannel;
  return ((entryWord & 7u) ^ 7u) + 1;
}

std::uint16_t FrontEnd::signal(unsigned channel, std::uint64_t n) const {
  if (channel == kGround) return 0;
  const auto found = signals_.find(channel);
  if (found == signals_.end()) return defaultInputLevel(channel);
  return ostrane2000::signalValue(found->second, n);
}

std::uint16_t FrontEnd::upcoming(unsigned channel) const {
  const auto found = samples_.find(channel);
  return signal(channel, found == samples_.end() ? 0 : found->second);
}

std::uint16_t FrontEnd::read() {
  if (reading_) return *reading_;
  const Conversion& c = conversions_[0];
  std::uint64_t& n = samples_[c.channel];
  reading_ = signal(c.channel, c.asked ? n++ : (n == 0 ? 0 : n - 1));
  return *reading_;
}

}  // namespace sim::tremolux
