// The device engine over the recording hardware fake: the arm sequence, the
// transfer thread in both apartments, the ways a run ends, and the faults a
// run must not have (handles left open, a thread outliving its run, rate
// questions reloading an armed device, unbounded transfer buffers).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/apartment.h"
#include "com/com_ptr.h"
#include "com/safe_array.h"
#include "conditions/condition_collections.h"
#include "devices_fake_expansion.h"
#include "devices_test_support.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "testing/wait_pumping.h"

namespace devices_test {
namespace {

bool WaitFor(const std::function<bool()>& done) { return test_support::WaitUntilPumping(done); }

using acquisition_test::ItemOfKind;

// A fresh system with one Ostrane/2000 board ("Board", opened by type) whose
// two listed channels come from one fake expansion; the run's apartment is
// the test's parameter.
class DeviceRunTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, GetParam())));
    scope_.emplace(hardware_);
    hardware_.devices = {{"Board", 17}};
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->Add(dtOstrane2000, Missing(), &device_), S_OK);
    ASSERT_EQ(device_.QueryInterface(&inner_), S_OK);
    ASSERT_EQ(device_->put_IdleInterval(1), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(config_->put_ScanCount(100), S_OK);
    ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK);
    expansion_ = com::Make<FakeExpansion>();
    ASSERT_EQ(inner_->ClearVector(), S_OK);
    for (LONG channel = 1; channel <= 2; ++channel) {
      ASSERT_EQ(inner_->AddToVector(1, expansion_, channel, channel - 1, nullptr), S_OK);
    }
  }
  void TearDown() override {
    ReleaseAll();
    // The transfer thread's reports land on whichever thread ran its step.
    SetErrorInfo(0, nullptr);
    scope_.reset();
    CoUninitialize();
  }
  void ReleaseAll() {
    // Waits for a thread still letting the device go (its last release may
    // be queued to this apartment), as destruction would.
    if (inner_) inner_->CloseBuffer(TRUE);
    inner_.Release();
    device_.Release();
    config_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    expansion_.Release();
  }

  void UseStop(StopType type) {
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    ASSERT_EQ(ItemOfKind(stops.Get(), type)->UseAsAcqStop(), S_OK);
  }
  void UseStart(StartType type) {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    ASSERT_EQ(ItemOfKind(starts.Get(), type)->UseAsAcqStart(), S_OK);
  }
  HRESULT Arm() {
    RETURN_IF_FAILED(inner_->VqxOpenDevice(nullptr));
    return inner_->VqxArmDevice(nullptr, 2);
  }
  bool ThreadEnded() {
    VARIANT_BOOL active = VARIANT_TRUE;
    return inner_->get_ThreadActive(&active) == S_OK && !active;
  }
  // The thread has gone and closed its run.
  bool RunEnded() {
    AcqState state = asTransferring;
    return ThreadEnded() && inner_->get_Status(&state) == S_OK && state == asIdle;
  }
  LONG Available() {
    LONG scans = -1;
    EXPECT_EQ(inner_->get_AvailableScans(&scans), S_OK);
    return scans;
  }
  AcqCompletionStatus Completion() {
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(inner_->get_CompletionStatus(&status), S_OK);
    return status;
  }
  HRESULT InternalError() {
    HRESULT error = S_OK;
    EXPECT_EQ(inner_->get_InternalError(&error), S_OK);
    return error;
  }
  // Where the fake's calls last opened the board, or -1.
  int LastOpen() const { return hardware_.FindLast("open Board"); }
  std::vector<float> Scans(LONG count) {
    com::SafeArray block;
    EXPECT_EQ(inner_->DeviceBuffer(count, VARIANT_FALSE, VARIANT_FALSE, &block), S_OK);
    auto values = block.Access<float>();
    return values ? std::vector<float>(values.begin(), values.end()) : std::vector<float>{};
  }

  FakeHardware hardware_;
  std::optional<FakeHardwareScope> scope_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IConfig> config_;
  CComPtr<IDevice> device_;
  CComPtr<_IIntDevice> inner_;
  CComPtr<FakeExpansion> expansion_;
};

