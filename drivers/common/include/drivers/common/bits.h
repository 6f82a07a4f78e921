// Bit helpers the engines share with their VxD builds.
#pragma once

#include <cstdint>

namespace drivers::common {

inline void setClearBits(std::uint32_t& word, bool set, std::uint32_t bits) {
  word = set ? (word | bits) : (word & ~bits);
}
inline bool testBits(std::uint32_t a, std::uint32_t b) { return (a & b) != 0; }

}  // namespace drivers::common
