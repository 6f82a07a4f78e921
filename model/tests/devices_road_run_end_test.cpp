// How the FIFO families' runs end on the whole road. A manual stop of an
// older parallel unit or of the ISA board brings every scan the hardware
// converted before it, the last unfinished block included; a PC card whose
// service came too late to save its FIFO ends aborted with the overrun,
// never complete with its last scans missing.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "quendo/conditions.h"
#include "sim/isa_board.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pc_card.h"

namespace devices_test {
namespace {

constexpr std::size_t kPelmoraPort = 2;   // LPT3 of the default machine
constexpr std::size_t kKelthornPort = 3;  // LPT4

using acquisition_test::ItemOfKind;

template <class Model>
Model& DeviceOfMachine() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* device = dynamic_cast<Model*>(model.get())) return *device;
  }
  throw std::runtime_error("the default machine lacks a device");
}

sim::ParallelAcqUnit& UnitOn(std::size_t port) {
  return dynamic_cast<sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(port));
}

class RunEndTest : public RoadAcquisitionTest {
 protected:
  void ReleaseDevices() override { device_.Release(); }

  void UseManualStop() {
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    ASSERT_EQ(ItemOfKind(stops.Get(), sptManual)->UseAsAcqStop(), S_OK);
  }
  double AcquiredScans() {
    DOUBLE scans = -1;
    EXPECT_EQ(acq_->get_AcquiredScans(&scans), S_OK);
    return scans;
  }
  // All the scans the store holds, checked against the two inputs' levels.
  LONG FetchAllAt(float first, float second) {
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    const auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(2 * returned));
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
      EXPECT_NEAR(values[k], first, 0.001f) << "scan " << k / 2;
      EXPECT_NEAR(values[k + 1], second, 0.001f) << "scan " << k / 2;
      if (HasFailure()) break;
    }
    return returned;
  }

  CComPtr<IDevice> device_;
};

// ---- a manual stop ----

struct StopCase {
  const char* device;  // its name in the default store
  bool kelthorn;       // its inputs are the single-ended block's, at +2.5 V and -2.5 V
  std::uint64_t (*converted)();  // scans the simulated hardware converted in the run
};

const StopCase kStopCases[] = {
    {"Pelmora1", false, [] { return UnitOn(kPelmoraPort).scansAcquired(); }},
    {"Kelthorn1", true, [] { return UnitOn(kKelthornPort).scansAcquired(); }},
    {"IsaBoard", false, [] { return DeviceOfMachine<sim::OstraneIsaBoard>().scansAcquired(); }},
};

class ManualStopTest : public RunEndTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  // Two inputs of the device in the scan list: +2.5 V and +7.5 V (the
  // Kelthorn: +2.5 V and -2.5 V); answers their levels.
  std::pair<float, float> AddTwoInputsAtLevels() {
    const sim::InputSignal quarter{.level = 16384};
    if (!GetParam().kelthorn) {
      if (std::string(GetParam().device) == "IsaBoard") {
        DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(0, quarter);
        DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(1, quarter);
      } else {
        UnitOn(kPelmoraPort).setInputSignal(0, quarter);
        UnitOn(kPelmoraPort).setInputSignal(1, quarter);
      }
      EXPECT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
      EXPECT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
      return {2.5f, 7.5f};
    }
    UnitOn(kKelthornPort).setInputSignal(2, quarter);
    UnitOn(kKelthornPort).setInputSignal(3, sim::InputSignal{.level = 0xC000});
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
    return {2.5f, -2.5f};
  }
};

// A block's worth and more at 2 kHz, stopped while the FIFO holds part of the
// next one: the scans delivered are the scans converted, to the last.
TEST_P(ManualStopTest, EveryScanConvertedBeforeTheStopReachesTheStore) {
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(GetParam().device), Missing(), &device_), S_OK)
      << TakeErrorText();
  const auto [first, second] = AddTwoInputsAtLevels();
  UseManualStop();
  ASSERT_EQ(config_->put_ScanRate(2000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  // The first block is in, and the FIFO is filling the next.
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; }));
  const LONG firstBlock = Available();
  ASSERT_TRUE(WaitFor([&] {
    return GetParam().converted() >= static_cast<std::uint64_t>(firstBlock) + 100 || Ended();
  }));
  ASSERT_EQ(Completion(), acsPending);
  ASSERT_EQ(acq_->Stop(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsComplete);
  const std::uint64_t converted = GetParam().converted();
  EXPECT_EQ(AcquiredScans(), static_cast<double>(converted));
  EXPECT_EQ(FetchAllAt(first, second), static_cast<LONG>(converted));
}

INSTANTIATE_TEST_SUITE_P(OlderFamilies, ManualStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.device); });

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
