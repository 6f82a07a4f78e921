// The parallel-port link against a unit behind the simulated cable: every
// mode's register and FIFO traffic round-trips, the online check drops a
// unit that went away to mode 0, and nothing waits without a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/link/ecp_events.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/log/log_ring.h"
#include "kernel/bus.h"
#include "link_test_unit.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "testing/wait_until.h"
#include "vmm/sync.h"

namespace drivers::common::testing {
namespace {

// The simulated port's base address, to which the tests add fixed offsets: 0 for the data lines, 2
// for control, 3 for the EPP address, 4 and 6 for EPP data, 0x402 for the ECP control register.
constexpr std::uint32_t kBase = 0x378;

// Gives each test a fresh bus, port, unit, log and link, so a fault, mode or OS form set by one
// test does not reach the next. The link starts with no mode selected; a test picks one with
// vyxProtocol.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : port_(bus_, {}) {
    kernel::SetBus(&bus_);
    port_.attach(&unit_);
    for (std::size_t i = 0; i < kPortRegisterCount; ++i) link_.portRegister[i] = kBase + kPortRegisterOffsets[i];
    // Leaves the low four log categories off (mask 0xFFFFFFF0), so their messages stay out of the
    // text the tests search.
    log_.setMask(0xFFFFFFFF & ~0xFu);
    link_.log = &log_;
  }
  // The order matters. The detach still drives the port, so it comes first, while the unit is
  // attached and the bus is set. The unit is then taken off the port because unit_ is declared
  // after port_ and so is destroyed before it. Last, the global bus pointer is cleared before bus_
  // goes.
  ~LinkTest() override {
    vyxProtocol(link_, protocol::kNone);
    port_.attach(nullptr);
    kernel::SetBus(nullptr);
  }

  std::string logText() {
    std::string text(LogRing::kCapacity, '\0');
    // Cuts the buffer to what was copied, so the string does not end in a run of zero bytes when a
    // failing test prints it.
    text.resize(log_.ring().take(text).copied);
    return text;
  }
  // Hands over the accesses recorded since the last call and empties the trace, so a loop that
  // calls it once per case counts that case alone. Recording has to be switched on first with
  // setTracing(true).
  std::vector<sim::Access> portTrace() {
    std::vector<sim::Access> trace = bus_.trace();
    bus_.clearTrace();
    return trace;
  }
  // Reads the control register straight from the bus rather than through the link, so it also
  // works before an attach and after a detach.
  std::uint8_t control() { return static_cast<std::uint8_t>(bus_.ReadPort(kBase + 2, sim::AccessWidth::Byte)); }

  // Declaration order is construction order: port_ is built on bus_, so bus_ has to stay ahead of
  // it.
  sim::Bus bus_;
  sim::ParallelPort port_;
  LinkTestUnit unit_;
  DebugLog log_;
  LinkContext link_;
};

// Both bytes change from one sample to the next (0x1234, 0x1335, 0x1436), so a lost, repeated or
// swapped byte shows up in a comparison. The cast wraps at 16 bits, first at sample 237, but as
// the step is odd no value repeats within 65536 samples.
std::vector<std::uint16_t> ramp(std::size_t count) {
  std::vector<std::uint16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint16_t>(0x1234 + i * 0x0101);
  return samples;
}

