// The unit's side of a parallel link as it stands, for the portable units
// that share one link (sim/pelmora2000.h, sim/tremolux.h).
#pragma once

#include <cstdint>

namespace sim {

enum class UnitLinkMode : std::uint8_t { Asleep, Nibble, Byte, Epp, Ecp };

}  // namespace sim
