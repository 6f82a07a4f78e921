// How much a driver hands over at once into the caller's transfer buffer.
#pragma once

#include <cstdint>

namespace driver_contract {

// The most samples a driver writes into the caller's transfer buffer at
// once: the Pelmora/2000 driver's whole ring (128 K samples), which it hands
// over in one step when it fell behind. The other families hand over less (a
// FIFO block, or a FIFO's rest at a stop). A buffer that goes round must hold
// more than this, or one block runs over scans nobody has read yet.
inline constexpr std::uint32_t kMostSamplesAtOnce = 0x20000;

}  // namespace driver_contract
