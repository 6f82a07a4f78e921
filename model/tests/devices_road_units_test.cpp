// The whole road beyond the PCI board: the Pelmora/2000 unit on the parallel
// port, a scan list over the board and the unit together, and a level start
// on a simulated ramp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/apartment.h"
#include "com/dispatch_sink.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/events.h"
#include "quendo/ranges_units.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"

namespace devices_test {
namespace {

class UnitsRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  }

  CComPtr<IDevice> AddBoard() {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(dtOstrane2000, Missing(), &device), S_OK) << TakeErrorText();
    return device;
  }
  CComPtr<IDevice> AddUnit(const char* name) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->AddByName(CComBSTR::FromUtf8(name), Missing(), &device), S_OK) << TakeErrorText();
    return device;
  }
  void RunToTheEnd(LONG scans) {
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == scans; }));
    EXPECT_EQ(Completion(), acsComplete);
  }
  // Two direct inputs of the unit at +2.5 V (-10..10 V) and +7.5 V (0..10 V),
  // 1,000 scans at 10 kHz.
  void ExpectTwoInputsAtTheirVolts(const char* alias, sim::Pelmora2000& simulated) {
    simulated.setInputSignal(0, sim::InputSignal{.level = 8192});   // +2.5 V on -10..10 V
    simulated.setInputSignal(1, sim::InputSignal{.level = 16384});  // +7.5 V on 0..10 V
    CComPtr<IDevice> unit = AddUnit(alias);
    ASSERT_TRUE(unit);
    AddTwoInputs(unit);
    RunToTheEnd(1000);
    ExpectLevels(1000, 1000);
  }

  std::vector<float> Fetch(LONG desired, std::size_t width) {
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(desired), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, desired);
    auto values = data.Access<float>();
    EXPECT_EQ(values.size(), width * static_cast<std::size_t>(desired));
    return {values.begin(), values.end()};
  }
};

// ---- the Pelmora/2000 unit on the parallel port ----

TEST_F(UnitsRoadTest, AThousandScansFromTheParallelUnitComeBackAsTheirVolts) {
  ExpectTwoInputsAtTheirVolts("Unit1", ParallelUnit());
}

TEST_F(UnitsRoadTest, AThousandScansFromTheNetworkUnitComeBackAsTheirVolts) {
  ExpectTwoInputsAtTheirVolts("NetworkUnit", NetworkUnit());
}

