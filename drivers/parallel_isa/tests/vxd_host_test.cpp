// PELMR<n>, KELTHN<n> and OSTRNE<n> under the 9x personality, loaded by the
// host as VxDs: a unit VxD of slot n drives printer port n + 1, the board
// VxD reads its ports from its slot's key; each runs an acquisition whose
// samples must be the simulated levels, answers only the system VM, and
// leaves its failure text when it does not load.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <cctype>
#include <optional>
#include <cstring>
#include <string>
#include <thread>

#include "driver_tests/command_client.h"
#include "kernel/caller_buffers.h"
#include "kernel/bus.h"
#include "kernel/irql.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "sim/parallel_port.h"
#include "testing/wait_until.h"
#include "unit_host_fixture.h"
#include "vmm/memory.h"
#include "vmm/sync.h"
#include "vmm/vcomm.h"
#include "vmm/virtual_machines.h"
#include "vmm/vwin32.h"

namespace parallel_isa_test {
namespace {

constexpr std::uint32_t kKindTooLarge = 111;
constexpr std::uint32_t kOverrun = 5;
constexpr std::uint32_t kBadSubCode = 114;
constexpr std::uint32_t kVersionCut = 110;
constexpr std::uint32_t kNotSupported = 43;
constexpr char kVersionText[] = "Pelmora Release of Sep 14 2001";

class VxdHostTest : public UnitHostTest {
 public:
  void writeUnitSlot(const char* keyBase, std::uint32_t slot, std::uint32_t protocol, std::uint32_t type) {
    writeSlot(keyBase, slot, {slot, protocol, type});
  }
  std::uint16_t unitLevel(std::size_t port, unsigned channel) { return unitOnPort(port).reading(channel, 0); }
  sim::OstraneIsaBoard& isaBoard() { return board(); }

  // The board's key: ports from `base`, the interrupt `level`, device type 7.
  static void writeBoardKey(std::uint32_t base, std::uint32_t level) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\vorq\\ostrne1", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::pair<const char*, std::uint32_t> values[] = {
        {"BasePortAddress", base}, {"DMAChannel", 5}, {"InterruptLevel", level}, {"DeviceType", 7}};
    for (const auto& [name, value] : values) {
      RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
  }
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    UnitHostTest::SetUp();
  }
  void TearDown() override {
    UnitHostTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  // An armed run into `buffer` that the client follows by the event it
  // passes with ADC_START alone: it waits on the event and reads the status
  // after every wake until the transfer shows ended (the last signal follows
  // the end, so a wake that finds the run going is followed by another).
  CommandRecord runByClientEvent(HANDLE handle, std::vector<std::uint16_t>& buffer) {
    constexpr std::uint32_t kWakeBoundMs = 20'000;
    vmm::Win32Event event(false);
    const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
    EXPECT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
    EXPECT_EQ(send(handle, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                        {AdcStart::buffer, registered.address()},
                                        {AdcStart::clientEvent, event.ring0Handle()}}))
                  .errorCode(),
              0u);
    CommandRecord status;
    do {
      if (!event.wait(kWakeBoundMs)) {
        ADD_FAILURE() << "the client's event was not set";
        send(handle, Command::ADC_STOP);
        break;
      }
      status = send(handle, Command::ADC_STATUS);
    } while (status[AdcStatus::status] != 0 && status.errorCode() == 0);
    return status;
  }

  // Whether another owner could take the printer port now.
  static bool portFree(const char* name) {
    const vmm::ContentionHandler handler = vmm::VcommGetContentionHandler(name);
    const vmm::ContentionHandle taken =
        vmm::VcommAcquire(handler, vmm::VcommMapNameToResource(name), nullptr, nullptr, false);
    if (taken == 0) return false;
    vmm::VcommRelease(handler, taken);
    return true;
  }
};

// What the interrupt test shows: no interrupt taken (both words stay 0),
// or it ran (word 3 = 1) and every run passed (word 4 = 0). The byte link
// turns the port's interrupt enable off for each of its sequences; a
// request the unit raises within one still reaches the line when the
// sequence ends.
enum class InterruptTest { None, Passes };

