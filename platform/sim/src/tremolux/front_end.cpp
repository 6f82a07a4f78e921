/*
 * Decodes entry words and works out the value behind each conversion. select() and convert() in
 * the header fill a pipeline whose oldest entry read() turns into a value, using per-channel
 * counts in samples_ as the index into each signal. Those counts move when a conversion is read,
 * not when it is taken.
 */
#include "tremolux/front_end.h"

#include "ostrane2000/input_signal.h"

namespace sim::tremolux {
namespace {
constexpr std::uint16_t kExpansion = 0x2000;
constexpr unsigned kFirstExpansionChannel = 9;
constexpr std::uint16_t kDigitalSlot = 0xC000, kExpansionDigital = 0x0040, kHighHalf = 0x0200, kByteSlot = 0x0080;
}  // namespace

std::optional<CounterModule::Slot> FrontEnd::digitalSlot(std::uint16_t entryWord) {
  if ((entryWord & kDigitalSlot) != kDigitalSlot || (entryWord & kExpansionDigital) == 0) return std::nullopt;
  const bool high = (entryWord & kHighHalf) != 0, byte = (entryWord & kByteSlot) != 0;
  using Slot = CounterModule::Slot;
  return byte ? (high ? Slot::DetectionByte : Slot::DigitalOutput) : (high ? Slot::CounterHigh : Slot::CounterLow);
}

unsigned FrontEnd::digitalChannel(std::uint16_t entryWord) { return (entryWord & 0x3Fu) + kFirstExpansionChannel; }

unsigned FrontEnd::channelOf(std::uint16_t entryWord) {
  // With bit 13 set, 0x2007 gives (7 xor 7) + 9 = channel 9 and 0x2000 gives channel 16.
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

std::optional<std::uint16_t> FrontEnd::newestOf(unsigned channel) const {
  const std::size_t newest = latency_;
  const Conversion& c = conversions_[newest];
  if (c.slot || c.channel != channel) return std::nullopt;
  // The conversions still in flight advance the channel's count before this one.
  std::uint64_t n = 0;
  if (const auto found = samples_.find(channel); found != samples_.end()) n = found->second;
  for (std::size_t k = 0; k < newest; ++k)
    if (!conversions_[k].slot && conversions_[k].channel == channel && conversions_[k].asked) ++n;
  // A repeat takes the index before the count, so n = 3 gives sample 2; the zero test keeps the
  // unsigned count from wrapping.
  if (!c.asked) return signal(channel, n == 0 ? 0 : n - 1);
  return signal(channel, n);
}

std::uint16_t FrontEnd::read() {
  // The cached value holds until convert() clears it, so repeated reads in one interrupt advance
  // the count at most once.
  if (reading_) return *reading_;
  const Conversion& c = conversions_[0];
  if (c.slot) {
    std::uint16_t& last = digitalReadings_[{c.channel, *c.slot}];
    if (c.asked) last = digitalDriver_ ? digitalDriver_(c.channel, *c.slot, c.atNs) : 0;
    reading_ = last;
    return *reading_;
  }
  std::uint64_t& n = samples_[c.channel];
  // Evaluated even when a driver then replaces the value, so driven conversions still use up
  // samples.
  const std::uint16_t own = signal(c.channel, c.asked ? n++ : (n == 0 ? 0 : n - 1));
  const std::optional<std::int16_t> driven = driver_ ? driver_(c.position, c.atNs) : std::nullopt;
  reading_ = driven ? static_cast<std::uint16_t>(*driven) : own;
  return *reading_;
}

}  // namespace sim::tremolux
