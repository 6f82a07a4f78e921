// A portable unit's side of the parallel link with what its cable can do to
// it. Unplugged, the status lines read as a powered-down unit's (all low);
// with the handshake lost they stay as they were. Either way nothing the
// host drives reaches the unit. Kept under the unit's lock.
#pragma once

#include <cstdint>

#include "sim/parallel_unit.h"
#include "unit_parallel_link.h"

namespace sim {

struct CabledLink {
  explicit CabledLink(UnitRegisterFile& registers) : link(registers) {}

  // What the host's cycles reach: nothing while unplugged or frozen.
  bool listening() const { return !unplugged && !lostHandshake; }
  void loseHandshake(bool on) {
    if (on && !lostHandshake) frozenStatus = link.status();
    lostHandshake = on;
  }

  UnitParallelLink link;
  bool unplugged = false;
  bool lostHandshake = false;
  std::uint8_t frozenStatus = lpt::kIdleStatus;
};

}  // namespace sim
