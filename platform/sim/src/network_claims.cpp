// Which process serves a network unit of the simulated machine: the one
// whose machine holds the unit's claim (a lock file named after its address
// and command port).
#include <arpa/inet.h>

#include <chrono>
#include <string>

#include "sim/machine.h"

namespace sim {
namespace {

// "sim-network-unit-127.0.0.1-50003": the address and command port (base +
// 2n) the unit listens on.
std::string claimName(const NetworkUnitConfig& unit) {
  const in_addr network{htonl(unit.address)};
  char dotted[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &network, dotted, sizeof dotted);
  const std::uint32_t commandPort = (unit.basePort + 2 * unit.portPairIndex) & 0xFFFF;
  return std::string("sim-network-unit-") + dotted + "-" + std::to_string(commandPort);
}

}  // namespace

bool Machine::serveNetworkUnit(const NetworkUnitConfig& unit, const std::function<bool(std::string* why)>& listen) {
  auto claim = std::make_unique<kernel::CrossProcessLock>(claimName(unit), lockFolder_);
  const bool claimed = claim->TryAcquire(std::chrono::milliseconds(0));
  if (!claimed && claim->heldElsewhere()) return false;  // another machine serves it
  // Unclaimed (no usable runtime folder, said on standard error when it was
  // looked for): serve it all the same; a second listener is refused below.
  std::string why;
  if (!listen(&why)) {
    noteProblem(why + "; the unit stays offline");
    return false;
  }
  if (claimed) networkClaims_.push_back(std::move(claim));
  return true;
}

}  // namespace sim