struct VxdCase {
  const char* what;
  const char* vxd;
  // Writes the VxD's key; the level of channel c is levelOf(test, c).
  void (*writeKey)(VxdHostTest& test);
  std::uint16_t (*levelOf)(VxdHostTest& test, unsigned channel);
  InterruptTest interruptTest;
};

class VxdRunTest : public VxdHostTest, public ::testing::WithParamInterface<VxdCase> {};

const VxdCase kVxds[] = {
    {"PelmoraEpp", "PELMR0", [](VxdHostTest& t) { t.writeUnitSlot("pelmr", 0, 3, 3); },
     [](VxdHostTest& t, unsigned c) { return t.unitLevel(0, c); }, InterruptTest::Passes},
    // The table-driven ECP link, stepped every 2 ms by time-out: no interrupt.
    {"PelmoraEcp", "PELMR0", [](VxdHostTest& t) { t.writeUnitSlot("pelmr", 0, 5, 3); },
     [](VxdHostTest& t, unsigned c) { return t.unitLevel(0, c); }, InterruptTest::None},
    {"KelthornByte", "KELTHN1", [](VxdHostTest& t) { t.writeUnitSlot("kelthn", 1, 2, 13); },
     [](VxdHostTest& t, unsigned c) { return t.unitLevel(1, c); }, InterruptTest::Passes},
    // The board's interrupt alone paces its steps: the runs end only when
    // its requests reach the step.
    {"IsaBoard", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 10); },
     [](VxdHostTest&, unsigned c) { return sim::defaultInputLevel(c); }, InterruptTest::Passes},
    // Level 0: no interrupt, the board is polled every 2 ms.
    {"IsaBoardPolled", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 0); },
     [](VxdHostTest&, unsigned c) { return sim::defaultInputLevel(c); }, InterruptTest::None},
};

TEST_P(VxdRunTest, LoadsAndAcquiresTheSimulatedLevels) {
  const VxdCase& vxd = GetParam();
  vxd.writeKey(*this);
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  startDriver(vxd.vxd);
  EXPECT_EQ(lastError(), "") << "a load that succeeded leaves the empty text";
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore + 1) << "the acquisition mutex is the manager's";
  HANDLE handle = open(vxd.vxd);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  ScanEntry second;
  second.channel = 1;
  ASSERT_EQ(configure(handle, {ScanEntry{}, second}, 600, 0, 200'000).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(600);
  const CommandRecord status = runToStop(handle, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 600u);
  EXPECT_EQ(status[AdcStatus::status], 0u);
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], vxd.levelOf(*this, 0)) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], vxd.levelOf(*this, 1)) << "scan " << i / 2;
  }
  // A second run at once, followed by the client's event: the first run's
  // steps give way to the new one, and the event reports its end.
  std::fill(buffer.begin(), buffer.end(), 0);
  const CommandRecord followed = runByClientEvent(handle, buffer);
  EXPECT_EQ(followed.errorCode(), 0u);
  EXPECT_EQ(followed[AdcStatus::status], 0u);
  EXPECT_EQ(followed[AdcStatus::transferred], 600u);
  EXPECT_EQ(buffer.back(), vxd.levelOf(*this, 1));
  EXPECT_EQ(send(handle, Command::DIO_READ, CommandRecord::with({{DigitalIo::group, 3}})).errorCode(),
            kKindTooLarge);
  EXPECT_EQ(send(handle, Command::ADC_STATUS_CHG).errorCode(), kNotSupported) << "a client waits on its event";

  // The speed tests count on the real-time counter; the board marks each
  // test that ran. The interrupt test runs where the VxD took an interrupt
  // (a run passes when only the acquisition with the interrupt enabled
  // raised one) and otherwise leaves both words at 0.
  const std::uint32_t ranMark = std::string(vxd.vxd).starts_with("OSTRNE") ? 1 : 0;
  for (std::uint32_t subCode : {3u, 5u, 6u}) {
    const CommandRecord speed =
        send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, subCode}, {VyxTest::argument, 200}}));
    EXPECT_EQ(speed.errorCode(), 0u) << subCode;
    EXPECT_GT(speed[VyxTest::result], 0u) << subCode;
    EXPECT_EQ(speed[VyxTest::ran], ranMark) << subCode;
  }
  const CommandRecord interrupt =
      send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 1}, {VyxTest::argument, 3}}));
  EXPECT_EQ(interrupt.errorCode(), 0u);
  EXPECT_EQ(interrupt[VyxTest::ran], vxd.interruptTest == InterruptTest::None ? 0u : 1u);
  EXPECT_EQ(interrupt[VyxTest::result], 0u) << "failed runs of 3";
  EXPECT_EQ(send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 9}})).errorCode(), kBadSubCode);

  rig_.closeAll();
  ASSERT_EQ(kernel::StopDriver(vxd.vxd), STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "the unload destroyed it";
}

