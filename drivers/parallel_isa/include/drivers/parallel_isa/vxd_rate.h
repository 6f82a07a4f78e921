// Operations per second from two readings of the virtual timer device's
// real-time counter (1,250,000 ticks a second), in 32-bit unsigned
// arithmetic: the VxDs' speed tests.
#pragma once

#include <cstdint>

namespace drivers::parallel_isa {

// `count` operations between the readings `start` and `end` (their low 32
// bits, modulo 2^32). Five ranges of count keep count x 1,250,000 / ticks
// from overflowing, each dividing before it scales back up. Less than one
// tick between the readings counts as one tick.
std::uint32_t calcRate(std::uint32_t count, std::uint64_t start, std::uint64_t end);

}  // namespace drivers::parallel_isa
