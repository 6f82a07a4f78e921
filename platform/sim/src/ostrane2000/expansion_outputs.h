// The analog output cards on the board's expansion connector (the Pxm2
// voltage and Pxm5 current cards). They listen on the expansion port bus:
// with the expansion bank selected, a write to port kAddressPort latches an
// expansion channel number (16..271: 16 x (base channel + 1) + the card's
// channel), and a write to port kDataPort sets that channel's 16-bit DAC.
// Every value a channel takes is kept, the oldest dropped past kHistoryLimit.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace sim::ostrane2000 {

class ExpansionOutputs {
 public:
  static constexpr unsigned kAddressPort = 30;
  static constexpr unsigned kDataPort = 31;
  static constexpr std::size_t kHistoryLimit = 1u << 16;

  // A write to expansion port `port`; other ports are not the cards'.
  void writePort(unsigned port, std::uint16_t value);
  // What channel `channel` holds (0 before its first value).
  std::uint16_t value(unsigned channel) const;
  std::vector<std::uint16_t> history(unsigned channel) const;

 private:
  std::uint16_t address_ = 0;
  std::map<unsigned, std::deque<std::uint16_t>> history_;
};

}  // namespace sim::ostrane2000
