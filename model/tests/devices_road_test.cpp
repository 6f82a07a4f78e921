// The whole road on the default simulated machine: an acquisition with two
// direct inputs of the Ostrane/2000 board, armed through the model, run by
// libvorq and the board's driver, read back converted from the data store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/apartment.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/data_store.h"
#include "quendo/ranges_units.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "testing/host_clock.h"

namespace devices_test {
namespace {

using acquisition_test::ItemOfKind;

class RoadTest : public BoardRoadTest {
 protected:
  void SetUp() override {
    BoardRoadTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  }
  void TearDown() override {
    Board().setFault(sim::Ostrane2000Fault::FifoOverrun, false);
    BoardRoadTest::TearDown();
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
  // Five idle passes of the transfer thread (100 ms each, in host time) with
  // nothing to show.
  const test_support::HostStopwatch idle;
  ASSERT_TRUE(WaitFor([&] { return Available() > 0 || idle.elapsed() >= std::chrono::milliseconds(500); }));
  EXPECT_EQ(Available(), 0);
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

// The data file's writer asks the rate on the transfer thread as a run
// ends, while the client may already be arming the next run: both have the
// scan list rebuild its devices' vectors, which two rebuilds at once left
// with duplicate channels (the next run aborted in its conversion). Asked
// without a pause from a second thread across eight runs, every run still
// brings its two channels at their levels.
TEST_F(RoadTest, ARateAskedOnAnotherThreadWhileTheClientArmsLeavesEachRunItsChannels) {
  UseStart(sttImmediate);
  std::atomic<bool> done{false};
  std::atomic<long> asked{0};
  std::thread asker([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (FLOAT rate = 0; !done; ++asked) config_->get_ScanRate(&rate);
    CoUninitialize();
  });
  struct Join {
    std::atomic<bool>& done;
    std::thread& thread;
    ~Join() {
      done = true;
      thread.join();
    }
  } join{done, asker};
  for (int run = 0; run < 8 && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    HRESULT armed = VYX_E_ARMED;
    // The last run's device lets go of the board just after the run ends.
    ASSERT_TRUE(WaitFor([&] { return (armed = acq_->Arm()) != VYX_E_ARMED; }));
    ASSERT_EQ(armed, S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; })) << Completion();
    EXPECT_EQ(Completion(), acsComplete);
    ExpectLevels(1000, 1000);
  }
  EXPECT_GT(asked.load(), 0);
}

// The descriptor is written as the run finishes, while the devices are
// still held: it carries the rate they were armed at.
TEST_F(RoadTest, TheDescriptorCarriesTheRateTheRunWasArmedAt) {
  UseStart(sttImmediate);
  ASSERT_EQ(config_->put_ScanRate(2500.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(250), S_OK);
  const std::filesystem::path data = folder_ / "run.bin";
  const std::filesystem::path descriptor = folder_ / "run.dsc";
  ASSERT_EQ(store_->put_DataFileName(CComBSTR::FromUtf8(data.string())), S_OK) << TakeErrorText();
  ASSERT_EQ(store_->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  constexpr std::uintmax_t kDescriptorBytes = sizeof(quendo::DataFileHeader) + 2 * sizeof(quendo::ChannelHeader);
  const auto written = [&] {
    std::error_code error;
    return std::filesystem::file_size(descriptor, error) == kDescriptorBytes;
  };
  ASSERT_TRUE(WaitFor([&] { return Ended() && written(); }));
  std::ifstream in(descriptor, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), kDescriptorBytes);
  quendo::DataFileHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(header.scanRate, 2500.0);
  EXPECT_EQ(header.channelCount, 2);
  EXPECT_EQ(header.totalScanCount, 250);
  EXPECT_EQ(std::filesystem::file_size(data), 250u * 2 * sizeof(float));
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

// A removal the armed scan list refuses changes nothing: the item stays in
// its collection and its channel in the scan list, for every collection that
// holds scanned items; once the run is over the same removal goes through.
TEST_F(RoadTest, ARemovalRefusedDuringARunChangesNothing) {
  CComPtr<IAnalogInputs> inputs;
  CComPtr<ICounters> counters;
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  ASSERT_EQ(device_->get_Counters(&counters), S_OK);
  ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
  ASSERT_EQ(counter->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IDigitalIO> card;
  ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0), &card), S_OK) << TakeErrorText();
  CComPtr<IPorts> ports;
  ASSERT_EQ(card->get_Ports(&ports), S_OK);
  CComPtr<IPort> port;
  ASSERT_EQ(ports->get_Item(1, &port), S_OK);
  ASSERT_EQ(port->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IScanList> list;
  ASSERT_EQ(config_->get_ScanList(&list), S_OK);
  const auto countOf = [](IVyxColl* collection) {
    LONG count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
  };
  ASSERT_EQ(countOf(list.As<IVyxColl>()), 4);
  UseStart(sttManual);

  const struct {
    const char* name;
    CComPtr<IVyxCollFull> collection;
  } cases[] = {{"analog inputs", inputs.As<IVyxCollFull>()},
               {"counters", counters.As<IVyxCollFull>()},
               {"digital I/O cards", cards.As<IVyxCollFull>()}};
  LONG entries = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG items = countOf(c.collection.Get());
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    EXPECT_EQ(c.collection->RemoveByIndex(1), VYX_E_ARMED);
    EXPECT_EQ(TakeErrorText(), "Operation not available while the acquisition is armed.");
    EXPECT_EQ(countOf(c.collection.Get()), items);
    EXPECT_EQ(countOf(list.As<IVyxColl>()), entries);
    ASSERT_EQ(acq_->Abort(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Ended(); }));

    ASSERT_EQ(c.collection->RemoveByIndex(1), S_OK) << TakeErrorText();
    EXPECT_EQ(countOf(c.collection.Get()), items - 1);
    EXPECT_EQ(countOf(list.As<IVyxColl>()), --entries);
  }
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