INSTANTIATE_TEST_SUITE_P(Apartments, DeviceRunTest, ::testing::Values(COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED),
                         [](const auto& info) { return info.param == COINIT_MULTITHREADED ? "Mta" : "PumpingSta"; });

// The Pelmora112 shares its type bit with a Tremolux unit, but arms as the
// Pelmora it is, in differential mode too: one start event, and no
// pre-start rate, which only a Tremolux unit has.
TEST(Pelmora112ArmTest, ArmsWithAStartEventAndNoPreStartRate) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  FakeHardware hardware;
  hardware.devices = {{"Unit112", 1}};
  std::optional<FakeHardwareScope> scope(std::in_place, hardware);
  {
    CComPtr<IVyxSystem> system;
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system)), S_OK);
    CComPtr<IAcq> acq;
    ASSERT_EQ(system->Add(&acq), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq->get_Devices(&devices), S_OK);
    CComPtr<IDevice> device;
    ASSERT_EQ(devices->Add(dtPelmora112, Missing(), &device), S_OK) << TakeErrorText();
    CComPtr<IPelmora112> model = device.As<IPelmora112>();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
    CComPtr<_IIntDevice> inner;
    ASSERT_EQ(device.QueryInterface(&inner), S_OK);
    CComPtr<IConfig> config;
    ASSERT_EQ(acq->get_Config(&config), S_OK);
    ASSERT_EQ(config->put_ScanCount(100), S_OK);
    CComPtr<FakeExpansion> expansion = com::Make<FakeExpansion>();
    ASSERT_EQ(inner->ClearVector(), S_OK);
    ASSERT_EQ(inner->AddToVector(1, expansion, 1, 0, nullptr), S_OK);
    ASSERT_EQ(inner->VqxOpenDevice(nullptr), S_OK) << TakeErrorText();
    EXPECT_EQ(inner->VqxArmDevice(nullptr, 1), S_OK) << TakeErrorText();
    EXPECT_EQ(hardware.Find("multi-channel start"), -1);
    EXPECT_NE(hardware.Find("start "), -1);
    EXPECT_EQ(hardware.Count("rate 1 0"), 0);
    EXPECT_EQ(hardware.Count("rate 1 1"), 1);
    inner->CloseBuffer(TRUE);
    SetErrorInfo(0, nullptr);
    system->Close();
  }
  scope.reset();
  CoUninitialize();
}

TEST_P(DeviceRunTest, RunArmsInOrderDeliversConvertedScansAndClosesOnce) {
  ASSERT_EQ(Arm(), S_OK);
  const std::vector<std::string> order = {"mode 0 0 100", "clock 0", "scanlist 2", "start ", "stop ",
                                          "rate 1 1",     "buffer ", "starttransfer", "arm"};
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_GE(hardware_.Find(order[i - 1]), 0) << order[i - 1];
    EXPECT_LT(hardware_.Find(order[i - 1]), hardware_.Find(order[i])) << order[i - 1] << " before " << order[i];
  }
  EXPECT_EQ(expansion_->sends, 1) << "the channels' options go out once, at the arm";

  hardware_.Acquire(100, {2500, 7500});
  hardware_.Finish();
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Completion(), acsComplete);
  EXPECT_EQ(InternalError(), S_OK);
  ASSERT_EQ(Available(), 100);
  const std::vector<float> values = Scans(100);
  ASSERT_EQ(values.size(), 200u);
  for (std::size_t k = 0; k < 100; ++k) {
    EXPECT_FLOAT_EQ(values[2 * k], 2.5f);
    EXPECT_FLOAT_EQ(values[2 * k + 1], 7.5f);
  }
  // The hardware is given back off the thread that ended the run.
  EXPECT_TRUE(WaitFor([&] { return hardware_.Count("close 7") == 1; }));
  EXPECT_EQ(hardware_.Count("disarm 7"), 1);
  ReleaseAll();
  EXPECT_EQ(hardware_.Count("close 7"), 1) << "destruction does not close again";
}

