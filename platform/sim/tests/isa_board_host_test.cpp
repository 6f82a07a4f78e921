// The ISA board of the default machine reached through the driver host the
// way its driver reaches it: ports, the connected latched interrupt, and a
// DMA block through a system adapter and its map registers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/caller_buffers.h"
#include "kernel/ntddk.h"
#include "sim/isa_board.h"
#include "sim/machine.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"

namespace sim {
namespace {

constexpr std::uint16_t kBase = 0x300;
constexpr ULONG kIrq = 10, kDmaChannel = 5;

struct IsrState {
  std::atomic<int> dmaDone{0};
  std::atomic<int> calls{0};
};

std::uint32_t portOf(unsigned r) { return OstraneIsaBoard::registerPort(kBase, r); }
void out(unsigned r, std::uint8_t value) {
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(std::uintptr_t{portOf(r)}), value);
}
std::uint8_t in(unsigned r) { return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(std::uintptr_t{portOf(r)})); }

// As the board's service routine does: latch register 31 and register 24.
BOOLEAN serviceRoutine(KINTERRUPT*, PVOID context) {
  auto* state = static_cast<IsrState*>(context);
  in(31);
  if (in(24) & 0x08) ++state->dmaDone;
  ++state->calls;
  return TRUE;
}

TEST(IsaBoardHost, DmaBlockReachesTheCallersBufferAndRaisesTheLine) {
  test_support::DriverMachine rig{"isa-board-host-test"};
  ASSERT_EQ(rig.install(defaultMachineDescription()), "");
  Machine& machine = rig.machine();
  OstraneIsaBoard* board = nullptr;
  for (const auto& model : machine.devices()) {
    if (auto* found = dynamic_cast<OstraneIsaBoard*>(model.get())) board = found;
  }
  ASSERT_NE(board, nullptr);
  board->setInputSignal(0, InputSignal{.kind = InputSignal::Kind::Ramp, .level = 40, .step = 1});

  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(Isa, 0, kIrq, kIrq, &irql, &affinity);
  IsrState state;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&interrupt, serviceRoutine, &state, nullptr, vector, irql, irql, Latched, TRUE,
                               affinity, FALSE),
            STATUS_SUCCESS);

  DEVICE_DESCRIPTION description{};
  description.InterfaceType = Isa;
  description.DmaChannel = kDmaChannel;
  description.DmaWidth = Width16Bits;
  description.DmaSpeed = Compatible;
  description.MaximumLength = 16'000'000;
  ULONG mapRegisters = 0;
  PADAPTER_OBJECT adapter = HalGetAdapter(&description, &mapRegisters);
  ASSERT_NE(adapter, nullptr);

  // One channel every 20 us (10 MHz time base, 2 x 100), started by software.
  out(11, 64);
  WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(std::uintptr_t{portOf(26)}), 0x0000);
  out(11, 5);
  out(11, 6);
  out(3, 0x00);
  for (std::uint8_t word : {0xBA, 0x7A, 0xB4, 0x74}) out(15, word);
  for (auto [r, v] : {std::pair{14, 2}, {14, 0}, {13, 100}, {13, 0}}) out(r, static_cast<std::uint8_t>(v));
  for (std::uint8_t command : {12, 15, 128}) out(11, command);
  ASSERT_TRUE(test_support::WaitUntil([] { return (in(11) & 0x04) != 0; }));

  constexpr ULONG kSamples = 500;
  std::vector<std::uint16_t> destination(kSamples + 8, 0xDEAD);
  kernel::ScopedCallerBuffer registered(destination.data(), destination.size() * 2);
  PMDL mdl = IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(registered.address())), kSamples * 2, FALSE,
                           FALSE, nullptr);
  ASSERT_EQ(MmProbeAndLockPages(mdl, UserMode, IoWriteAccess), STATUS_SUCCESS);
  out(9, 0x20 | 0x40);
  out(20, 0x08);
  PVOID base = nullptr;
  ASSERT_EQ(IoAllocateAdapterChannel(adapter, nullptr, 1,
                                     [](DEVICE_OBJECT*, IRP*, PVOID mapBase, PVOID context) {
                                       *static_cast<PVOID*>(context) = mapBase;
                                       return KeepObject;
                                     },
                                     &base),
            STATUS_SUCCESS);
  ULONG length = kSamples * 2;
  IoMapTransfer(adapter, mdl, base, MmGetMdlVirtualAddress(mdl), &length, FALSE);
  EXPECT_EQ(length, kSamples * 2);
  EXPECT_TRUE(test_support::WaitUntil([&] { return state.dmaDone == 1; }));
  EXPECT_EQ(HalReadDmaCounter(adapter), 0u);
  EXPECT_TRUE(IoFlushAdapterBuffers(adapter, mdl, base, MmGetMdlVirtualAddress(mdl), length, FALSE));
  IoFreeAdapterChannel(adapter);
  for (std::uint16_t i = 0; i < kSamples; ++i) ASSERT_EQ(destination[i], 40 + i) << "sample " << i;
  EXPECT_EQ(destination[kSamples], 0xDEAD);

  out(20, 0x00);
  out(11, 32);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  PutDmaAdapter(adapter);
  IoDisconnectInterrupt(interrupt);
  machine.uninstall();
}

}  // namespace
}  // namespace sim
