// Counter, timer and digital-port shadows of a board.
#pragma once

#include <array>
#include <cstdint>

namespace drivers::pci {

struct CounterRecord {
  std::uint16_t base = 0;
  std::uint16_t cascade = 0;      // option 0x2001
  std::uint16_t option2002 = 0;
  std::uint16_t option2005 = 1;
  std::uint16_t option2003 = 0;
};

struct TimerRecord {
  std::uint16_t base = 0;
  std::uint16_t divisor = 0;  // option 0x4001
  std::uint16_t enable = 0;   // option 0x4002
};

struct CountersState {
  std::array<CounterRecord, 5> counters{};  // 0-3, and 4 for all of them
  std::array<TimerRecord, 3> timers{};
  // Board ports 0-3 at 0-3, expansion port p at 3 + p (board port 3 and
  // expansion port 0 share entry 3).
  std::array<std::uint16_t, 35> ports{};
  std::uint16_t highSpeed = 0;
  std::uint32_t highSpeedDirection = 0;
};

}  // namespace drivers::pci