// The fake's close held until a call into the test's apartment, made from
// a thread of its own, lets it go: a single-threaded apartment serves that
// call only while it waits, pumping.
class HeldClose {
 public:
  explicit HeldClose(FakeHardware& hardware) : hardware_(hardware) {
    hardware_.onClose.Set([this] {
      closing_ = true;
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~HeldClose() {
    Finish();
    hardware_.onClose.Clear();
  }
  HeldClose(const HeldClose&) = delete;
  HeldClose& operator=(const HeldClose&) = delete;

  bool Closing() const { return closing_; }
  // Starts the thread whose call into this apartment lets the close go.
  void LetGoByACall() {
    const com::ApartmentRef here = com::CurrentApartment();
    releaser_ = std::thread([this, here] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      com::CallInApartment(here, [this] {
        release_ = true;
        return S_OK;
      });
      served_ = true;
      CoUninitialize();
    });
  }
  // Lets the close go in any case, and waits (pumping) until the call has
  // been served.
  void Finish() {
    release_ = true;
    if (!releaser_.joinable()) return;
    EXPECT_TRUE(WaitFor([this] { return served_.load(); }));
    releaser_.join();
  }

 private:
  FakeHardware& hardware_;
  std::atomic<bool> closing_ = false, release_ = false, served_ = false;
  std::thread releaser_;
};

// The library's close of a run's handle sends a network unit's whole
// teardown: the run's end is told, its scans readable, while the close
// still runs off the owner's thread, and the next arm waits for the close
// (serving the apartment's calls meanwhile) before it opens the device.
TEST_P(DeviceRunTest, TheRunsEndIsToldWhileItsCloseRunsAndTheNextArmWaitsForTheClose) {
  HeldClose held(hardware_);
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(100, {2500, 7500});
  hardware_.Finish();
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && held.Closing(); }));
  EXPECT_EQ(Completion(), acsComplete);
  EXPECT_EQ(Available(), 100);
  EXPECT_FLOAT_EQ(Scans(100).back(), 7.5f);
  EXPECT_EQ(hardware_.Count("close 7"), 0) << "the close was held";
  held.LetGoByACall();
  const HRESULT armed = Arm();
  held.Finish();
  ASSERT_EQ(armed, S_OK) << TakeErrorText();
  EXPECT_GT(LastOpen(), hardware_.Find("close 7")) << "the next arm opened the device before the last run's close";
  ASSERT_EQ(inner_->Abort(), S_OK);
}

// A unit one handle at a time in two acquisitions: the other one's open,
// the moment this one's run has ended, meets the unit still held by the
// run's close, waits for it and then opens the unit.
TEST_P(DeviceRunTest, AnotherAcquisitionsOpenOfTheUnitWaitsForTheLastRunsClose) {
  hardware_.exclusive = true;
  CComPtr<IAcq> other;
  ASSERT_EQ(system_->Add(&other), S_OK);
  CComPtr<IDevices> devices;
  ASSERT_EQ(other->get_Devices(&devices), S_OK);
  CComPtr<IDevice> otherDevice;
  ASSERT_EQ(devices->Add(dtOstrane2000, Missing(), &otherDevice), S_OK);
  CComPtr<_IIntDevice> otherInner;
  ASSERT_EQ(otherDevice.QueryInterface(&otherInner), S_OK);
  HeldClose held(hardware_);
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(100, {2500, 7500});
  hardware_.Finish();
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && held.Closing(); }));
  held.LetGoByACall();
  const HRESULT opened = otherInner->VqxOpenDevice(nullptr);
  held.Finish();
  EXPECT_EQ(opened, S_OK) << TakeErrorText();
  EXPECT_GT(LastOpen(), hardware_.Find("close 7")) << "the unit opened before the last run's close";
  if (SUCCEEDED(opened)) {
    EXPECT_EQ(otherInner->VqxCloseDevice(), S_OK);
  }
}

