// The serial lines of an option card on the main unit, driven by the
// processor's writes to one data-memory port: a packet is the bits clocked
// in (data sampled on the clock's rising edge, most significant bit first)
// while a select line is low. Outside the /516 family the lines sit in DM
// 0x3000 (clock bit 8, select bit 9, data bit 10); on the /516 family in DM
// 0x3700 (clock bit 0, data bit 3, select bit 2 for line set 0 and bit 1
// for line set 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/tremolux.h"

namespace sim::tremolux {

class OptionSerialLines {
 public:
  explicit OptionSerialLines(bool family516);

  std::uint16_t port() const { return port_; }
  void write(std::uint16_t word);
  // The most recent packets (at least kPacketsKept): every open of the unit
  // brings its option card up anew with a few, so the record reaches its
  // full size within the first hundred opens rather than after thousands.
  static constexpr std::size_t kPacketsKept = 256;
  const std::vector<TremoluxSerialPacket>& packets() const { return packets_; }

 private:
  std::uint16_t port_, clock_, data_;
  std::vector<std::uint16_t> selects_;  // by line set
  std::vector<TremoluxSerialPacket> packets_;
  std::uint16_t previous_;
  bool open_ = false;
  TremoluxSerialPacket current_{};
  unsigned bits_ = 0;
  std::uint8_t shift_ = 0;
};

}  // namespace sim::tremolux
