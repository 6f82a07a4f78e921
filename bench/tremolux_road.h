// The whole road on the default machine's Tremolux unit, for the road
// benchmarks: an acquisition built from the model's objects (system,
// acquisition, Tremolux1 on LPT2, two direct inputs in the scan list,
// immediate start, scan-count stop), armed and run through libvorq, the
// TRMLUX driver (the program it generates runs on the simulated processor)
// and the simulated unit, the scans fetched as they arrive.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/safe_array.h"
#include "kernel/clock.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/expansions.h"
#include "quendo/system.h"
#include "road_machine.h"
#include "sim/tremolux.h"

namespace road_bench {

inline constexpr LONG kTremoluxChannels = 2;

inline sim::Tremolux* RunningTremolux() { return dynamic_cast<sim::Tremolux*>(sim::runningMachine()->unitOn(1)); }

// Host time `scale` times real time while it lives.
class TimeScale {
 public:
  explicit TimeScale(double scale) { kernel::SetTimeScale(scale); }
  ~TimeScale() { kernel::SetTimeScale(1.0); }
  TimeScale(const TimeScale&) = delete;
  TimeScale& operator=(const TimeScale&) = delete;
};

class TremoluxRoad {
 public:
  // rate 0: the unit's top scan rate.
  // A run that takes longer than `bound` (real time) has failed.
  TremoluxRoad(float rate, LONG scans, std::chrono::seconds bound = std::chrono::seconds(120))
      : rate_(rate), scans_(scans), bound_(bound) {
    error_ = Build();
  }
  ~TremoluxRoad() {
    if (acq_) acq_->Abort();
    if (system_) system_->Close();
  }
  const std::string& error() const { return error_; }

  // One run to its end, the scans fetched as they arrive; "" or what failed.
  // `fetched` hears the scans each fetch took.
  std::string Run(const std::function<void(LONG scans)>& fetched = {}) {
    if (acq_->Arm() != S_OK) return ErrorText("Arm failed");
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    LONG taken = 0;
    while (taken < scans_) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      DOUBLE available = 0;
      store_->get_AvailableScans(&available);
      if (available < 1) {
        AcqCompletionStatus status = acsPending;
        acq_->get_CompletionStatus(&status);
        if (status != acsPending) {
          store_->get_AvailableScans(&available);
          if (available < 1) return "the run ended after " + std::to_string(taken) + " scans";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      com::SafeArray data;
      LONG returned = 0;
      if (store_->FetchData(&data, CComVariant(LONG{0}), &returned) != S_OK) return ErrorText("FetchData failed");
      taken += returned;
      if (fetched) fetched(returned);
    }
    AcqState state = asTransferring;
    while (acq_->get_AcqState(&state) == S_OK && state != asIdle) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return "";
  }

 private:
  std::string Build() {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) return "no system";
    if (system_->Add(&acq_) != S_OK) return ErrorText("no acquisition");
    CComPtr<IDevices> devices;
    if (acq_->get_Devices(&devices) != S_OK) return "no devices";
    if (devices->AddByName(CComBSTR::FromUtf8("Tremolux1"), com::MissingArgument(), &device_) != S_OK)
      return ErrorText("no Tremolux1");
    CComPtr<IAnalogInputs> inputs;
    if (device_->get_AnalogInputs(&inputs) != S_OK) return "no analog inputs";
    for (const DeviceBaseChannel base : {dbcTremoluxChannel1, dbcTremoluxChannel2}) {
      CComPtr<IAnalogInput> input;
      if (inputs->Add(aitDirect, base, com::MissingArgument(), &input) != S_OK) return ErrorText("an input was refused");
      CComPtr<IExpansion> expansion = input.As<IExpansion>();
      if (!expansion || expansion->AddToScanList() != S_OK) return ErrorText("AddToScanList failed");
    }
    CComPtr<IConfig> config;
    if (acq_->get_Config(&config) != S_OK || acq_->get_DataStore(&store_) != S_OK) return "no config or store";
    FLOAT rate = rate_;
    if (rate <= 0 && config->get_MaxScanRate(&rate) != S_OK) return ErrorText("scan rate");
    if (config->put_ScanRate(rate) != S_OK) return ErrorText("scan rate");
    if (config->put_ScanCount(scans_) != S_OK) return ErrorText("scan count");
    if (device_->put_ManualLock(VARIANT_TRUE) != S_OK) return ErrorText("the unit did not open");
    return "";
  }

  float rate_;
  LONG scans_;
  std::chrono::seconds bound_;
  std::string error_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IDataStore> store_;
};

}  // namespace road_bench