struct ModeCase {
  std::uint32_t mode;
  const char* name;
  // Operations on a unit gone away before one finds it gone: ECP learns it
  // from a handshake that runs out, and checks only at the next operation.
  int operationsUntilDrop;
  const char* attachFailure;  // logged when nothing answers the attach
};
// The network mode is not listed because it drives no port; it has its own test below. The failure
// texts are searched for as substrings, which lets the Byte entry stop short of the value read.
const ModeCase kModes[] = {
    {protocol::kNibble, "Nibble", 1, "onlineTest4: IDReg=0x77, expected=0x30"},
    {protocol::kByte, "Byte", 1, "onlineTest8: IDReg="},
    {protocol::kEpp, "Epp", 1, "attachEPP: EPP handshaking failed 1"},
    {protocol::kEppFast, "EppFast", 1, "attachEPP: EPP handshaking failed 1"},
    {protocol::kEcp, "Ecp", 2, "ecpDoEvent: event #02 handshake failed"},
    {protocol::kEpp8, "Epp8", 1, "attachEPP: EPP handshaking failed 1"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ModeCase's namespace.
// Without it a failing case would be printed as the struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class EveryParallelMode : public LinkTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  // Registers 0 to 2 are the unit's FIFO windows; in ECP 32 and 33 count
  // the bytes a read turns the link round for.
  bool plainRegister(std::uint32_t reg) const {
    return reg > 2 && !(GetParam().mode == protocol::kEcp && (reg == 32 || reg == 33));
  }
};

TEST_P(EveryParallelMode, EveryRegisterRoundTripsAndDetachRestoresControl) {
  const std::uint8_t before = control();
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode) << logText();
  EXPECT_EQ(link_.protocol, GetParam().mode);
  // All the writes come before the first read, so a write that lands on the wrong register is
  // caught when that register is checked. The multiplier is odd, so any 256 consecutive registers
  // get different values: register 13 gets 13 * 37 + 5 = 486, which is 0xE6 as a byte.
  for (std::uint32_t reg = 0; reg < kUnitRegisterCount; ++reg) {
    if (plainRegister(reg)) linkWriteRegister(link_, reg, static_cast<std::uint8_t>(reg * 37 + 5));
  }
  for (std::uint32_t reg = 0; reg < kUnitRegisterCount; ++reg) {
    if (!plainRegister(reg)) continue;
    // Looking into the unit first tells a bad write from a bad read; a round trip alone could hide
    // two errors that cancel out.
    ASSERT_EQ(unit_.registers[reg], static_cast<std::uint8_t>(reg * 37 + 5)) << "register " << reg;
    ASSERT_EQ(linkReadRegister(link_, reg), static_cast<std::uint8_t>(reg * 37 + 5)) << "register " << reg;
  }
  EXPECT_TRUE(linkOnlineTest(link_, true));
  EXPECT_EQ(link_.online, GetParam().mode);
  EXPECT_EQ(vyxProtocol(link_, protocol::kNone), 0u);
  // Only the low six control bits are compared; the upper two are left out of the check.
  EXPECT_EQ(control() & 0x3F, before & 0x3F);
}

TEST_P(EveryParallelMode, FifoBlocksArriveInOrder) {
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode);
  // Crosses the block sizes of every mode: 128 and 256 samples, 4096 bytes.
  for (std::size_t count : {1u, 5u, 6u, 300u, 2100u}) {
    // 300 samples pass both the 128 and the 256 boundary, and 2100 samples are 4200 bytes, past
    // 4096. 5 and 6 lie on either side of the count at which fast EPP begins to use its second
    // data port.
    const std::vector<std::uint16_t> sent = ramp(count);
    unit_.loadSamples(sent);
    std::vector<std::uint16_t> got(count, 0xDEAD);
    linkReadFifo(link_, got);
    EXPECT_EQ(got, sent) << count << " samples";
    EXPECT_EQ(unit_.fifoBytesLeft(), 0u) << count << " samples";
  }
  EXPECT_EQ(link_.online, GetParam().mode);
}

// A command request and the event task share the link: the spin lock keeps
// their port sequences whole.
TEST_P(EveryParallelMode, ConcurrentOperationsKeepTheirSequencesWhole) {
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode);
  std::atomic<int> mismatches{0};
  // Each thread keeps to its own eight registers, 8 to 15 and 64 to 71, so a mismatch cannot come
  // from the other thread's value, only from port sequences that got mixed. The ranges also avoid
  // the FIFO windows and ECP's registers 32 and 33. The value moves by 3 each round, so a stale
  // reading from the round before is noticed.
  const auto worker = [&](std::uint32_t firstRegister) {
    for (int round = 0; round < 40; ++round) {
      for (std::uint32_t reg = firstRegister; reg < firstRegister + 8; ++reg) {
        const auto value = static_cast<std::uint8_t>(reg + round * 3);
        linkWriteRegister(link_, reg, value);
        if (linkReadRegister(link_, reg) != value) ++mismatches;
      }
    }
  };
  std::thread other(worker, 64);
  worker(8);
  other.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(link_.online, GetParam().mode);
}

