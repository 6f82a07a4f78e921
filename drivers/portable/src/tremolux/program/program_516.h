// Labels of the /516 program that its parameter block refers to.
#pragma once

#include <cstdint>

namespace drivers::portable::tremolux::program::r516 {

inline constexpr std::uint32_t kComparisonBase = 132;

// A trigger slot's class among `slots` slots: 3 alone, else 0 first, 2
// last, 1 between.
constexpr unsigned slotClass(unsigned slot, unsigned slots) {
  if (slots == 1) return 3;
  if (slot == 0) return 0;
  return slot + 1 == slots ? 2 : 1;
}
// The routine variant of a sense byte and class (0..15).
constexpr unsigned comparisonVariant(std::uint8_t sense, unsigned cls) {
  return (sense >> 2 & 1) + 2 * (sense & 1) + 4 * cls;
}
// The entry of a trigger slot's comparison states.
constexpr std::uint32_t comparisonLabel(std::uint8_t sense, unsigned cls) {
  return 1670 + 128 * (sense >> 1 & 1u) + 4096 * comparisonVariant(sense, cls);
}

}  // namespace drivers::portable::tremolux::program::r516