// A client waiting for the device to go idle reads that run's completion,
// never the last run's: the state says idle only once the end is told,
// whenever the hardware's release is started. Runs that end complete and
// runs that end aborted take turns, and the state is looked at as fast as
// it can be where the run's steps come from another thread.
TEST_P(DeviceRunTest, TheDeviceGoesIdleOnlyOnceItsRunsEndIsTold) {
  for (int run = 0; run < 200; ++run) {
    const bool fails = run % 2 == 1;
    ASSERT_EQ(Arm(), S_OK) << run;
    hardware_.Acquire(10, {1, 2});
    if (fails) hardware_.statusError = 7;
    hardware_.Finish();
    if (GetParam() == COINIT_MULTITHREADED) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!RunEnded() && std::chrono::steady_clock::now() < giveUp) {
      }
    }
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); })) << run;
    ASSERT_EQ(Completion(), fails ? acsAborted : acsComplete) << "run " << run;
    hardware_.statusError = 0;
    hardware_.waiting.clear();
  }
}

TEST_P(DeviceRunTest, ModeAndPostCountFollowTheStopAndPreStartScans) {
  struct Case {
    StopType stop;
    StartType start;
    LONG preStart;
    const char* mode;
  };
  const Case cases[] = {
      {sptScanCount, sttImmediate, 0, "mode 0 0 100"},
      {sptManual, sttImmediate, 0, "mode 2 0 1"},
      {sptScanCount, sttManual, 10, "mode 3 10 100"},
  };
  for (const Case& c : cases) {
    UseStop(c.stop);
    UseStart(c.start);
    ASSERT_EQ(config_->put_PreStartScanCount(c.preStart), S_OK);
    hardware_.ClearCalls();
    ASSERT_EQ(Arm(), S_OK) << c.mode;
    EXPECT_GE(hardware_.Find(c.mode), 0) << c.mode;
    ASSERT_EQ(inner_->Abort(), S_OK);
    ASSERT_EQ(config_->put_PreStartScanCount(0), S_OK);
  }
}

TEST_P(DeviceRunTest, PreStartScansRefuseAnImmediateStartBeforeAnyModeIsSet) {
  UseStart(sttManual);
  ASSERT_EQ(config_->put_PreStartScanCount(10), S_OK);
  UseStart(sttImmediate);
  ASSERT_EQ(inner_->VqxOpenDevice(nullptr), S_OK);
  EXPECT_EQ(inner_->VqxArmDevice(nullptr, 2), VYX_E_INVALID_START);
  EXPECT_EQ(TakeErrorText(),
            "Invalid start condition.  When collecting pre-start scans, Immediate is not a valid start condition.");
  EXPECT_EQ(hardware_.Find("mode"), -1);
  EXPECT_EQ(hardware_.Count("close 7"), 1);
}

// Each arm step that the library refuses (error 7 here) fails the arm with
// its own code and text, and the handle the arm opened is closed again.
TEST_P(DeviceRunTest, AFailedArmStepNamesItselfAndClosesTheHandleItOpened) {
  struct Case {
    const char* call;
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {"mode", VYX_E_SETUP_FAILED, "Error setting mode.  VqxError: 7."},
      {"clock", VYX_E_SETUP_FAILED, "Error setting clock source while arming"},
      {"scanlist", VYX_E_SETUP_FAILED, "Error setting up scan list during arm.  VqxError: 7."},
      {"start", VYX_E_SETUP_FAILED, "Error setting start condition.  VqxError: 7."},
      {"stop", VYX_E_SETUP_FAILED, "Error setting stop condition.  VqxError: 7."},
      {"rate", VYX_E_SETUP_FAILED, "Error setting scan rate.  VqxError: 7."},
      {"buffer", VYX_E_HARDWARE_CALL, "Error 7 setting up internal data buffer"},
      // A library number without a model code of its own.
      {"starttransfer", E_INVALIDARG, "Configuration error (VqxError 7)."},
      {"arm", E_INVALIDARG, "Configuration error (VqxError 7)."},
  };
  LONG handle = 7;
  for (const Case& c : cases) {
    hardware_.failCall = c.call;
    EXPECT_EQ(Arm(), c.code) << c.call;
    EXPECT_EQ(TakeErrorText(), c.text) << c.call;
    EXPECT_EQ(hardware_.Count("close " + std::to_string(handle)), 1) << c.call;
    VARIANT_BOOL locked = VARIANT_TRUE;
    ASSERT_EQ(device_->get_ManualLock(&locked), S_OK);
    EXPECT_FALSE(locked);
    ++handle;
  }
}