TEST_P(EveryParallelMode, UnpluggedUnitDropsTheLinkToModeZero) {
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode);
  linkWriteRegister(link_, 13, 0x5A);
  port_.setFault(sim::CableFault::Unplugged);
  for (int i = 0; i < GetParam().operationsUntilDrop; ++i) {
    EXPECT_NE(link_.online, 0u) << "dropped before operation " << i;
    linkWriteRegister(link_, 13, 0xA5);
  }
  EXPECT_EQ(link_.online, 0u);
  EXPECT_EQ(link_.protocol, protocol::kNone);
  EXPECT_NE(logText().find("Tremolux no longer online"), std::string::npos);

  // Plugging the cable back in does not revive the link: once dropped to mode 0 it stays there
  // until vyxProtocol is called again, and until then reads give 0 and writes go nowhere.
  port_.setFault(sim::CableFault::None);
  bus_.setTracing(true);
  linkWriteRegister(link_, 13, 0xA5);
  std::vector<std::uint16_t> samples(4);
  linkReadFifo(link_, samples);
  EXPECT_EQ(linkReadRegister(link_, 13), 0);
  EXPECT_FALSE(linkOnlineTest(link_, false));
  EXPECT_TRUE(portTrace().empty()) << "mode 0 leaves the port alone";
  // Still the value written before the unplugging: neither the writes into the dead cable nor the
  // one made in mode 0 reached the unit.
  EXPECT_EQ(unit_.registers[13], 0x5A);
}

TEST_P(EveryParallelMode, LostHandshakeDropsTheLinkToModeZero) {
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode);
  linkWriteRegister(link_, 40, 0x3C);
  port_.setFault(sim::CableFault::LostHandshake);
  // Reads are used here where the unplugged test uses writes, so the drop is covered in both
  // directions. The value of a failed read is of no interest.
  for (int i = 0; i < GetParam().operationsUntilDrop; ++i) (void)linkReadRegister(link_, 40);
  EXPECT_EQ(link_.online, 0u);
  EXPECT_EQ(link_.protocol, protocol::kNone);
}

TEST_P(EveryParallelMode, NothingOnTheCableFailsTheAttach) {
  port_.setFault(sim::CableFault::Unplugged);
  EXPECT_EQ(vyxProtocol(link_, GetParam().mode), 0u);
  EXPECT_EQ(link_.protocol, protocol::kNone);
  const std::string text = logText();
  EXPECT_NE(text.find(GetParam().attachFailure), std::string::npos) << text;
  EXPECT_NE(text.find("online=NO"), std::string::npos) << text;
}

// Under a VxD shell the link lock is a VMM mutex made at attach and gone at
// detach: a request finds the port busy while another sequence holds it,
// and the modes that pause ask the manager's wait service.
TEST_P(EveryParallelMode, UnderTheManagerTheLinkLockIsAVmmMutexFromAttachToDetach) {
  // Both counts are compared as differences from these starting values, so mutexes or waits left
  // from other tests in the process do not matter.
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  const std::uint64_t waitsBefore = vmm::WaitServiceCalls().calls;
  // Has to be set before the attach, since that is when the lock is made.
  link_.os = OsForm::Vmm;
  ASSERT_EQ(vyxProtocol(link_, GetParam().mode), GetParam().mode) << logText();
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore + 1);
  const vmm::MutexHandle lock = link_.spinLock.vmm;
  ASSERT_NE(lock, nullptr);

  vmm::EnterMutex(lock, vmm::kMutexNoProcessEvents);  // a sequence of the event step
  std::thread request([&] { linkWriteRegister(link_, 50, 0x6B); });
  // Waiting until the request is queued on the mutex gives the next check its meaning; otherwise
  // register 50 might be unchanged merely because the thread had not started yet.
  ASSERT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(lock) == 1; }));
  EXPECT_NE(unit_.registers[50], 0x6B) << "the request waits for the port";
  EXPECT_TRUE(vmm::LeaveMutex(lock));
  request.join();
  EXPECT_EQ(unit_.registers[50], 0x6B);
  EXPECT_EQ(linkReadRegister(link_, 50), 0x6B);

  EXPECT_EQ(vyxProtocol(link_, protocol::kNone), 0u);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "detach destroys it";
  EXPECT_EQ(link_.spinLock.vmm, nullptr);
  // ECP paces itself by its handshakes alone.
  EXPECT_EQ(vmm::WaitServiceCalls().calls > waitsBefore, GetParam().mode != protocol::kEcp);

  port_.setFault(sim::CableFault::Unplugged);
  EXPECT_EQ(vyxProtocol(link_, GetParam().mode), 0u);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "a failed attach leaves none";
}

