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
  const auto found = signals_.find(channel);
  if (found == signals_.end()) return defaultInputLevel(channel);
  return ostrane2000::signalValue(found->second, n);
}

std::uint16_t FrontEnd::read() {
  if (!reading_) reading_ = signal(ready_, samples_[ready_]++);
  return *reading_;
}

}  // namespace sim::tremolux