// What an arm refuses before it touches the hardware: with pre-start scans a
// hardware start, and in simulated mode what the simulation cannot do.
TEST_P(DeviceRunTest, ArmRefusalsOfTheConfigurationNameTheRule) {
  struct Case {
    const char* what;
    bool simulated;
    LONG preStart;
    StartType start;
    StopType stop;
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {"pre-start scans with a hardware start", false, 10, sttHWLevelAbove, sptScanCount, VYX_E_INVALID_START,
       "Invalid start condition.  When collecting pre-start scans, hardware starts may not be used.  Use a software "
       "start condition."},
      {"simulated pre-start scans", true, 10, sttManual, sptScanCount, VYX_E_NOT_SUPPORTED,
       "Collecting pre-trigger scans in not currently supported in SimulatedMode."},
      {"simulated Manual start", true, 0, sttManual, sptScanCount, VYX_E_INVALID_START,
       "Invalid start condition.  Only Immediate Start is currently supported in SimulatedMode."},
      {"simulated level stop", true, 0, sttImmediate, sptLevelAbove, VYX_E_INVALID_STOP,
       "Invalid stop condition.  ScanCount and Manual are the only currently supported stop conditions when using "
       "SimulatedMode."},
  };
  // Each case's conditions are added to the acquisition's collections, which
  // hold none of the channel kinds.
  CComPtr<IStarts> starts;
  CComPtr<IStops> stops;
  ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
  ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseStop(sptScanCount);
    ASSERT_EQ(config_->put_PreStartScanCount(c.preStart), S_OK) << TakeErrorText();
    CComPtr<IStart> start;
    ASSERT_EQ(static_cast<quendo::Starts*>(starts.Get())->Add(c.start, &start), S_OK);
    ASSERT_EQ(start->UseAsAcqStart(), S_OK) << TakeErrorText();
    CComPtr<IStop> stop;
    ASSERT_EQ(static_cast<quendo::Stops*>(stops.Get())->Add(c.stop, &stop), S_OK);
    ASSERT_EQ(stop->UseAsAcqStop(), S_OK) << TakeErrorText();
    hardware_.ClearCalls();
    EXPECT_EQ(c.simulated ? inner_->SimArm(2) : Arm(), c.code);
    EXPECT_EQ(TakeErrorText(), c.text);
    EXPECT_EQ(hardware_.Find("mode"), -1) << "nothing reached the hardware";
    EXPECT_TRUE(ThreadEnded());
    ASSERT_EQ(config_->put_PreStartScanCount(0), S_OK);
  }
}

TEST_P(DeviceRunTest, AbortEndsTheThreadFirstDiscardsTheScansAndLeavesTheNextRunAlone) {
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(20, {1000, 2000});
  ASSERT_TRUE(WaitFor([&] { return Available() == 20; }));
  ASSERT_EQ(inner_->Abort(), S_OK);
  EXPECT_TRUE(ThreadEnded()) << "Abort returns with the thread gone";
  EXPECT_EQ(Available(), 0);
  EXPECT_EQ(Completion(), acsUserAborted);
  // Closed off the caller's thread: Abort does not wait on the unit.
  EXPECT_TRUE(WaitFor([&] { return hardware_.Count("close 7") == 1; }));

  // The next run's handle stays open while that run lasts.
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(5, {1000, 2000});
  ASSERT_TRUE(WaitFor([&] { return Available() == 5; }));
  EXPECT_EQ(hardware_.Count("close 8"), 0);
  hardware_.Finish();
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  ReleaseAll();
  EXPECT_EQ(hardware_.Count("close 8"), 1);
  EXPECT_EQ(hardware_.Count("close 7"), 1);
}

