// The port's interrupt reaching a service routine connected through the
// driver host, the way a unit driver's routine is called.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel/interrupt.h"
#include "loopback_unit.h"
#include "sim/machine.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"

namespace sim {
namespace {

struct IsrState {
  std::atomic<int> calls{0};
  std::atomic<int> status{-1};
};

BOOLEAN serviceRoutine(KINTERRUPT*, PVOID context) {
  auto* state = static_cast<IsrState*>(context);
  // As a unit driver's routine does: read the port's status register.
  state->status = static_cast<int>(kernel::CurrentBus()->ReadPort(0x379, AccessWidth::Byte));
  ++state->calls;
  return TRUE;
}

TEST(HostInterrupt, AcknowledgePulseCallsTheConnectedServiceRoutine) {
  test_support::DriverMachine rig{"host-interrupt-test"};
  ASSERT_EQ(rig.install(defaultMachineDescription()), "");
  Machine& machine = rig.machine();
  testing::LoopbackUnit unit;
  machine.parallelPort(0).attach(&unit);

  IsrState state;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&interrupt, serviceRoutine, &state, nullptr, 7, 20, 20, Latched, FALSE, 1, FALSE),
            STATUS_SUCCESS);
  EXPECT_TRUE(machine.bus().interruptConnected(7));

  machine.bus().WritePort(0x378, AccessWidth::Byte, 0x40);  // the loopback shows it on status
  machine.bus().WritePort(0x37A, AccessWidth::Byte, 0x14);  // interrupt enable
  unit.port->pulseAck();
  EXPECT_TRUE(test_support::WaitUntil([&] { return state.calls != 0; }));
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(state.status, 0x46);

  IoDisconnectInterrupt(interrupt);
  EXPECT_FALSE(machine.bus().interruptConnected(7));
  machine.parallelPort(0).attach(nullptr);
}

}  // namespace
}  // namespace sim
