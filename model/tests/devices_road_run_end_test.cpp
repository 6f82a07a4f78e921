// How the runs end on the whole road. A manual stop brings every scan the
// hardware converted before it, the last unfinished block included, on
// every family under either personality; a PC card whose
// service came too late to save its FIFO ends aborted with the overrun,
// never complete with its last scans missing.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "quendo/conditions.h"
#include "sim/isa_board.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pc_card.h"
#include "sim/tremolux.h"
#include "testing/host_clock.h"
#include "tremolux_first_port.h"
#include "tremolux_on_network.h"

namespace devices_test {
namespace {

using acquisition_test::ItemOfKind;

class RunEndTest : public RoadAcquisitionTest {
 protected:
  void ReleaseDevices() override { device_.Release(); }

  double AcquiredScans() {
    DOUBLE scans = -1;
    EXPECT_EQ(acq_->get_AcquiredScans(&scans), S_OK);
    return scans;
  }

  CComPtr<IDevice> device_;
};

// ---- a manual stop ----

// How a family's two inputs enter the scan list.
enum class TwoInputs : std::uint8_t {
  Direct,          // direct inputs 0 and 1: -10..10 V and 0..10 V
  DirectFiveVolt,  // direct inputs 0 and 1: -5..5 V and 0..10 V
  CardBipolar,     // the card's inputs 0 and 1, both -10..10 V
  Kelthorn,        // the single-ended block's third and fourth inputs
  Tremolux,        // the unit's direct inputs 1 and 2, both -10..10 V
};

// How a family is reached under 9x.
enum class Under9x : std::uint8_t {
  AsOnNt,     // the device of the default store
  FirstPort,  // on the first printer port only (the one VxD serves)
  NoRoute,    // not at all: the 9x builds have no network transport
};

struct StopCase {
  const char* device;  // its name in the default store
  Under9x under9x;
  TwoInputs inputs;
  float first, second;    // the levels the inputs read
  void (*setLevels)();    // sets the simulated inputs to them
  std::uint64_t (*converted)();  // scans the simulated hardware converted in the run
  // The machine and store the case runs on instead of the default ones
  // (the error, or empty); null: the default machine.
  std::string (*useMachine)(const std::filesystem::path& folder) = nullptr;
};

void SetTremoluxLevels() {
  TremoluxUnit().setInputSignal(1, sim::InputSignal{.level = 8192});
  TremoluxUnit().setInputSignal(2, sim::InputSignal{.level = 24575});
}

// Raw levels: on -10..10 V and 0..10 V ranges 8192 and 16384 are +2.5 V and
// +7.5 V; on -5..5 V 16384 is +2.5 V.
const StopCase kStopCases[] = {
    {"Pelmora1", Under9x::AsOnNt, TwoInputs::DirectFiveVolt, 2.5f, 7.5f,
     [] {
       UnitOn(kPelmoraPort).setInputSignal(0, sim::InputSignal{.level = 16384});
       UnitOn(kPelmoraPort).setInputSignal(1, sim::InputSignal{.level = 16384});
     },
     [] { return UnitOn(kPelmoraPort).scansAcquired(); }},
    {"Kelthorn1", Under9x::AsOnNt, TwoInputs::Kelthorn, 2.5f, -2.5f,
     [] {
       UnitOn(kKelthornPort).setInputSignal(2, sim::InputSignal{.level = 16384});
       UnitOn(kKelthornPort).setInputSignal(3, sim::InputSignal{.level = 0xC000});
     },
     [] { return UnitOn(kKelthornPort).scansAcquired(); }},
    {"IsaBoard", Under9x::AsOnNt, TwoInputs::DirectFiveVolt, 2.5f, 7.5f,
     [] {
       DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(0, sim::InputSignal{.level = 16384});
       DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(1, sim::InputSignal{.level = 16384});
     },
     [] { return DeviceOfMachine<sim::OstraneIsaBoard>().scansAcquired(); }},
    {"Unit1", Under9x::AsOnNt, TwoInputs::Direct, 2.5f, 7.5f,
     [] {
       ParallelUnit().setInputSignal(0, sim::InputSignal{.level = 8192});
       ParallelUnit().setInputSignal(1, sim::InputSignal{.level = 16384});
     },
     [] { return ParallelUnit().scansAcquired(); }},
    {"NetworkUnit", Under9x::NoRoute, TwoInputs::Direct, 2.5f, 7.5f,
     [] {
       NetworkUnit().setInputSignal(0, sim::InputSignal{.level = 8192});
       NetworkUnit().setInputSignal(1, sim::InputSignal{.level = 16384});
     },
     [] { return NetworkUnit().scansAcquired(); }},
    {"PciBoard", Under9x::AsOnNt, TwoInputs::Direct, 2.5f, 7.5f,
     [] {
       Board().setInputSignal(0, sim::InputSignal{.level = 8192});
       Board().setInputSignal(1, sim::InputSignal{.level = 16384});
     },
     [] { return Board().scansAcquired(); }},
    {"VyxPCCard0", Under9x::AsOnNt, TwoInputs::CardBipolar, 2.5f, 7.5f,
     [] {
       DeviceOfMachine<sim::PcCard>().setInputVolts(0, 2.5);
       DeviceOfMachine<sim::PcCard>().setInputVolts(1, 7.5);
     },
     [] { return DeviceOfMachine<sim::PcCard>().scansAcquired(); }},
    {"Tremolux1", Under9x::FirstPort, TwoInputs::Tremolux, 2.5f, 7.5f, &SetTremoluxLevels,
     [] { return TremoluxUnit().samplesStored() / 2; }},
    {vorq::api::testing::kNetworkTremolux, Under9x::NoRoute, TwoInputs::Tremolux, 2.5f, 7.5f, &SetTremoluxLevels,
     [] { return TremoluxUnit().samplesStored() / 2; }, &vorq::api::testing::UseTremoluxOnTheNetwork},
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.device; }

// The rates a manual stop runs at: 1 kHz, two slow rates at which one FIFO
// block or the FIFO's rest at the stop is more than five seconds of scans,
// and the lowest rate the family offers (no rate given).
struct StopRate {
  const char* name;
  float rate;  // 0: the scan list's lowest
};
constexpr StopRate kStopRates[] = {{"1kHz", 1000.0f}, {"200Hz", 200.0f}, {"100Hz", 100.0f}, {"Lowest", 0.0f}};

using StopRun = std::tuple<StopCase, Personality, StopRate>;

// Every family under each personality that reaches it, at every rate.
std::vector<StopRun> StopRuns() {
  std::vector<StopRun> runs;
  for (const StopCase& c : kStopCases) {
    for (const Personality& personality : kPersonalities) {
      if (personality.family == kernel::OsFamily::Windows9x && c.under9x == Under9x::NoRoute) continue;
      for (const StopRate& rate : kStopRates) runs.emplace_back(c, personality, rate);
    }
  }
  return runs;
}

class ManualStopTest : public RunEndTest, public ::testing::WithParamInterface<StopRun> {
 protected:
  void SetUp() override {
    const kernel::OsFamily family = std::get<1>(GetParam()).family;
    kernel::SetOsFamily(family);
    RunEndTest::SetUp();
    if (HasFatalFailure()) return;
    if (family == kernel::OsFamily::Windows9x && Case().under9x == Under9x::FirstPort) {
      ASSERT_EQ(vorq::api::testing::UseTremoluxOnFirstPort(folder_), "");
    }
    if (Case().useMachine != nullptr) {
      ASSERT_EQ(Case().useMachine(folder_), "");
    }
  }
  void TearDown() override {
    RunEndTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  static const StopCase& Case() { return std::get<0>(GetParam()); }

  void AddTwoInputsOfTheCase() {
    switch (Case().inputs) {
      case TwoInputs::Direct: AddTwoInputs(device_); return;
      case TwoInputs::DirectFiveVolt:
        EXPECT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
        EXPECT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
        return;
      case TwoInputs::CardBipolar:
        EXPECT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
        EXPECT_EQ(AddDirect(device_, dbcVyxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
        return;
      case TwoInputs::Tremolux:
        EXPECT_EQ(AddDirect(device_, dbcTremoluxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
        EXPECT_EQ(AddDirect(device_, dbcTremoluxChannel2, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
        return;
      case TwoInputs::Kelthorn: break;
    }
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> block;
    EXPECT_EQ(inputs->Add(aitKthAnalogSE, dbcKelthornDirect, Missing(), &block), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(block->get_Channels(&channels), S_OK);
    for (LONG item : {3, 4}) {
      CComPtr<IInputChannel> channel;
      EXPECT_EQ(channels->get_Item(item, &channel), S_OK);
      EXPECT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
    }
  }
};

// Two inputs, fetched as they come, stopped once a block and more than a
// hundred scans past what was delivered are converted, or a hundred scans'
// time has passed (the unit or card then holds part of a block); at the
// lowest rate, stopped a moment after the arm. The run ends complete only at the stop, and the scans delivered are
// the scans converted, to the last.
TEST_P(ManualStopTest, EveryScanConvertedBeforeTheStopReachesTheStore) {
  const StopCase& c = Case();
  const StopRate& rate = std::get<2>(GetParam());
  c.setLevels();
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(c.device), Missing(), &device_), S_OK) << TakeErrorText();
  AddTwoInputsOfTheCase();
  UseManualStop();
  FLOAT scanRate = rate.rate;
  if (scanRate == 0) {
    ASSERT_EQ(config_->get_MinScanRate(&scanRate), S_OK) << TakeErrorText();
  }
  ASSERT_EQ(config_->put_ScanRate(scanRate), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  LONG fetched = 0;
  const auto fetch = [&] {
    if (Available() > 0) fetched += FetchAllAt(c.first, c.second);
    return !HasFailure();
  };
  if (rate.rate == 0) {
    const test_support::HostStopwatch running;
    ASSERT_TRUE(WaitFor([&] { return !fetch() || running.elapsed() >= std::chrono::milliseconds(300) || Ended(); }));
  } else {
    ASSERT_TRUE(WaitFor([&] { return !fetch() || fetched > 0 || Ended(); }, std::chrono::seconds(60)));
    // A board that counts only the scans drained from its FIFO shows no
    // scans past those delivered: there, a hundred scans' time passes.
    const test_support::HostStopwatch sinceFirst;
    const auto hundredScans = std::chrono::milliseconds(static_cast<int>(100'000 / scanRate) + 500);
    ASSERT_TRUE(WaitFor([&] {
      return !fetch() || c.converted() >= static_cast<std::uint64_t>(fetched) + 100 ||
             sinceFirst.elapsed() >= hundredScans || Ended();
    }));
  }
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Completion(), acsPending) << "the run ended before its stop";
  if (!Ended()) {
    ASSERT_EQ(acq_->Stop(), S_OK) << TakeErrorText();
  }
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsComplete);
  const std::uint64_t converted = c.converted();
  fetch();
  EXPECT_EQ(AcquiredScans(), static_cast<double>(converted)) << "delivered " << fetched;
  EXPECT_EQ(fetched, static_cast<LONG>(converted)) << "converted " << converted;
}

INSTANTIATE_TEST_SUITE_P(Families, ManualStopTest, ::testing::ValuesIn(StopRuns()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).device) + "_" + std::get<1>(info.param).name +
                                  "_" + std::get<2>(info.param).name;
                         });

// ---- an overrun the service met mid-step ----

class PcCardOverrunTest : public RunEndTest, public ::testing::WithParamInterface<Personality> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam().family);
    RunEndTest::SetUp();
  }
  void TearDown() override {
    RunEndTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

// Once the first blocks are served, the card's next block read is held a
// quarter of a second, over twice its FIFO's time at 10 kHz: the step that held it reads on into
// an overrun, and the interrupt its read answered has queued one more step
// behind it, which finds the transfer ended.
TEST_P(PcCardOverrunTest, AServiceHeldPastTheFifoEndsAbortedWithTheOverrun) {
  sim::PcCard& card = DeviceOfMachine<sim::PcCard>();
  card.setInputVolts(0, 2.5);
  card.setInputVolts(1, -4.0);
  ASSERT_EQ(devices_->AddByName(CComBSTR(u"VyxPCCard0"), Missing(), &device_), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK) << TakeErrorText();
  constexpr LONG kScans = 1'000'000;
  ASSERT_EQ(config_->put_ScanCount(kScans), S_OK);
  // The transfer thread looks in once in 3 s: nobody asks the card how its
  // run stands between the end of the held step and the step behind it.
  ASSERT_EQ(device_->put_IdleInterval(3000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  std::size_t served = 0;
  // The open's FIFO measurement and checks emptied the FIFO too: what they
  // left is no block of the run.
  card.takeServicePeaks();
  ASSERT_TRUE(WaitFor([&] { return (served += card.takeServicePeaks().size()) >= 2; }));
  sim::runningMachine()->bus().holdPortRead(card.config().base, 0, std::chrono::milliseconds(250));
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsAborted);
  HRESULT error = S_OK;
  ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_BUFFER_OVERRUN);
  const double acquired = AcquiredScans();
  EXPECT_GT(acquired, 0);
  EXPECT_LT(acquired, kScans);
  // What came before the overrun is right.
  EXPECT_EQ(FetchAllAt(2.5f, -4.0f), static_cast<LONG>(acquired));
}

INSTANTIATE_TEST_SUITE_P(Personalities, PcCardOverrunTest, ::testing::ValuesIn(kPersonalities),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
