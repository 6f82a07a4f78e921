// Every test program keeps its simulated network on the numbered ports
// (pair n on 50001 + 2n) unless QUENDO_PORT_SHIFT already says where: the
// pairs its tests hold (loopback_ports.h) are those ports, and a test never
// takes its user's own network (kernel/simulated_network.h) or writes its
// record. Programs a test starts inherit the setting; a test that wants the
// user's own network clears it for them.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool kNumberedNetwork = [] { return setenv("QUENDO_PORT_SHIFT", "0", 0) == 0; }();

}  // namespace
