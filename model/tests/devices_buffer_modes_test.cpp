// The buffer modes that keep the scans away from the data store while the
// run goes (driver and device mode), over the whole road on the default
// simulated machine and in the model's own simulated mode: the scans come
// in once, after the run has ended, converted, and are announced then.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/dispatch_sink.h"
#include "com/safe_array.h"
#include "com/testing/leak_check.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/events.h"
#include "quendo/ranges_units.h"
#include "sim/ostrane2000.h"

namespace devices_test {
namespace {

// Two thousand scans at 2 kHz: a run of about a second, long enough to look
// at the data store while the board still acquires.
constexpr LONG kScans = 2000;
constexpr FLOAT kRate = 2000.0f;
constexpr LONG kBlock = 300;  // scans per AcquiredData event

// Every AcquiredData event heard: the values it carried and how many scans
// the board had acquired when it came.
class BlockListener {
 public:
  explicit BlockListener(IDataStore* store) {
    std::vector<com::DispatchSink::Method> methods;
    for (const quendo::EventDescription& event : quendo::kDataStoreEventTable) {
      methods.push_back({event.id, std::string(event.name), event.argCount, [this, id = event.id](const com::DispArgs& a) {
                           if (id == quendo::data_store_events::kAcquiredData && a.size() == 1 && (a[0].vt & VT_ARRAY))
                             blocks.push_back({a[0].parray->rgsabound[0].cElements, Board().scansAcquired()});
                           return S_OK;
                         }});
    }
    sink_ = com::Make<com::DispatchSink>(DIID__IDataStoreEvents, std::move(methods));
    CComPtr<IConnectionPointContainer> container = CComPtr<IDataStore>(store).As<IConnectionPointContainer>();
    EXPECT_EQ(container->FindConnectionPoint(DIID__IDataStoreEvents, &point_), S_OK);
    EXPECT_EQ(point_->Advise(sink_.As<IUnknown>(), &cookie_), S_OK);
  }
  ~BlockListener() { point_->Unadvise(cookie_); }

  struct Block {
    ULONG values;
    std::uint64_t boardScans;
  };
  std::vector<Block> blocks;

 private:
  CComPtr<com::DispatchSink> sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// Values per event for `scans` scans of two channels in blocks of kBlock:
// full blocks, then the rest as one last block.
std::vector<ULONG> BlockValues(LONG scans) {
  std::vector<ULONG> values(static_cast<std::size_t>(scans / kBlock), 2 * kBlock);
  if (scans % kBlock != 0) values.push_back(static_cast<ULONG>(2 * (scans % kBlock)));
  return values;
}

class BufferModeTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // +2.5 V on the -10..10 V input, +7.5 V on the 0..10 V one, as raw codes.
    Board().setInputSignal(0, sim::InputSignal{.level = 8192});
    Board().setInputSignal(1, sim::InputSignal{.level = 16384});
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->Add(dtOstrane2000, Missing(), &device_), S_OK);
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    for (const auto& [base, range] : {std::pair{dbcVyxChannel0, rtBipolar10}, std::pair{dbcVyxChannel1, rtUnipolar10}}) {
      CComPtr<IAnalogInput> input;
      ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK);
      CComPtr<IInputChannels> channels;
      ASSERT_EQ(input->get_Channels(&channels), S_OK);
      CComPtr<IInputChannel> channel;
      ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
      CComPtr<IRanges> ranges;
      ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
      CComPtr<IRange> selected;
      ASSERT_EQ(ranges->get_ItemByType(range, &selected), S_OK);
      ASSERT_EQ(channel->put_SelectedRange(selected), S_OK);
      ASSERT_EQ(input->AddToScanList(), S_OK);
    }
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
    ASSERT_EQ(config_->put_ScanRate(kRate), S_OK);
    ASSERT_EQ(config_->put_ScanCount(kScans), S_OK);
    ASSERT_EQ(store_->put_DataEventBlockSize(kBlock), S_OK);
    ASSERT_EQ(store_->put_SendDataWithEvent(VARIANT_TRUE), S_OK);
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> immediate;
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
    ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  }
  void TearDown() override {
    if (acq_) acq_->Abort();
    device_.Release();
    config_.Release();
    store_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    ApiTest::TearDown();
  }

  AcqCompletionStatus Completion() {
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(acq_->get_CompletionStatus(&status), S_OK);
    return status;
  }
  bool Ended() { return Completion() != acsPending; }
  LONG Available() {
    CComPtr<_IIntScanList> list = acquisition_test::ScanListOf(acq_).As<_IIntScanList>();
    LONG scans = -1;
    EXPECT_EQ(list->get_AvailableScans(&scans), S_OK);
    return scans;
  }
  // All the scans at once, each [2.5 V, 7.5 V] within one count.
  void ExpectLevels(LONG expected) {
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, expected);
    auto values = data.Access<float>();
    ASSERT_EQ(values.size(), static_cast<std::size_t>(2 * expected));
    for (LONG k = 0; k < expected; ++k) {
      ASSERT_NEAR(values[2 * k], 2.5f, kBipolarCount) << "scan " << k;
      ASSERT_NEAR(values[2 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
    }
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IConfig> config_;
  CComPtr<IDataStore> store_;
};

TEST_F(BufferModeTest, DriverModeHoldsTheScansUntilTheRunEndsThenDeliversThemAll) {
  ASSERT_EQ(store_->put_BufferMode(dbmDriver), S_OK);
  BlockListener listener(store_);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();

  // Looked at before the board's count: a count still short of the run means
  // the run was going when the data store was asked.
  LONG looks = 0;
  ASSERT_TRUE(WaitFor([&] {
    const LONG available = Available();
    const std::size_t heard = listener.blocks.size();
    const std::uint64_t acquired = Board().scansAcquired();
    if (acquired >= static_cast<std::uint64_t>(kScans)) return true;
    if (acquired > 0) {
      ++looks;
      EXPECT_EQ(available, 0) << "after " << acquired << " scans";
      EXPECT_EQ(heard, 0u) << "after " << acquired << " scans";
    }
    return false;
  }));
  EXPECT_GT(looks, 0);

  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == kScans; }));
  EXPECT_EQ(Completion(), acsComplete);
  std::vector<ULONG> sizes;
  for (const BlockListener::Block& block : listener.blocks) {
    sizes.push_back(block.values);
    EXPECT_GE(block.boardScans, static_cast<std::uint64_t>(kScans));
  }
  EXPECT_EQ(sizes, BlockValues(kScans));
  ExpectLevels(kScans);
}