INSTANTIATE_TEST_SUITE_P(Link, EveryParallelMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit that refuses the negotiation, or shows the wrong identification,
// is not online in that mode.
struct RefusalCase {
  std::uint32_t mode;
  bool refuses;
  // Handed to the unit's wrongId; left empty in the cases where the unit refuses the negotiation.
  std::optional<std::uint8_t> id;
};
class UnitRefuses : public LinkTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UnitRefuses, AttachFallsBackToModeZero) {
  unit_.acceptsNegotiation = !GetParam().refuses;
  unit_.wrongId = GetParam().id;
  EXPECT_EQ(vyxProtocol(link_, GetParam().mode), 0u);
  EXPECT_EQ(link_.protocol, protocol::kNone);
  EXPECT_EQ(unit_.phase(), sim::Ieee1284Peripheral::Phase::Compatibility) << "a refusal is terminated";
}

// Nibble mode expects 0x30, as its failure text in kModes shows, so 0x34 is wrong for it. Byte
// mode is shown that same 0x30 and has to reject it: an identification counts only for its own
// mode.
INSTANTIATE_TEST_SUITE_P(Link, UnitRefuses,
                         ::testing::Values(RefusalCase{protocol::kNibble, false, 0x34},
                                           RefusalCase{protocol::kByte, false, 0x30},
                                           RefusalCase{protocol::kEpp, true, std::nullopt},
                                           RefusalCase{protocol::kEcp, true, std::nullopt}));

TEST_F(LinkTest, NibbleWriteDrivesTheDocumentedLines) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kNibble), protocol::kNibble);
  bus_.setTracing(true);
  linkWriteRegister(link_, 13, 0xA5);
  const std::vector<sim::Access> trace = portTrace();
  ASSERT_GE(trace.size(), 5u);
  // Only the last five accesses are compared, so whatever the link does on the port before the
  // write itself is left open. The size check above keeps end() - 5 inside the trace.
  const std::vector<sim::Access> tail(trace.end() - 5, trace.end());
  using sim::AccessKind;
  EXPECT_EQ(tail, (std::vector<sim::Access>{{AccessKind::PortWrite, kBase + 2, 1, 0x05},
                                            {AccessKind::PortWrite, kBase + 0, 1, 0x1B},
                                            {AccessKind::PortWrite, kBase + 0, 1, 0xA5},
                                            {AccessKind::PortRead, kBase + 0, 1, 0xA5},
                                            {AccessKind::PortWrite, kBase + 2, 1, 0x04}}));
}

// Fast EPP reads the bulk from base + 6 only when there are at least six samples.
TEST_F(LinkTest, FastEppSpreadsFifoReadsOverBothDataPorts) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kEppFast), protocol::kEppFast);
  struct Case {
    std::size_t count, wordsAt4, wordsAt6;
  };
  // The expected reads add up to the sample count, with one sample fetched as two single bytes: 1
  // + 4 + 0 = 5 and 1 + 4 + 3 = 8.
  for (const Case c : {Case{5, 4, 0}, Case{8, 4, 3}}) {
    unit_.loadSamples(ramp(c.count));
    bus_.setTracing(true);
    std::vector<std::uint16_t> got(c.count);
    linkReadFifo(link_, got);
    bus_.setTracing(false);
    std::size_t bytesAt4 = 0, wordsAt4 = 0, wordsAt6 = 0;
    for (const sim::Access& a : portTrace()) {
      if (a.kind != sim::AccessKind::PortRead) continue;
      bytesAt4 += a.address == kBase + 4 && a.width == 1;
      wordsAt4 += a.address == kBase + 4 && a.width == 2;
      wordsAt6 += a.address == kBase + 6 && a.width == 2;
    }
    EXPECT_EQ(bytesAt4, 2u) << c.count;
    EXPECT_EQ(wordsAt4, c.wordsAt4) << c.count;
    EXPECT_EQ(wordsAt6, c.wordsAt6) << c.count;
    EXPECT_EQ(got, ramp(c.count));
  }
}

