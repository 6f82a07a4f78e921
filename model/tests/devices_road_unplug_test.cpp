// A unit unplugged, or a board or card gone, in the middle of a run of the
// default machine's families, under either personality (the NT drivers or
// the VxDs): the run ends aborted with an error saying the device stopped
// answering, readable by the client; what FetchData gives is every scan the
// run counted as acquired, each at its simulated level (nothing the
// floating lines made up); and arming again says the device is not found.
#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "quendo/kelthorn.h"
#include "sim/bus.h"
#include "sim/isa_board.h"
#include "sim/ostrane2000_registers.h"
#include "sim/ostrane2000.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pc_card.h"
#include "sim/tremolux.h"
#include "tremolux_first_port.h"

namespace devices_test {
namespace {

// What the bus may see read from unplug to abort (a Kelthorn's link retries
// take about 12,000).
constexpr std::size_t kMostPortReads = 100'000;

// The board leaves the bus and comes back where it was.
void PlugBoard(bool present) {
  sim::Ostrane2000Board& board = Board();
  if (!present) {
    board.unplug();
    return;
  }
  std::array<std::uint64_t, sim::PciDevice::kBars> bases{};
  for (int bar = 0; bar < sim::PciDevice::kBars; ++bar) bases[bar] = board.barBase(bar);
  board.plug(board.config().address, bases, board.interruptLine());
}

// The board leaves the bus just before its driver's step reads the scan
// counter, after the step has read a status of a board still there: the
// step must take neither the floating counter for scans nor the floating
// status for the board's faults.
void UnplugBoardAtCounterRead(bool gone) {
  sim::Bus& bus = sim::runningMachine()->bus();
  if (!gone) {
    bus.beforeMemoryRead(0, nullptr);
    PlugBoard(true);
    return;
  }
  const std::uint64_t counter = Board().barBase(sim::ostrane2000::kFpgaBar) + sim::ostrane2000::kAcqScanCounter;
  bus.beforeMemoryRead(counter, [] { PlugBoard(false); });
}

// The base of the Tremolux unit's parallel port.
std::uint32_t TremoluxPortBase() {
  const sim::Machine& machine = *sim::runningMachine();
  for (std::size_t port = 0; port < machine.parallelPortCount(); ++port) {
    if (machine.unitOn(port) == &TremoluxUnit()) return machine.parallelPort(port).config().base;
  }
  throw std::runtime_error("the Tremolux unit is on no parallel port");
}

// The Tremolux unit leaves just as its driver's step asks it for the first
// byte of a block of samples, after the step has read a status of a unit
// still there: the step must take neither the floating lines nor what its
// buffer held for samples. The request is the ECP command for channel 0 on
// the default machine, the EPP address of the FIFO's first byte on the one
// a 9x run uses.
void UnplugTremoluxAtItsBlockRequest(bool gone) {
  sim::Bus& bus = sim::runningMachine()->bus();
  if (!gone) {
    bus.beforePortWrite(0, 0, nullptr);
    TremoluxUnit().setFault(sim::TremoluxFault::Unplugged, false);
    return;
  }
  const bool epp = kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x;
  bus.beforePortWrite(TremoluxPortBase() + (epp ? 3 : 0), epp ? 0x08 : 0x80,
                      [] { TremoluxUnit().setFault(sim::TremoluxFault::Unplugged, true); });
}

struct UnplugCase {
  const char* name;
  const char* device;  // its AliasName in the default store
  float volts;         // what its one channel reads
  std::function<void()> setLevel;
  std::function<void(bool)> unplug;
  // Under 9x on the first printer port only (the one its VxD serves).
  bool firstPortUnder9x = false;
};

const UnplugCase kCases[] = {
    {"Pelmora", "Pelmora1", 2.5f,
     [] { UnitOn(kPelmoraPort).setInputSignal(0, sim::InputSignal{.level = 16384}); },
     [](bool on) { UnitOn(kPelmoraPort).setFault(sim::ParallelAcqFault::Unplugged, on); }},
    {"Kelthorn", "Kelthorn1", 2.5f,
     [] { UnitOn(kKelthornPort).setInputSignal(2, sim::InputSignal{.level = 16384}); },
     [](bool on) { UnitOn(kKelthornPort).setFault(sim::ParallelAcqFault::Unplugged, on); }},
    {"IsaBoard", "IsaBoard", 2.5f,
     [] { DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(0, sim::InputSignal{.level = 16384}); },
     [](bool on) { DeviceOfMachine<sim::OstraneIsaBoard>().setFault(sim::OstraneIsaFault::Absent, on); }},
    {"PcCard", "VyxPCCard0", 2.5f, [] { DeviceOfMachine<sim::PcCard>().setInputVolts(0, 2.5); },
     [](bool on) { DeviceOfMachine<sim::PcCard>().setAbsent(on); }},
    {"PciBoard", "PciBoard", 2.5f, [] { Board().setInputSignal(0, sim::InputSignal{.level = 16384}); },
     [](bool on) { PlugBoard(!on); }},
    {"PciBoardAtItsCounterRead", "PciBoard", 2.5f, [] { Board().setInputSignal(0, sim::InputSignal{.level = 16384}); },
     UnplugBoardAtCounterRead},
    {"Unit1", "Unit1", 2.5f, [] { ParallelUnit().setInputSignal(0, sim::InputSignal{.level = 16384}); },
     [](bool on) { ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, on); }},
    {"Tremolux", "Tremolux1", 2.5f, [] { TremoluxUnit().setInputSignal(1, sim::InputSignal{.level = 8192}); },
     [](bool on) { TremoluxUnit().setFault(sim::TremoluxFault::Unplugged, on); }, true},
    {"TremoluxAtItsBlockRequest", "Tremolux1", 2.5f,
     [] { TremoluxUnit().setInputSignal(1, sim::InputSignal{.level = 8192}); }, UnplugTremoluxAtItsBlockRequest, true},
};

class UnplugRoadTest : public RoadAcquisitionTest,
                       public ::testing::WithParamInterface<std::tuple<UnplugCase, Personality>> {
 protected:
  void SetUp() override {
    const kernel::OsFamily family = std::get<1>(GetParam()).family;
    kernel::SetOsFamily(family);
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    if (family == kernel::OsFamily::Windows9x && Case().firstPortUnder9x) {
      ASSERT_EQ(vorq::api::testing::UseTremoluxOnFirstPort(folder_), "");
    }
  }
  void TearDown() override {
    Case().unplug(false);
    RoadAcquisitionTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  static const UnplugCase& Case() { return std::get<0>(GetParam()); }
  void ReleaseDevices() override { device_.Release(); }

  // The device's one channel at +-5 V (the Kelthorn: its third
  // single-ended input; the Tremolux: its direct input 1 at +-10 V) in the
  // scan list.
  void AddChannel() {
    if (std::string(Case().device) == "Kelthorn1") {
      CComPtr<IAnalogInputs> inputs;
      ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
      CComPtr<IAnalogInput> block;
      ASSERT_EQ(inputs->Add(aitKthAnalogSE, dbcKelthornDirect, Missing(), &block), S_OK) << TakeErrorText();
      CComPtr<IInputChannels> channels;
      ASSERT_EQ(block->get_Channels(&channels), S_OK);
      CComPtr<IInputChannel> channel;
      ASSERT_EQ(channels->get_Item(3, &channel), S_OK);
      ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
      return;
    }
    if (std::string(Case().device) == "Tremolux1") {
      ASSERT_EQ(AddDirect(device_, dbcTremoluxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
      return;
    }
    const bool card = std::string(Case().device) == "VyxPCCard0";
    ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, card ? rtBipolar10 : rtBipolar5)->AddToScanList(), S_OK)
        << TakeErrorText();
  }

  CComPtr<IDevice> device_;
};

TEST_P(UnplugRoadTest, TheRunEndsAbortedWithEveryCountedScanAndArmingAgainFindsNoDevice) {
  const UnplugCase& c = Case();
  c.setLevel();
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(c.device), Missing(), &device_), S_OK) << TakeErrorText();
  AddChannel();
  if (HasFatalFailure()) return;
  // Long enough that only the unplug can end it.
  ASSERT_EQ(config_->put_ScanRate(2000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; })) << "no scans came";
  const LONG before = Available();
  sim::Bus& bus = sim::runningMachine()->bus();
  bus.setTracing(true);
  c.unplug(true);
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
  EXPECT_EQ(Completion(), acsAborted);
  DOUBLE acquired = 0;
  ASSERT_EQ(acq_->get_AcquiredScans(&acquired), S_OK);

  HRESULT error = S_OK;
  ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_TRANSFER);
  EXPECT_NE(TakeErrorText().find("stopped answering"), std::string::npos);

  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
  EXPECT_GE(returned, before);
  EXPECT_EQ(returned, static_cast<LONG>(acquired)) << "every scan counted is delivered";
  EXPECT_LT(returned, 1000000);
  const auto values = data.Access<float>();
  ASSERT_EQ(values.size(), static_cast<std::size_t>(returned));
  for (std::size_t k = 0; k < values.size(); ++k) ASSERT_NEAR(values[k], c.volts, 0.001f) << "scan " << k;

  // The halts at the run's end and at the abort stop waiting on a unit
  // known gone: a handful of status reads, not 2 s of polling each (millions
  // of port reads on the bus).
  ASSERT_EQ(acq_->Abort(), S_OK);
  bus.setTracing(false);
  const std::vector<sim::Access> trace = bus.trace();
  const auto reads = std::ranges::count(trace, sim::AccessKind::PortRead, &sim::Access::kind);
  EXPECT_LT(static_cast<std::size_t>(reads) + bus.traceDropped(), kMostPortReads);

  // The device is gone: a new run says so, as every family does. An NT
  // driver tells its open that the device is there and silent (off line);
  // a VxD's open cannot tell it from one that is missing.
  EXPECT_EQ(acq_->Arm(), VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), std::get<1>(GetParam()).family == kernel::OsFamily::Windows9x
                                 ? std::string("The device '") + c.device + "' was not found on the system."
                                 : std::string(VYX_TEXT_NOT_ONLINE));
}

INSTANTIATE_TEST_SUITE_P(Families, UnplugRoadTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kPersonalities)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace devices_test