TEST_P(DeviceRunTest, DisarmMidRunEndsUserAbortedAndKeepsTheScans) {
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(50, {1000, 2000});
  ASSERT_TRUE(WaitFor([&] { return Available() == 50; }));
  ASSERT_EQ(inner_->UserDisarm(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Completion(), acsUserAborted);
  EXPECT_EQ(Available(), 50);
  EXPECT_FLOAT_EQ(Scans(50).back(), 2.0f);
  EXPECT_TRUE(WaitFor([&] { return hardware_.Count("close 7") == 1; }));
}

// The transfer thread may close the run while the disarm is still in the
// library: the run reads user-aborted then already, never complete.
TEST_P(DeviceRunTest, ADisarmTheThreadOvertakesNeverShowsTheRunComplete) {
  ASSERT_EQ(Arm(), S_OK);
  hardware_.Acquire(10, {1000, 2000});
  ASSERT_TRUE(WaitFor([&] { return Available() == 10; }));
  std::optional<AcqCompletionStatus> closedAs;
  // The release thread disarms again once the run has ended: only the
  // caller's own disarm is the one looked at, and only its thread may wait
  // in this apartment and read the device.
  const std::thread::id caller = std::this_thread::get_id();
  hardware_.afterDisarm.Set([&, caller] {
    if (std::this_thread::get_id() != caller) return;
    if (WaitFor([&] { return RunEnded(); })) closedAs = Completion();
  });
  const HRESULT disarmed = inner_->UserDisarm();
  hardware_.afterDisarm.Clear();
  ASSERT_EQ(disarmed, S_OK);
  ASSERT_TRUE(closedAs.has_value()) << "the thread did not close the run while the disarm was in the library";
  EXPECT_EQ(*closedAs, acsUserAborted);
  EXPECT_EQ(Completion(), acsUserAborted);
}

TEST_P(DeviceRunTest, AManualStopEndsCompleteOnUserStop) {
  UseStop(sptManual);
  ASSERT_EQ(Arm(), S_OK);
  // Five seconds at 1000 Hz (5000 scans) hold less than two of the largest
  // blocks a driver writes at once (2 x 128 K samples of 2-sample scans).
  EXPECT_GE(hardware_.Find("buffer 131072 13"), 0) << "room for two of the largest driver blocks";
  hardware_.Acquire(10, {1, 2});
  ASSERT_TRUE(WaitFor([&] { return Available() == 10; }));
  EXPECT_FALSE(ThreadEnded()) << "a Manual stop runs until stopped";
  ASSERT_EQ(inner_->UserStop(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  EXPECT_EQ(Completion(), acsComplete);
}

// A lost run's error with its text, for the client that reads it on its own
// thread.
TEST_P(DeviceRunTest, FailuresDuringTheRunEndItAbortedWithTheError) {
  struct Case {
    const char* what;
    LONG libraryError;
    bool conversionFails;
    LONG bufferScans;  // the device's buffer; 0: as sized for the run
    HRESULT expected;
  };
  const Case cases[] = {
      {"library overrun", 5, false, 0, VYX_E_BUFFER_OVERRUN},
      {"full transfer buffer", 44, false, 0, VYX_E_BUFFER_FULL},
      {"a device buffer nobody reads", 0, false, 4, VYX_E_BUFFER_FULL},
      {"a conversion that fails (a broken thermocouple)", 0, true, 0, VYX_E_CONVERSION},
      {"a transfer the library cannot report", 7, false, 0, VYX_E_TRANSFER},
  };
  CComPtr<IDataStore> store;
  ASSERT_EQ(acq_->get_DataStore(&store), S_OK);
  ASSERT_EQ(store->put_IgnoreBufferOverruns(VARIANT_FALSE), S_OK);
  for (const Case& c : cases) {
    hardware_.statusError = 0;
    expansion_->failConversion = c.conversionFails;
    if (c.bufferScans != 0) {
      ASSERT_EQ(device_->put_AutoSizeBuffers(VARIANT_FALSE), S_OK) << c.what;
      ASSERT_EQ(device_->put_BufferSize(c.bufferScans), S_OK) << c.what << ": " << TakeErrorText();
    }
    ASSERT_EQ(Arm(), S_OK) << c.what;
    hardware_.Acquire(10, {1, 2});
    hardware_.statusError = c.libraryError;
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); })) << c.what;
    EXPECT_EQ(Completion(), acsAborted) << c.what;
    EXPECT_EQ(InternalError(), c.expected) << c.what;
    // A lost run's text goes with its error, as the client reads it.
    if (c.expected == VYX_E_BUFFER_OVERRUN || c.expected == VYX_E_BUFFER_FULL) {
      EXPECT_NE(TakeErrorText(), "") << c.what << ": the error came without its text";
    }
    hardware_.waiting.clear();
    if (c.bufferScans != 0) {
      ASSERT_EQ(device_->put_AutoSizeBuffers(VARIANT_TRUE), S_OK) << c.what;
    }
  }
}

