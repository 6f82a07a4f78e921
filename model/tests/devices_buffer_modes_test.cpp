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
#include "devices_road_fixture.h"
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

class BufferModeTest : public BoardRoadTest {
 protected:
  void SetUp() override {
    BoardRoadTest::SetUp();
    if (HasFatalFailure()) return;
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
  // All the scans at once.
  void ExpectLevels(LONG expected) { BoardRoadTest::ExpectLevels(0, expected); }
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
