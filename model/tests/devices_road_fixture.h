// The acquisition the whole-road tests start from, in a pumping
// single-threaded apartment on the default machine; and the one most of
// them use: the Ostrane/2000 board with two direct inputs, +2.5 V on a
// -10..10 V input and +7.5 V on a 0..10 V one, both in the scan list.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/safe_array.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "kernel/os_family.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/ranges_units.h"

namespace devices_test {

// The operating systems a driver family runs under: each run test that
// covers both takes them as its parameter.
struct Personality {
  const char* name;
  kernel::OsFamily family;
};

inline constexpr Personality kPersonalities[] = {
    {"NT", kernel::OsFamily::WindowsNT},
    {"Windows9x", kernel::OsFamily::Windows9x},
};

class RoadAcquisitionTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  }
  void TearDown() override {
    if (acq_) acq_->Abort();
    ReleaseDevices();
    devices_.Release();
    config_.Release();
    store_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    ApiTest::TearDown();
  }
  // Lets go of the devices a test keeps before the acquisition goes.
  virtual void ReleaseDevices() {}

  // A direct input on `base` with its one channel on `range`.
  CComPtr<IInputChannel> AddDirect(IDevice* device, DeviceBaseChannel base, RangeType range) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    CComPtr<IRanges> ranges;
    EXPECT_EQ(channel->get_Ranges(&ranges), S_OK);
    CComPtr<IRange> selected;
    EXPECT_EQ(ranges->get_ItemByType(range, &selected), S_OK);
    EXPECT_EQ(channel->put_SelectedRange(selected), S_OK);
    return channel;
  }
  // Channel 0 on -10..10 V, channel 1 on 0..10 V, in the scan list in that order.
  CComPtr<IInputChannel> AddTwoInputs(IDevice* device) {
    CComPtr<IInputChannel> first = AddDirect(device, dbcVyxChannel0, rtBipolar10);
    EXPECT_EQ(first->AddToScanList(), S_OK) << TakeErrorText();
    EXPECT_EQ(AddDirect(device, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
    return first;
  }

  // The run ends at the client's Stop.
  void UseManualStop() {
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    ASSERT_EQ(acquisition_test::ItemOfKind(stops.Get(), sptManual)->UseAsAcqStop(), S_OK);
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
  // Runs 100 scans of what the scan list holds (`columns` values a scan)
  // and answers them.
  std::vector<float> RunAndFetch(LONG columns) {
    EXPECT_EQ(config_->put_ScanCount(100), S_OK);
    EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    EXPECT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
    EXPECT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, 100);
    auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(columns * returned));
    return {values.begin(), values.end()};
  }
  // All the scans the store holds, each checked against the two inputs'
  // levels (scans numbered from `firstScan` in the messages); how many.
  LONG FetchAllAt(float first, float second, LONG firstScan = 0) {
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    const auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(2 * returned));
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
      const LONG scan = firstScan + static_cast<LONG>(k / 2);
      EXPECT_NEAR(values[k], first, 0.001f) << "scan " << scan;
      EXPECT_NEAR(values[k + 1], second, 0.001f) << "scan " << scan;
      if (HasFailure()) break;
    }
    return returned;
  }
  // `desired` scans (0: all there are) of the two inputs come back as
  // `expected` scans, each [2.5 V, 7.5 V] within one count.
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
  CComPtr<IDevices> devices_;
  CComPtr<IConfig> config_;
  CComPtr<IDataStore> store_;
};

class BoardRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    Board().setInputSignal(0, sim::InputSignal{.level = 8192});   // +2.5 V on -10..10 V
    Board().setInputSignal(1, sim::InputSignal{.level = 16384});  // +7.5 V on 0..10 V
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK);
    AddTwoInputs(device_);
  }
  void ReleaseDevices() override { device_.Release(); }

  CComPtr<IDevice> device_;
};

}  // namespace devices_test