INSTANTIATE_TEST_SUITE_P(EachDriver, VxdRunTest, ::testing::ValuesIn(kVxds),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(VxdHostTest, DdverCopiesWhatFitsOfTheVersionText) {
  writeSlot("pelmr", 0, {0, 3, 3});
  startDriver("PELMR0");
  HANDLE handle = open("PELMR0");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  struct Case {
    std::uint32_t size;
    std::uint32_t copied;
    std::uint32_t error;
  };
  for (const Case c : {Case{10, 9, kVersionCut}, Case{40, 30, 0}}) {
    std::array<char, 40> text{};
    text.fill('#');
    const kernel::ScopedCallerBuffer buffer(text.data(), c.size);
    const CommandRecord reply = send(
        handle, Command::DDVER,
        CommandRecord::with({{DriverVersion::buffer, buffer.address()}, {DriverVersion::size, c.size}}));
    EXPECT_EQ(reply.errorCode(), c.error) << c.size;
    EXPECT_EQ(reply[DriverVersion::copied], c.copied) << c.size;
    EXPECT_EQ(reply[DriverVersion::version], 0x30000u);
    EXPECT_EQ(std::string(text.data()), std::string(kVersionText, c.copied)) << c.size;
  }
  const CommandRecord none = send(handle, Command::DDVER);
  EXPECT_EQ(none[DriverVersion::version], 0x30000u);
  EXPECT_EQ(none[DriverVersion::copied], 0u);
}

// The completion status of an overrun stays for every ADC_STATUS until the
// next arm clears it. The run asks more than the FIFO holds: the scans it
// kept before the overrun cannot complete it.
TEST_F(VxdHostTest, AnOverrunStaysInTheStatusUntilTheNextArm) {
  writeUnitSlot("pelmr", 0, 3, 3);
  startDriver("PELMR0");
  HANDLE handle = open("PELMR0");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const auto samples = static_cast<std::uint32_t>(unitOnPort(0).fifoCapacity() + 400);
  ASSERT_EQ(configure(handle, {ScanEntry{}}, samples, 0, 200'000).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(samples);
  unitOnPort(0).setFault(sim::ParallelAcqFault::FifoOverrun, true);
  EXPECT_EQ(runToStop(handle, buffer).errorCode(), kOverrun);
  EXPECT_EQ(send(handle, Command::ADC_STATUS).errorCode(), kOverrun) << "read a second time";
  unitOnPort(0).setFault(sim::ParallelAcqFault::FifoOverrun, false);
  const CommandRecord status = runToStop(handle, buffer);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], samples);
}

// The interrupt test's acquisition with the unit's interrupt enabled
// raises a second request after the one its count waited for, and the
// interrupt thread, held at a raised level elsewhere, delivers that one
// only once the next acquisition, with the interrupt off, has begun. The
// request belongs to the acquisition that raised it: the run passes.
TEST_F(VxdHostTest, ALateRequestOfTheEnabledAcquisitionIsNotCountedInTheNext) {
  constexpr std::uint32_t kLine = 5;             // the second port's
  constexpr std::uint8_t kUnitInterrupt = 0x02;  // register 30
  writeUnitSlot("kelthn", 1, 2, 13);
  startDriver("KELTHN1");
  HANDLE handle = open("KELTHN1");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  sim::ParallelAcqUnit& kelthorn = unitOnPort(1);
  sim::ParallelPort& port = rig_.machine().parallelPort(1);

  auto raised = std::make_shared<std::atomic<std::uint32_t>>(0);
  rig_.machine().bus().setInterruptSink([raised](std::uint32_t line) {
    if (line == kLine) ++*raised;
    kernel::RaiseInterrupt(line);
  });
  struct RestoreSink {
    sim::Bus& bus;
    ~RestoreSink() { bus.setInterruptSink(nullptr); }
  } restore{rig_.machine().bus()};

  // The acquisition's mutex, held once the enabled acquisition converts, so
  // that it cannot end its count before the second request is on the line.
  const vmm::MutexHandle acquisition = vmm::LiveMutexes().back();
  std::atomic<bool> held{false};
  std::thread late([&] {
    constexpr auto kBound = std::chrono::seconds(20);
    const auto enabled = [&] { return (kelthorn.registerValue(30) & kUnitInterrupt) != 0; };
    // The test's quiet start turns the unit's interrupt off first.
    if (!test_support::WaitUntil([&] { return !enabled(); }, kBound)) return;
    if (!test_support::WaitUntil([&] { return enabled() && kelthorn.acquiring(); }, kBound)) return;
    const std::uint32_t before = raised->load();
    vmm::EnterMutex(acquisition, 0);
    // The request the enabled acquisition's count waits for, delivered.
    test_support::WaitUntil([&] { return raised->load() > before && !kernel::InterruptPending(kLine); }, kBound);
    KIRQL old = 0;
    KeRaiseIrql(HIGH_LEVEL, &old);
    port.requestAck();
    held = test_support::WaitUntil([&] { return raised->load() > before + 1; }, kBound);
    vmm::LeaveMutex(acquisition);
    test_support::WaitUntil([&] { return !enabled(); }, kBound);
    KeLowerIrql(old);
  });
  const CommandRecord interrupt =
      send(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 1}, {VyxTest::argument, 1}}));
  late.join();
  ASSERT_TRUE(held.load()) << "no second request reached the line";
  EXPECT_EQ(interrupt[VyxTest::ran], 1u);
  EXPECT_EQ(interrupt[VyxTest::result], 0u) << "failed runs of 1";
}