// Commands go out raw on the data lines (4-bit, 8-bit), as an EPP address
// (EPP) or to unit register 36 (ECP).
TEST_F(LinkTest, CommandByteReachesTheUnitAsEachModeSendsIt) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kEcp), protocol::kEcp);
  linkCommand(link_, 0x6B);
  EXPECT_EQ(unit_.registers[36], 0x6B);

  struct Case {
    std::uint32_t mode;
    std::uint32_t port;
  };
  for (const Case c : {Case{protocol::kNibble, kBase}, Case{protocol::kByte, kBase}, Case{protocol::kEpp, kBase + 3}}) {
    // Each mode is selected while the previous one is still attached, so a caller may change modes
    // without going through mode 0.
    ASSERT_EQ(vyxProtocol(link_, c.mode), c.mode);
    bus_.setTracing(true);
    linkCommand(link_, 0x6B);
    bus_.setTracing(false);
    const std::vector<sim::Access> trace = portTrace();
    ASSERT_FALSE(trace.empty());
    // The command byte has to be the last access; anything the link does before it is not checked.
    EXPECT_EQ(trace.back(), (sim::Access{sim::AccessKind::PortWrite, c.port, 1, 0x6B})) << "mode " << c.mode;
  }
}

// The ECP FIFO read gives up on a unit that stops sending instead of waiting
// for it; the samples it did send are in place.
TEST_F(LinkTest, EcpFifoBlockEndsWhenTheUnitRunsDry) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kEcp), protocol::kEcp);
  const std::vector<std::uint16_t> sent = ramp(100);
  unit_.loadSamples(sent);
  std::vector<std::uint16_t> got(200, 0xDEAD);
  linkReadFifo(link_, got);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin()));
  // Exactly the second half keeps the filler. The 100 samples sent only reach 0x7597, so none of
  // them can be mistaken for 0xDEAD.
  EXPECT_EQ(std::count(got.begin(), got.end(), 0xDEAD), 100);
  EXPECT_TRUE(link_.ecpOnline) << "the link itself still answers";
  // A register round trip after the broken-off block shows that the link can still carry traffic
  // both ways.
  linkWriteRegister(link_, 50, 0x77);
  EXPECT_EQ(linkReadRegister(link_, 50), 0x77);
}

// The unit leaves just as the link asks for a block's first byte: the
// request's handshake runs out, and the link then waits on nothing more
// (no drain of a reverse transfer that never comes).
TEST_F(LinkTest, EcpFifoBlockOfAUnitGoneAtItsRequestEndsAtTheRequestsHandshake) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kEcp), protocol::kEcp);
  unit_.loadSamples(ramp(100));
  // The hook pulls the cable when 0x80 is about to be written to the data lines, so it must be set
  // before the FIFO read starts.
  bus_.beforePortWrite(kBase, 0x80, [&] { port_.setFault(sim::CableFault::Unplugged); });
  bus_.setTracing(true);
  std::vector<std::uint16_t> got(100, 0xDEAD);
  linkReadFifo(link_, got);
  // Taken before linkOnlineTest is called, so that check's own port reads do not count towards the
  // limit below.
  const std::vector<sim::Access> trace = portTrace();
  const auto reads = std::ranges::count(trace, sim::AccessKind::PortRead, &sim::Access::kind);
  EXPECT_FALSE(linkOnlineTest(link_, false));
  EXPECT_LT(reads, kEcpEventPolls + 100) << "one handshake's polls, then next to nothing";
  // The first sample is left out because its content is not specified once the request has failed;
  // the other 99 must be untouched.
  EXPECT_EQ(std::count(got.begin() + 1, got.end(), 0xDEAD), 99) << "nothing but the first sample was read";
}

TEST_F(LinkTest, EcpEventSwitchesThePortsServiceInterrupt) {
  ASSERT_EQ(vyxProtocol(link_, protocol::kEcp), protocol::kEcp);
  // Reads the register anew on each call. The 0x10 bit works in reverse: it is set while events
  // are off and clear while they are on.
  const auto ecr = [&] { return bus_.ReadPort(kBase + 0x402, sim::AccessWidth::Byte); };
  EXPECT_TRUE(ecr() & 0x10);
  linkEvent(link_, true);
  EXPECT_FALSE(ecr() & 0x10);
  linkEvent(link_, false);
  EXPECT_TRUE(ecr() & 0x10);
  EXPECT_EQ(link_.ecpFifoDepth, sim::ParallelPort::kFifoDepth);
}