// With overruns ignored, a full buffer (44) the library answers while scans
// wait is its reader falling behind (the library answers it until the next
// read): the run goes on and ends complete. One it goes on answering after
// the hardware has stopped with nothing waiting is kept from the driver,
// whose ring overran: scans were lost before any reader could have had them,
// and the run ends aborted, what was read before kept.
TEST_P(DeviceRunTest, AnIgnoredFullBufferEndsCompleteUnlessItOutlivesTheScansWaiting) {
  struct Case {
    const char* what;
    bool lapped;       // 44 while scans wait
    LONG statusError;  // 44 all along, kept from the driver
    AcqCompletionStatus completion;
    HRESULT error;
  };
  const Case cases[] = {
      {"a reader that fell behind", true, 0, acsComplete, S_OK},
      {"a ring that overran in the driver", false, 44, acsAborted, VYX_E_BUFFER_FULL},
  };
  CComPtr<IDataStore> store;
  ASSERT_EQ(acq_->get_DataStore(&store), S_OK);
  ASSERT_EQ(store->put_IgnoreBufferOverruns(VARIANT_TRUE), S_OK);
  for (const Case& c : cases) {
    ASSERT_EQ(Arm(), S_OK) << c.what;
    hardware_.lapped = c.lapped;
    hardware_.statusError = c.statusError;
    hardware_.Acquire(10, {1, 2});
    ASSERT_TRUE(WaitFor([&] { return Available() == 10; })) << c.what;
    hardware_.Finish();
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); })) << c.what;
    EXPECT_EQ(Completion(), c.completion) << c.what;
    EXPECT_EQ(InternalError(), c.error) << c.what;
    EXPECT_EQ(Available(), 10) << c.what;
    hardware_.lapped = false;
    hardware_.statusError = 0;
  }
}

// The fetch itself says what failed; the thread keeps only the code.
TEST_P(DeviceRunTest, AFailedFetchNamesTheLibraryError) {
  ASSERT_EQ(inner_->VqxOpenDevice(nullptr), S_OK);
  hardware_.statusError = 7;
  EXPECT_EQ(inner_->FetchAvailableData(), VYX_E_TRANSFER);
  EXPECT_EQ(TakeErrorText(), "Error fetching buffer from device/Vqx.  VqxError: 7.");
  hardware_.statusError = 0;
  ASSERT_EQ(inner_->VqxCloseDevice(), S_OK);
}

