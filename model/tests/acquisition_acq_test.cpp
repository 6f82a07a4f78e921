// The acquisition: what a new one holds, the run controls it passes to its
// scan list, and the state events it relays to its clients.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition_fake_device.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "module/server.h"
#include "quendo/data_store.h"
#include "quendo/errors.h"
#include "quendo/system.h"

namespace {

using namespace acquisition_test;
using quendo::acq_events::kAcqStateChanged;
using quendo::acq_events::kActiveChanged;
using quendo::acq_events::kCompletionStatusChanged;

class AcqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
  }
  void TearDown() override {
    acq_.Release();
    system_.Release();
    CoUninitialize();
  }

  void Select(StartType type) {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> start;
    ASSERT_EQ(starts->get_ItemByType(type, &start), S_OK);
    ASSERT_EQ(start->UseAsAcqStart(), S_OK);
  }
  void Select(StopType type) {
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    CComPtr<IStop> stop;
    ASSERT_EQ(stops->get_ItemByType(type, &stop), S_OK);
    ASSERT_EQ(stop->UseAsAcqStop(), S_OK);
  }
  AcqState State() {
    AcqState state = asIdle;
    EXPECT_EQ(acq_->get_AcqState(&state), S_OK);
    return state;
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
};

TEST_F(AcqTest, NewAcquisitionHoldsTheDefaultConditions) {
  struct Row {
    LONG kind;
    bool selected;
  };
  const Row stops[] = {{sptManual, false}, {sptScanCount, true}};
  const Row starts[] = {{sttImmediate, true}, {sttManual, false}, {sttTTLRising, false},      {sttTTLFalling, false},
                        {sttTTLHigh, false},  {sttTTLLow, false}, {sttMultipleChannel, false}};

  CComPtr<IStops> stopList;
  ASSERT_EQ(acq_->get_Stops(&stopList), S_OK);
  LONG count = 0;
  EXPECT_EQ(stopList->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(std::size(stops)));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IStop> stop;
    ASSERT_EQ(stopList->get_Item(i + 1, &stop), S_OK);
    StopType type{};
    VARIANT_BOOL selected = 0;
    stop->get_StopType(&type);
    stop->IsSelectedStop(&selected);
    EXPECT_EQ(type, stops[i].kind) << "stop " << i + 1;
    EXPECT_EQ(selected != 0, stops[i].selected) << "stop " << i + 1;
  }
  CComPtr<IStarts> startList;
  ASSERT_EQ(acq_->get_Starts(&startList), S_OK);
  EXPECT_EQ(startList->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(std::size(starts)));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IStart> start;
    ASSERT_EQ(startList->get_Item(i + 1, &start), S_OK);
    StartType type{};
    VARIANT_BOOL selected = 0;
    start->get_StartType(&type);
    start->IsSelectedStart(&selected);
    EXPECT_EQ(type, starts[i].kind) << "start " << i + 1;
    EXPECT_EQ(selected != 0, starts[i].selected) << "start " << i + 1;
  }
  CComPtr<IConfig> config;
  ASSERT_EQ(acq_->get_Config(&config), S_OK);
  LONG scans = 0;
  EXPECT_EQ(config->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 100);
}