TEST_F(BufferModeTest, DeviceModeIsRefusedByTheBoardWhichStaysFreeForAnotherMode) {
  ASSERT_EQ(store_->put_BufferMode(dbmDevice), S_OK);
  EXPECT_EQ(acq_->Arm(), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(),
            "One or more devices in this acquisition do not support DeviceBufferMode.  Use another BufferMode.");
  EXPECT_EQ(Available(), 0);

  ASSERT_EQ(store_->put_BufferMode(dbmDriver), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == kScans; }));
  EXPECT_EQ(Completion(), acsComplete);
  ExpectLevels(kScans);
}

// Without the board: the model makes the scans up, and a held mode gets the
// whole stop count at once when the run ends.
class SimulatedBufferModeTest : public BufferModeTest, public ::testing::WithParamInterface<DataBufferMode> {};

TEST_P(SimulatedBufferModeTest, TheStopCountComesInOnceAndIsAnnouncedInBlocks) {
  constexpr LONG kSimulated = 700;
  ASSERT_EQ(config_->put_SimulatedMode(VARIANT_TRUE), S_OK);
  ASSERT_EQ(config_->put_ScanCount(kSimulated), S_OK);
  ASSERT_EQ(store_->put_BufferMode(GetParam()), S_OK);
  BlockListener listener(store_);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == kSimulated; }));
  EXPECT_EQ(Completion(), acsComplete);
  std::vector<ULONG> sizes;
  for (const BlockListener::Block& block : listener.blocks) sizes.push_back(block.values);
  EXPECT_EQ(sizes, BlockValues(kSimulated));

  // The made-up signal: +-3 counts, flipping every ten scans; the 0..10 V
  // input reads it around its middle.
  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
  ASSERT_EQ(returned, kSimulated);
  auto values = data.Access<float>();
  for (LONG k = 0; k < kSimulated; ++k) {
    const float sign = (k / 10) % 2 == 1 ? 1.0f : -1.0f;
    ASSERT_NEAR(values[2 * k], sign * 3 * kBipolarCount, kBipolarCount / 100) << "scan " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(HeldModes, SimulatedBufferModeTest, ::testing::Values(dbmDevice, dbmDriver));

}  // namespace
}  // namespace devices_test