// Only the system VM is served, and a request must carry a whole record:
// either refusal leaves the caller's bytes as they were.
TEST_F(VxdHostTest, RefusesOtherVmsAndShortRecordsTouchingNothing) {
  writeSlot("kelthn", 1, {1, 2, 13});
  startDriver("KELTHN1");
  EXPECT_FALSE(portFree("LPT2")) << "the loaded VxD holds its port";
  HANDLE handle = open("KELTHN1");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  std::array<std::uint32_t, 26> record{};
  record.fill(0x5A5A5A5A);
  const auto before = record;
  const DWORD code = driver_contract::commandCode(Command::VYX_ONLINE);
  DWORD returned = 0;
  {
    vmm::ScopedOtherVm dosBox;
    EXPECT_FALSE(kernel::DeviceIoControl(handle, code, record.data(), sizeof record, record.data(), sizeof record,
                                         &returned, nullptr));
  }
  EXPECT_FALSE(kernel::DeviceIoControl(handle, code, record.data(), sizeof record - 4, record.data(),
                                       sizeof record, &returned, nullptr));
  EXPECT_EQ(record, before);
  EXPECT_EQ(send(handle, Command::VYX_ONLINE)[Online::answers], 1u);
  rig_.closeAll();
  ASSERT_EQ(kernel::StopDriver("KELTHN1"), STATUS_SUCCESS);
  EXPECT_TRUE(portFree("LPT2")) << "the unloaded VxD gave its port back";
}

// ADC_START's flags bit 2 asks for the steps to follow the 2 ms time-outs
// even where the board's interrupt paces them. With every request the board
// raises kept from the VxD, such a run still ends with every sample at its
// level; the interrupts were there all along.
TEST_F(VxdHostTest, ARunThatForcesPollingEndsOnTimeOutStepsAloneWhileTheBoardInterrupts) {
  constexpr std::uint32_t kForcePolling = 0x4;
  constexpr std::uint32_t kSamples = 4000;
  writeBoardKey(0x300, 10);
  startDriver("OSTRNE1");
  HANDLE handle = open("OSTRNE1");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  ScanEntry second;
  second.channel = 1;
  ASSERT_EQ(configure(handle, {ScanEntry{}, second}, kSamples, 0, 200'000).errorCode(), 0u);

  auto raised = std::make_shared<std::atomic<std::uint32_t>>(0);
  rig_.machine().bus().setInterruptSink([raised](std::uint32_t line) {
    if (line == 10) ++*raised;
  });
  struct RestoreSink {
    sim::Bus& bus;
    ~RestoreSink() { bus.setInterruptSink(nullptr); }
  } restore{rig_.machine().bus()};

  std::vector<std::uint16_t> buffer(kSamples, 0);
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_EQ(send(handle, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, kSamples},
                                      {AdcStart::flags, kForcePolling},
                                      {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  CommandRecord status;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        status = send(handle, Command::ADC_STATUS);
        return status[AdcStatus::status] == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(20)))
      << "transferred " << status[AdcStatus::transferred];
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], kSamples);
  EXPECT_GT(raised->load(), 0u) << "the board raised its interrupt during the run";
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], sim::defaultInputLevel(0)) << "scan " << i / 2;
    ASSERT_EQ(buffer[i + 1], sim::defaultInputLevel(1)) << "scan " << i / 2;
  }
}