TEST_F(LinkTest, ModeZeroAndUnknownModesRefuseEveryOperation) {
  for (std::uint32_t mode : {0u, 8u, 9u, 0xFFFFFFFFu}) {
    // Tracing starts before the mode is selected, so the refused selection itself must not touch
    // the port either.
    bus_.setTracing(true);
    EXPECT_EQ(vyxProtocol(link_, mode), 0u) << mode;
    EXPECT_EQ(link_.protocol, protocol::kNone);
    linkWriteRegister(link_, 13, 0xA5);
    linkCommand(link_, 0x11);
    std::vector<std::uint16_t> samples(3, 7);
    linkReadFifo(link_, samples);
    EXPECT_EQ(samples, std::vector<std::uint16_t>(3, 7));
    EXPECT_EQ(linkReadRegister(link_, 13), 0);
    EXPECT_FALSE(linkOnlineTest(link_, true));
    EXPECT_TRUE(portTrace().empty()) << mode;
  }
  EXPECT_EQ(unit_.registers[13], 0);
}

TEST_F(LinkTest, OperationsBeforeAnyModeActAsModeZero) {
  EXPECT_EQ(linkReadRegister(link_, 5), 0);
  EXPECT_FALSE(linkOnlineTest(link_, false));
}

// Mode 7 installs what the network transport offers and touches no port.
struct FakeNetwork {
  // The operations are lambdas without captures, so whatever they count must be static. The values
  // outlive a test, which is why the test resets them before use.
  static inline int attaches = 0, detaches = 0, writes = 0;
  static inline bool answers = true;
  // The entries are positional and must follow the member order of LinkOps. The attach entry
  // counts the call and then returns answers, which lets the test make an attach fail.
  static constexpr LinkOps kOps = {
      [](LinkContext&) { return ++attaches, answers; },
      [](LinkContext&) { ++detaches; },
      [](LinkContext&, std::uint16_t, std::uint8_t) { ++writes; },
      [](LinkContext&, std::uint16_t) -> std::uint8_t { return 0x42; },
      [](LinkContext&, std::uint8_t) {},
      [](LinkContext&, std::span<std::uint16_t>) {},
      [](LinkContext&, bool) { return true; },
      [](LinkContext&, bool) {},
  };
};

TEST_F(LinkTest, NetworkModeSelectsTheNetworkOperations) {
  FakeNetwork::attaches = FakeNetwork::detaches = FakeNetwork::writes = 0;
  FakeNetwork::answers = true;
  link_.configuredProtocol = protocol::kNetwork;
  link_.networkOps = &FakeNetwork::kOps;
  // True before anything is attached: the answer follows the configured protocol, not the mode in
  // use.
  EXPECT_TRUE(isTcpProtocol(link_));
  bus_.setTracing(true);
  EXPECT_EQ(vyxProtocol(link_, protocol::kNetwork), protocol::kNetwork);
  linkWriteRegister(link_, 3, 1);
  EXPECT_EQ(linkReadRegister(link_, 3), 0x42);
  EXPECT_TRUE(linkOnlineTest(link_, false));
  EXPECT_EQ(vyxProtocol(link_, protocol::kNone), 0u);
  EXPECT_EQ(FakeNetwork::attaches, 1);
  EXPECT_EQ(FakeNetwork::writes, 1);
  EXPECT_EQ(FakeNetwork::detaches, 1);
  EXPECT_TRUE(portTrace().empty());

  FakeNetwork::answers = false;
  EXPECT_EQ(vyxProtocol(link_, protocol::kNetwork), 0u);
  EXPECT_EQ(link_.protocol, protocol::kNone);
  EXPECT_EQ(FakeNetwork::detaches, 2) << "a failed attach is detached on the way to mode 0";

  link_.networkOps = nullptr;
  EXPECT_EQ(vyxProtocol(link_, protocol::kNetwork), 0u) << "no transport: mode 7 cannot attach";
  link_.configuredProtocol = protocol::kEpp;
  EXPECT_FALSE(isTcpProtocol(link_));
}

}  // namespace
}  // namespace drivers::common::testing