TEST_P(DeviceRunTest, RateQuestionsDoNotReloadAnArmedDevice) {
  // A family whose rate limit comes from the hardware scan entries.
  hardware_.devices = {{"Unit", 0}};
  CComPtr<IDevices> devices;
  ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
  CComPtr<IDevice> pelmora;
  ASSERT_EQ(devices->Add(dtPelmora100, Missing(), &pelmora), S_OK);
  CComPtr<_IIntDevice> inner;
  ASSERT_EQ(pelmora.QueryInterface(&inner), S_OK);
  auto expansion = com::Make<FakeExpansion>();
  ASSERT_EQ(inner->ClearVector(), S_OK);
  ASSERT_EQ(inner->AddToVector(1, expansion, 1, 0, nullptr), S_OK);
  ASSERT_EQ(inner->VqxOpenDevice(nullptr), S_OK);
  ASSERT_EQ(inner->VqxArmDevice(nullptr, 1), S_OK);
  const int builds = expansion->builds;
  FLOAT actual = 0, minimum = 0, maximum = 0;
  ASSERT_EQ(inner->FetchRates(1e6f, &actual, &minimum, &maximum), S_OK);
  EXPECT_FLOAT_EQ(maximum, 50000.0f);
  EXPECT_EQ(expansion->builds, builds);
  EXPECT_EQ(expansion->sends, 1);
  ASSERT_EQ(inner->Abort(), S_OK);
  ASSERT_EQ(inner->FetchRates(1e6f, &actual, &minimum, &maximum), S_OK);
  EXPECT_EQ(expansion->builds, builds + 1) << "idle again: counted anew";
}

TEST_P(DeviceRunTest, TransferBufferSizesAreClampedToASaneRange) {
  struct Case {
    LONG scanCount;
    const char* buffer;
  };
  // 64 scans at least; at most 16 Mi samples (2 per scan here).
  const Case cases[] = {{0, "buffer 64 13"}, {2000000000, "buffer 8388608 13"}, {300, "buffer 300 13"}};
  for (const Case& c : cases) {
    ASSERT_EQ(config_->put_ScanCount(c.scanCount), S_OK);
    hardware_.ClearCalls();
    ASSERT_EQ(Arm(), S_OK) << c.buffer;
    EXPECT_GE(hardware_.Find(c.buffer), 0) << c.buffer;
    ASSERT_EQ(inner_->Abort(), S_OK);
  }
}

TEST_P(DeviceRunTest, AcquiredScansCountTheLibraryCounterAcrossItsWrap) {
  ASSERT_EQ(Arm(), S_OK);
  {
    const std::lock_guard guard(hardware_.lock);
    hardware_.scanCounter = 0xFFFFFF00u;
  }
  ASSERT_EQ(inner_->UpdateAcquiredScans(), S_OK);
  {
    const std::lock_guard guard(hardware_.lock);
    hardware_.scanCounter = 200;
  }
  ASSERT_EQ(inner_->UpdateAcquiredScans(), S_OK);
  DOUBLE total = 0;
  ASSERT_EQ(inner_->get_TotalScans(&total), S_OK);
  EXPECT_DOUBLE_EQ(total, 2147483648.0 + 200) << "one wrap of 2^32 samples in scans of 2";
  ASSERT_EQ(inner_->Abort(), S_OK);
}

TEST_P(DeviceRunTest, ASimulatedRunWithAManualStopDeliversTenScans) {
  UseStop(sptManual);
  ASSERT_EQ(inner_->SimArm(2), S_OK);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }));
  ASSERT_EQ(Available(), 10);
  const std::vector<float> values = Scans(10);
  EXPECT_FLOAT_EQ(values[0], -0.003f);
  EXPECT_EQ(hardware_.Find("open"), -1) << "no hardware is touched";
}

TEST_P(DeviceRunTest, StateIsOnlyAskedWhenSomeoneListens) {
  // An open handle and no run: nothing else asks the library meanwhile.
  ASSERT_EQ(device_->put_ManualLock(VARIANT_TRUE), S_OK);
  ASSERT_EQ(inner_->UpdateState(), S_OK);
  EXPECT_EQ(hardware_.statusReads, 0) << "no listener: the library is not asked";
  AcqState state = asAcquiringData;
  ASSERT_EQ(inner_->get_Status(&state), S_OK);
  EXPECT_EQ(state, asIdle);
  EXPECT_EQ(hardware_.statusReads, 1);
  ASSERT_EQ(device_->put_ManualLock(VARIANT_FALSE), S_OK);
  EXPECT_EQ(hardware_.Count("close 7"), 1);
}

}  // namespace
}  // namespace devices_test