// Main channels 8..15 have multiplexer codes of their own: channel 12 is not
// channel 4 again.
TEST_F(UnitsRoadTest, AnUpperMainChannelOfTheUnitReadsItsOwnInput) {
  ParallelUnit().setInputSignal(4, sim::InputSignal{.level = 0xE000});  // -2.5 V
  ParallelUnit().setInputSignal(12, sim::InputSignal{.level = 16384});  // +5 V
  CComPtr<IDevice> unit = AddUnit("Unit1");
  ASSERT_TRUE(unit);
  ASSERT_EQ(AddDirect(unit, dbcVyxChannel12, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  RunToTheEnd(1000);
  const std::vector<float> values = Fetch(1000, 1);
  ASSERT_EQ(values.size(), 1000u);
  for (std::size_t k = 0; k < values.size(); ++k) ASSERT_NEAR(values[k], 5.0f, kBipolarCount) << "scan " << k;
}

// ---- two devices in one scan list ----

// The device's transfer thread is still running.
bool ThreadActive(IDevice* device) {
  VARIANT_BOOL active = 0;
  EXPECT_EQ(CComPtr<IDevice>(device).As<_IIntDevice>()->get_ThreadActive(&active), S_OK);
  return active != 0;
}

// Counts DeviceAcqFinished as the data store hears it from the scan list;
// the scan list may fire from the transfer thread.
struct FinishCounter {
  std::atomic<int> finished{0};
  CComPtr<com::DispatchSink> sink;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;

  explicit FinishCounter(IUnknown* scanList) {
    std::vector<com::DispatchSink::Method> methods;
    for (const quendo::EventDescription& event : quendo::kScanListDataEventTable) {
      methods.push_back({event.id, std::string(event.name), event.argCount, [this, id = event.id](const com::DispArgs&) {
                           if (id == quendo::scan_list_data_events::kDeviceAcqFinished) ++finished;
                           return S_OK;
                         }});
    }
    sink = com::Make<com::DispatchSink>(DIID__IScanListDataEvents, std::move(methods));
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(scanList->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(DIID__IScanListDataEvents, &point), S_OK);
    EXPECT_EQ(point->Advise(sink.As<IUnknown>(), &cookie), S_OK);
  }
  ~FinishCounter() { point->Unadvise(cookie); }
};

TEST_F(UnitsRoadTest, AScanListOverTheBoardAndTheUnitComesBackInListOrder) {
  // A1 board channel 0 at 1.25 V, B1 unit channel 0 at 2.5 V, A2 board channel 1 at 3.75 V.
  Board().setInputSignal(0, sim::InputSignal{.level = 4096});
  Board().setInputSignal(1, sim::InputSignal{.level = 12288});
  ParallelUnit().setInputSignal(0, sim::InputSignal{.level = 8192});
  CComPtr<IDevice> board = AddBoard();
  CComPtr<IDevice> unit = AddUnit("Unit1");
  ASSERT_TRUE(board && unit);
  CComPtr<IInputChannel> a1 = AddDirect(board, dbcVyxChannel0, rtBipolar10);
  CComPtr<IInputChannel> b1 = AddDirect(unit, dbcVyxChannel0, rtBipolar10);
  CComPtr<IInputChannel> a2 = AddDirect(board, dbcVyxChannel1, rtBipolar10);
  for (IInputChannel* channel : {a1.Get(), b1.Get(), a2.Get()}) {
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }
  FinishCounter heard(acquisition_test::ScanListOf(acq_));
  RunToTheEnd(1000);
  ASSERT_TRUE(WaitFor([&] { return heard.finished.load() >= 1; }));
  const std::vector<float> values = Fetch(2, 3);
  ASSERT_EQ(values.size(), 6u);
  const float expected[] = {1.25f, 2.5f, 3.75f, 1.25f, 2.5f, 3.75f};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(values[k], expected[k], kBipolarCount) << "value " << k;
  // No second finish trails the first: once both devices' transfer threads
  // have ended, the one finish is all there is.
  ASSERT_TRUE(WaitFor([&] { return !ThreadActive(board) && !ThreadActive(unit); }));
  EXPECT_EQ(heard.finished.load(), 1);
}

// ---- a level start on a ramp ----

TEST_F(UnitsRoadTest, ALevelStartBeginsWhereTheRampCrossesTheLevel) {
  // 16 codes a scan from 0 V: 2.5 V (code 8192) is crossed at scan 512.
  constexpr std::int32_t kStep = 16;
  Board().setInputSignal(0, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = kStep});
  Board().setInputSignal(1, sim::InputSignal{.level = 16384});
  CComPtr<IDevice> board = AddBoard();
  ASSERT_TRUE(board);
  CComPtr<IInputChannel> first = AddTwoInputs(board);
  CComPtr<IStarts> starts;
  ASSERT_EQ(first->get_Starts(&starts), S_OK);
  CComPtr<IStart> level;
  ASSERT_EQ(starts->get_ItemByType(sttLevelAbove, &level), S_OK) << TakeErrorText();
  ASSERT_EQ(level.As<IStartLevelAbove>()->put_Level(2.5f), S_OK) << TakeErrorText();
  ASSERT_EQ(level->UseAsAcqStart(), S_OK) << TakeErrorText();
  RunToTheEnd(1000);
  const std::vector<float> values = Fetch(1000, 2);
  ASSERT_EQ(values.size(), 2000u);
  const float step = kStep * 10.0f / 32768;
  EXPECT_GE(values[0], 2.5f - kBipolarCount);
  EXPECT_LT(values[0], 2.5f + 2 * step);
  for (std::size_t k = 1; k < 1000; ++k) {
    ASSERT_NEAR(values[2 * k] - values[2 * (k - 1)], step, kBipolarCount) << "scan " << k;
    ASSERT_NEAR(values[2 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
  }
}

}  // namespace
}  // namespace devices_test