struct LoadFailure {
  const char* what;
  const char* vxd;
  void (*writeKey)(VxdHostTest& test);
  const char* text;
  // What the machine or the manager runs short of during the load.
  void (*shortage)(VxdHostTest& test, bool on);
};

void noShortage(VxdHostTest&, bool) {}
void noSemaphores(VxdHostTest&, bool on) { vmm::RefuseSemaphores(on); }
void shortHeap(VxdHostTest&, bool on) {
  vmm::SetHeapLimit(on ? std::optional<std::size_t>(64) : std::nullopt);
}
void stuckFifoFlag(VxdHostTest& t, bool on) { t.isaBoard().setFault(sim::OstraneIsaFault::StuckNotEmpty, on); }

const LoadFailure kLoadFailures[] = {
    // The store holds another device's key, not PELMR0's.
    {"no key", "PELMR0", [](VxdHostTest& t) { t.writeUnitSlot("kelthn", 1, 2, 13); },
     "Unable to open device key in the registry.", noShortage},
    {"protocol 6", "PELMR0",
     [](VxdHostTest& t) { t.writeUnitSlot("pelmr", 0, 6, 3); },
     "Communication protocol test failed.\r\n\r\nPlease try different protocol.", noShortage},
    {"interrupt level 9", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 9); },
     "Bad Interrupt level set in the registry parameter.", noShortage},
    {"base port 0x3FE", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x3FE, 10); },
     "Bad Base Port address set in the registry parameter.", noShortage},
    // A base that passes the check but holds no board.
    {"base port 0x3FC", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x3FC, 0); },
     "TestComm procedure failed. Unable to establish communication with the device.", noShortage},
    {"no semaphore for a unit", "PELMR0", [](VxdHostTest& t) { t.writeUnitSlot("pelmr", 0, 3, 3); },
     "Create_Semaphore function call in initializeDma failed. Unable to create Semaphore object.", noSemaphores},
    {"no semaphore for the board", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 10); },
     "Create_Semaphore function call in initializeDma failed. Unable to create Semaphore object.", noSemaphores},
    // The board's two waveform blocks come from the manager's heap.
    {"short heap", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 0); },
     "Unable to allocate required memory block in initializeDac function. Unsufficient memory.", shortHeap},
    // The VxDs write this one on one line.
    {"FIFO never empties", "OSTRNE1", [](VxdHostTest&) { VxdHostTest::writeBoardKey(0x300, 0); },
     "adcCalcFifoHalfFull function call failed. Unable to empty the FIFO by reading from the data register.",
     stuckFifoFlag},
};

class VxdLoadFailureTest : public VxdHostTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(VxdLoadFailureTest, LeavesItsTextAndThePortFree) {
  const LoadFailure& c = GetParam();
  c.writeKey(*this);
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  c.shortage(*this, true);
  const NTSTATUS started = kernel::StartDriver(c.vxd);
  c.shortage(*this, false);
  EXPECT_NE(started, STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore);
  EXPECT_FALSE(kernel::IsDriverRunning(c.vxd));
  EXPECT_EQ(lastError(), c.text);
  EXPECT_TRUE(portFree("LPT1"));
}

INSTANTIATE_TEST_SUITE_P(Keys, VxdLoadFailureTest, ::testing::ValuesIn(kLoadFailures), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

}  // namespace
}  // namespace parallel_isa_test