TEST_F(AcqTest, KnowsItsPlaceInTheSystem) {
  ObjectType type = otUnknown;
  EXPECT_EQ(acq_->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, otAcq);
  LONG index = 0;
  EXPECT_EQ(acq_->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  CComPtr<IVyxBase> parent;
  ASSERT_EQ(acq_->get_Parent(&parent), S_OK);
  EXPECT_TRUE(parent.IsEqualObject(system_));
}

TEST_F(AcqTest, StartAndStopAreRefusedUnlessTheSelectionIsManual) {
  EXPECT_EQ(acq_->Start(), VYX_E_PRECONDITION);
  auto error = TakeError();
  EXPECT_EQ(error.description, "SelectedStart is not Manual.  You may not manually start this acquisition.");
  EXPECT_EQ(error.interfaceId, IAcq::iid);
  EXPECT_EQ(acq_->Stop(), VYX_E_PRECONDITION);
  EXPECT_EQ(TakeErrorText(), "SelectedStop is not Manual.  Change SelectedStop or call the Disarm method.");
}

TEST_F(AcqTest, ArmWithAnEmptyScanListFailsAndStaysIdle) {
  EXPECT_EQ(acq_->Arm(), VYX_E_EMPTY_SCAN_LIST);
  TakeError();
  EXPECT_EQ(State(), asIdle);
}

TEST_F(AcqTest, RunControlsReachTheDevices) {
  FakeRig rig = AddFakeDevice(acq_, ScanListOf(acq_));
  Select(sttManual);
  Select(sptManual);
  ASSERT_EQ(acq_->Arm(), S_OK);
  EXPECT_EQ(State(), asWaitingForStart);
  BOOL active = FALSE;
  EXPECT_EQ(acq_->get_Active(&active), S_OK);
  EXPECT_EQ(active, TRUE);
  EXPECT_EQ(acq_->Start(), S_OK);
  EXPECT_EQ(acq_->Stop(), S_OK);
  EXPECT_EQ(acq_->Disarm(), S_OK);
  EXPECT_EQ(acq_->Abort(), S_OK);
  EXPECT_EQ(rig.device->calls, (std::vector<const char*>{"open", "arm", "trigger", "stop", "disarm", "abort"}));
}

// The run that is going on is not the caller's to end by arming again.
TEST_F(AcqTest, ArmWhileArmedIsRefusedAndLeavesTheRunAlone) {
  FakeRig rig = AddFakeDevice(acq_, ScanListOf(acq_));
  ASSERT_EQ(acq_->Arm(), S_OK);
  struct Case {
    AcqState state;
    const char* text;
  };
  const Case cases[] = {
      {asPreStartActive, "The acquisition is already armed."},
      {asWaitingForStart, "The acquisition is already armed."},
      {asAcquiringData, "This acquisition has already been armed and started."},
      {asTransferring, "This acquisition has already been armed and started."},
  };
  for (const Case& c : cases) {
    rig.device->state = c.state;
    rig.device->calls.clear();
    EXPECT_EQ(acq_->Arm(), VYX_E_ALREADY_ARMED) << c.state;
    EXPECT_EQ(TakeErrorText(), c.text);
    EXPECT_TRUE(rig.device->calls.empty()) << "the device was touched in state " << c.state;
    EXPECT_EQ(State(), c.state);
  }
  EXPECT_EQ(acq_->Disarm(), S_OK);
}

TEST_F(AcqTest, DeviceStateChangesReachClientSinks) {
  FakeRig rig = AddFakeDevice(acq_, ScanListOf(acq_));
  AcqEventRecorder first, second;
  first.Advise(acq_);
  second.Advise(acq_);
  ASSERT_EQ(acq_->Arm(), S_OK);
  rig.device->FireState(asAcquiringData);
  rig.device->FireCompletion(acsComplete);
  rig.device->FireState(asIdle);
  const std::vector<ReceivedEvent> expected{
      {kAcqStateChanged, VT_I4, asAcquiringData},
      {kActiveChanged, VT_I2, -1},
      {kCompletionStatusChanged, VT_I4, acsComplete},
      {kAcqStateChanged, VT_I4, asIdle},
      {kActiveChanged, VT_I2, 0},
  };
  EXPECT_EQ(first.Received(), expected);
  EXPECT_EQ(second.Received(), expected);
  acq_->Disarm();
}

TEST_F(AcqTest, DataStoreIsBuiltWithTheAcquisitionAndTestIsNotThereYet) {
  CComPtr<IDataStore> store;
  ASSERT_EQ(acq_->get_DataStore(&store), S_OK);
  LONG blockSize = 0;
  EXPECT_EQ(store->get_DataEventBlockSize(&blockSize), S_OK);
  EXPECT_EQ(acq_->Test(), E_NOTIMPL);
}

TEST_F(AcqTest, NullOutParametersAnswerWithoutErrorInformation) {
  const HRESULT results[] = {
      acq_->get_Active(nullptr),   acq_->get_AcquiredScans(nullptr),
      acq_->get_AcqState(nullptr), acq_->get_CompletionStatus(nullptr),
      acq_->get_Index(nullptr),    acq_->get_Config(nullptr),
      acq_->get_Stops(nullptr),    acq_->get_Starts(nullptr),
      acq_->get_Devices(nullptr),
  };
  for (HRESULT hr : results) EXPECT_EQ(hr, VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), "");
}

}  // namespace
