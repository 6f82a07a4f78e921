// The whole road on the default simulated machine: an acquisition with two
// direct inputs of the Ostrane/2000 board, armed through the model, run by
// libvorq and the board's driver, read back converted from the data store.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/apartment.h"
#include "com/safe_array.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/ranges_units.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"

namespace devices_test {
namespace {

template <class Collection, class Kind>
auto ItemOfKind(Collection* collection, Kind kind) {
  using Item = typename std::remove_pointer_t<Collection>::ItemType;
  CComPtr<Item> item;
  EXPECT_EQ(collection->get_ItemByType(kind, &item), S_OK);
  return item;
}

class RoadTest : public vorq::api::testing::ApiTest {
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
    ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  }
  void TearDown() override {
    if (acq_) acq_->Abort();
    Board().setFault(sim::Ostrane2000Fault::FifoOverrun, false);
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

  void UseStart(StartType type) {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    ASSERT_EQ(ItemOfKind(starts.Get(), type)->UseAsAcqStart(), S_OK);
  }
  void UseStop(StopType type) {
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    ASSERT_EQ(ItemOfKind(stops.Get(), type)->UseAsAcqStop(), S_OK);
  }
  AcqCompletionStatus Completion() {
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(acq_->get_CompletionStatus(&status), S_OK);
    return status;
  }
  LONG Available() {
    CComPtr<_IIntScanList> list = acquisition_test::ScanListOf(acq_).As<_IIntScanList>();
    LONG scans = -1;
    EXPECT_EQ(list->get_AvailableScans(&scans), S_OK);
    return scans;
  }
  bool Ended() { return Completion() != acsPending; }
  // Every returned scan is [2.5 V, 7.5 V] within one count.
  void ExpectLevels(LONG desired, LONG expected) {
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(desired), &returned), S_OK) << TakeErrorText();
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

TEST_F(RoadTest, AThousandScansAtTenKilohertzComeBackAsTheirVolts) {
  UseStart(sttImmediate);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; }));
  EXPECT_EQ(Completion(), acsComplete);
  ExpectLevels(1000, 1000);
}

TEST_F(RoadTest, AManualStartAcquiresNothingUntilStart) {
  UseStart(sttManual);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  // A few idle passes of the transfer thread, bounded, with nothing to show.
  EXPECT_FALSE(WaitFor([&] { return Available() > 0; }, std::chrono::seconds(1)));
  ASSERT_EQ(acq_->Start(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; }));
  EXPECT_EQ(Completion(), acsComplete);
  ExpectLevels(1000, 1000);
}

TEST_F(RoadTest, AManualStopEndsCompleteOnStop) {
  UseStop(sptManual);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() >= 100; }));
  EXPECT_EQ(Completion(), acsPending);
  ASSERT_EQ(acq_->Stop(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsComplete);
  ExpectLevels(100, 100);
}

TEST_F(RoadTest, DisarmMidRunEndsUserAbortedAndTheScansStayReadable) {
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() >= 100; }));
  ASSERT_EQ(acq_->Disarm(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsUserAborted);
  ExpectLevels(100, 100);
}

TEST_F(RoadTest, AbortDiscardsTheScans) {
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() >= 100; }));
  ASSERT_EQ(acq_->Abort(), S_OK);
  EXPECT_EQ(Completion(), acsUserAborted);
  EXPECT_EQ(Available(), 0);
  // The board is free again at once.
  ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; }));
  EXPECT_EQ(Completion(), acsComplete);
}

TEST_F(RoadTest, AnOverrunEndsAbortedWithTheOverrunAsTheDevicesError) {
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() >= 10; }));
  Board().setFault(sim::Ostrane2000Fault::FifoOverrun, true);
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsAborted);
  HRESULT error = S_OK;
  ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_BUFFER_OVERRUN);
}

TEST_F(RoadTest, ASavedAndLoadedAcquisitionRunsAndReturnsTheSameScans) {
  UseStart(sttImmediate);
  const CComBSTR file = CComBSTR::FromUtf8((folder_ / "road.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, file), S_OK) << TakeErrorText();
  device_.Release();
  config_.Release();
  store_.Release();
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  acq_.Release();

  ASSERT_EQ(system_->LoadAcq(file, &acq_), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->get_Config(&config_), S_OK);
  ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  CComPtr<IScanList> list;
  ASSERT_EQ(config_->get_ScanList(&list), S_OK);
  LONG entries = 0;
  ASSERT_EQ(list->get_Count(&entries), S_OK);
  ASSERT_EQ(entries, 2);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; }));
  EXPECT_EQ(Completion(), acsComplete);
  ExpectLevels(1000, 1000);  // the 0..10 V range came back with its channel
}

TEST_F(RoadTest, AChannelsStopStaysSelectedThroughSavingAndLoading) {
  const auto levelStopOfSecondEntry = [&] {
    CComPtr<IScanList> list;
    EXPECT_EQ(config_->get_ScanList(&list), S_OK);
    CComPtr<IScannable> channel;
    EXPECT_EQ(list->get_Item(2, &channel), S_OK);
    CComPtr<IStops> stops;
    EXPECT_EQ(channel->get_Stops(&stops), S_OK);
    return ItemOfKind(stops.Get(), sptLevelAbove);
  };
  ASSERT_EQ(levelStopOfSecondEntry()->UseAsAcqStop(), S_OK);
  const CComBSTR file = CComBSTR::FromUtf8((folder_ / "level.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, file), S_OK) << TakeErrorText();

  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(file, &loaded), S_OK) << TakeErrorText();
  config_.Release();
  ASSERT_EQ(loaded->get_Config(&config_), S_OK);
  CComPtr<IStop> selected;
  ASSERT_EQ(config_->get_SelectedStop(&selected), S_OK);
  EXPECT_EQ(selected.As<IUnknown>().Get(), levelStopOfSecondEntry().As<IUnknown>().Get());
}

}  // namespace
}  // namespace devices_test
