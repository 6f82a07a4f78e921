// Arming a device for a run (the scan list has opened it), arming it without
// hardware, and the operations that end a run on the device.
#include <algorithm>
#include <array>
#include <new>

#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "config/scan_rate_text.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "driver_contract/acquisition_codes.h"
#include "errors/device_types.h"
#include "errors/kind_predicates.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/conditions.h"
#include "scan_list/arm_rules.h"

namespace quendo {

namespace {

constexpr LONG kLibraryLevelRefused = 19;

// Acquisition mode and post-start count by the run's stop and pre-start scans.
struct ModeRule {
  bool preStart;
  int stop;  // a StopType, or -1 for any
  LONG mode;
  bool postIsScanCount;
};
namespace acq_mode = driver_contract::acq_mode;
constexpr auto kModeRules = std::to_array<ModeRule>({
    {true, -1, acq_mode::kPreTrigger, true},
    {false, sptManual, acq_mode::kContinuous, false},
    {false, sptScanCount, acq_mode::kPostTrigger, true},
    {false, -1, acq_mode::kPostTrigger, false},
});

const ModeRule& FindModeRule(bool preStart, StopType stop) {
  return *std::ranges::find_if(kModeRules, [&](const ModeRule& rule) {
    return rule.preStart == preStart && (rule.stop == -1 || rule.stop == stop);
  });
}

// External clock code 3 on these families, 2 elsewhere.
bool TakesExternalCode3(LONG type) {
  return IsOstrane2000Board(type) || IsTremolux516Family(type) || IsPelmora2000Device(type);
}

// The devices whose external clock is divided, with the text of a refusal.
struct DivisorRule {
  LONG type;
  const char* failure;
};
constexpr auto kDivisorRules = std::to_array<DivisorRule>({
    {dtTremolux516, "(Tremolux516)Failed to set rate"},
    {dtTremolux512A, "(Tremolux512A)Failed to set rate"},
    {dtTremolux516A, "(Tremolux516A)Failed to set rate"},
    {dtPelmora2000, "(Pelmora2000)Failed to set rate"},
    {dtTqm40, "(Tqm40)Failed to set rate"},
    {dtTqm41, "(Tqm41)Failed to set rate"},
});

}  // namespace

HRESULT Device::FetchConfig(CComPtr<IConfig>& config) {
  CComPtr<IAcq> acquisition = ParentAs<IAcq>();
  if (!acquisition) return ReportDeviceError(VYX_E_NULL_POINTER);
  RETURN_IF_FAILED(acquisition->get_Config(&config));
  return config ? S_OK : ReportDeviceError(VYX_E_NULL_POINTER);
}

void Device::ResetRun(LONG channelCount, bool simulated) {
  const std::lock_guard lock(ObjectLock());
  run_.Begin(static_cast<std::size_t>(bufferSize_), channelCount, simulated);
  put_CompletionStatus(acsPending);
}

HRESULT Device::VqxArmDevice(IScanList*, LONG channelCount) {
  // A thread of the last run that is still closing that run ends first: it
  // would otherwise disarm this one.
  JoinTransferThread();
  // The scan list opened the device for this run: that use is the run's,
  // given back by the disarm at its end, or here at once when the arm fails
  // (a failed arm leaves no device open and locked).
  {
    const std::lock_guard lock(ObjectLock());
    run_.SetHoldsHandle(handle_ != VYX_INVALID_HANDLE);
  }
  HRESULT hr = S_OK;
  try {
    CComPtr<IConfig> config;
    hr = FetchConfig(config);
    if (SUCCEEDED(hr)) {
      ResetRun(channelCount, false);
      hr = ArmSteps(config);
    }
  } catch (const std::bad_alloc&) {
    // The run's buffer (or a step's memory) cannot be had.
    hr = ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  } catch (...) {
    hr = ReportDeviceError(VYX_E_DEVICE_INFO, "An unhandled exception occured while arming the device.");
  }
  // A device that opened but stopped answering during the arm (unplugged
  // since it was last used) is not there: said as an open that finds no
  // device says it, whichever step noticed.
  LONG last = VYX_ERROR_NONE;
  if (FAILED(hr) && handle_ != VYX_INVALID_HANDLE && Hardware().vyxGetLastError(handle_, &last) == VYX_ERROR_NONE &&
      last == VYX_ERROR_NOT_ONLINE) {
    hr = ReportNotFound();
  }
  // The disarm reports nothing, so the arm's error information stays.
  if (FAILED(hr)) VqxDisarm();
  return hr;
}

HRESULT Device::ArmSteps(IConfig* config) {
  const HardwareApi& api = Hardware();
  for (IExpansion* expansion : expansions_) {
    CComPtr<_IIntExpansion> inner;
    RETURN_IF_FAILED(expansion->QueryInterface(_IIntExpansion::iid, reinterpret_cast<void**>(&inner)));
    RETURN_IF_FAILED(inner->SetVqxConfig(handle_));
  }
  CComPtr<IStop> stop;
  CComPtr<IStart> start;
  StopType stopType = sptScanCount;
  LONG scanCount = 0;
  LONG preStart = 0;
  RETURN_IF_FAILED(config->get_SelectedStop(&stop));
  RETURN_IF_FAILED(config->get_SelectedStart(&start));
  if (!stop || !start) return ReportDeviceError(VYX_E_NULL_POINTER);
  RETURN_IF_FAILED(stop->get_StopType(&stopType));
  RETURN_IF_FAILED(config->get_ScanCount(&scanCount));
  RETURN_IF_FAILED(config->get_PreStartScanCount(&preStart));
  RETURN_IF_FAILED(CheckPreStartRules(config, ClassId(), IDevice::iid));

  const ModeRule& rule = FindModeRule(preStart > 0, stopType);
  const DWORD post = rule.postIsScanCount ? static_cast<DWORD>(std::max<LONG>(scanCount, 0)) : 1;
  if (const LONG e = api.vyxSetAcquisitionMode(handle_, rule.mode, static_cast<DWORD>(std::max<LONG>(preStart, 0)), post)) {
    return ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid, "Error setting mode.  VqxError: %u.",
                                static_cast<unsigned>(e));
  }
  DWORD clock = 0;
  switch (clockSource_) {
    case dcsExternal:
      clock = TakesExternalCode3(deviceType_) ? 3 : 2;
      break;
    case dcsMaster:
      // The /2000 devices without a slave clock run as master on their own clock.
      clock = SupportsSlaveClock(deviceType_) ? 0x2003 : 0;
      break;
    case dcsSlave:
      clock = 0x4003;
      break;
    default:
      clock = 0;
  }
  if (api.vyxSetClockSource(handle_, clock) != VYX_ERROR_NONE) {
    return ReportDeviceError(VYX_E_SETUP_FAILED, "Error setting clock source while arming");
  }
  RETURN_IF_FAILED(LoadScanList(true, true));
  RETURN_IF_FAILED(SetTriggers(config));
  RETURN_IF_FAILED(SetRates(config));
  RETURN_IF_FAILED(PrepareTransferBuffer(config));
  if (const LONG e = api.vyxStartTransfer(handle_)) return ReportHardwareError(e, ClassId(), IDevice::iid);
  if (const LONG e = api.vyxArm(handle_)) return ReportHardwareError(e, ClassId(), IDevice::iid);
  NotePacedRate(config);
  UpdateState();
  return StartTransferThread();
}

HRESULT Device::SetTriggers(IConfig* config) {
  const HardwareApi& api = Hardware();
  CComPtr<IStart> start;
  RETURN_IF_FAILED(config->get_SelectedStart(&start));
  LONG e = VYX_ERROR_NONE;
  // By model: the Pelmora112 shares its type bit with a Tremolux unit.
  if (IsTremoluxModel()) {
    CComPtr<_IIntStart> inner;
    RETURN_IF_FAILED(start.QueryInterface(&inner));
    LONG count = 0;
    LONG* arrays[6] = {};
    FLOAT* levels = nullptr;
    FLOAT* variances = nullptr;
    RETURN_IF_FAILED(inner->FetchEnchancedVqxValues(&count, &arrays[0], &arrays[1], &arrays[2], &arrays[3], &levels,
                                                   &variances, &arrays[4], &arrays[5]));
    e = api.vyxSetMultiChannelTrigger(handle_, arrays[0], arrays[1], arrays[2], arrays[3], levels, variances,
                                      arrays[4], static_cast<DWORD>(std::max<LONG>(count, 0)), arrays[5]);
    for (LONG* array : arrays) CoTaskMemFree(array);
    CoTaskMemFree(levels);
    CoTaskMemFree(variances);
  } else {
    CComPtr<_IIntCondition> condition;
    RETURN_IF_FAILED(start.QueryInterface(&condition));
    VARIANT_BOOL listed = 0;
    if (FAILED(condition->IsParentChannelInScanList(&listed))) {
      return ReportDeviceError(VYX_E_SETUP_FAILED, "The start condition's parent channel is not in the scan list.");
    }
    LONG v[6] = {};
    FLOAT level = 0;
    FLOAT variance = 0;
    RETURN_IF_FAILED(condition->FetchVqxValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &level, &variance));
    e = api.vyxSetTriggerEvent(handle_, v[0], v[1], v[2], v[3], v[4], v[5], level, variance, 0);
  }
  if (e == kLibraryLevelRefused) return ReportHardwareError(e, ClassId(), IDevice::iid);
  if (e != VYX_ERROR_NONE) {
    return ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid,
                                "Error setting start condition.  VqxError: %d.", static_cast<int>(e));
  }

  CComPtr<IStop> stop;
  RETURN_IF_FAILED(config->get_SelectedStop(&stop));
  CComPtr<_IIntCondition> condition;
  RETURN_IF_FAILED(stop.QueryInterface(&condition));
  VARIANT_BOOL listed = 0;
  if (FAILED(condition->IsParentChannelInScanList(&listed))) {
    return ReportDeviceError(VYX_E_SETUP_FAILED, "The stop condition's parent channel is not in the scan list.");
  }
  LONG v[6] = {};
  FLOAT level = 0;
  FLOAT variance = 0;
  RETURN_IF_FAILED(condition->FetchVqxValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &level, &variance));
  constexpr LONG kSoftwareSource = 1;
  if (v[0] != kSoftwareSource || IsSeries2000Device(deviceType_)) {
    e = api.vyxSetTriggerEvent(handle_, v[0], v[1], v[2], v[3], v[4], v[5], level, variance, 1);
    if (e != VYX_ERROR_NONE) {
      return ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid,
                                  "Error setting stop condition.  VqxError: %d.", static_cast<int>(e));
    }
  }
  return S_OK;
}

void Device::NotePacedRate(IConfig* config) {
  constexpr LONG kPacedMilliseconds = 67;
  constexpr LONG kPacedNanoseconds = 68;
  FLOAT desired = 0;
  DWORD ms = 0;
  DWORD ns = 0;
  const HardwareApi& api = Hardware();
  const bool answered = SUCCEEDED(StoredScanRate(config, &desired)) &&
                        api.vyxGetInfo(handle_, 0, kPacedMilliseconds, &ms) == VYX_ERROR_NONE &&
                        api.vyxGetInfo(handle_, 0, kPacedNanoseconds, &ns) == VYX_ERROR_NONE;
  const double period = static_cast<double>(ms) * 1e6 + static_cast<double>(ns);
  const std::lock_guard lock(ObjectLock());
  paced_.reset();
  if (answered && period > 0) paced_ = PacedRate{desired, samplesPerScan_, static_cast<FLOAT>(1e9 / period)};
}

HRESULT Device::SetRates(IConfig* config) {
  const HardwareApi& api = Hardware();
  FLOAT actual = 0;
  if (clockSource_ == dcsInternal || clockSource_ == dcsMaster) {
    FLOAT rate = 0;
    RETURN_IF_FAILED(StoredScanRate(config, &rate));
    // The stored rate may pass the limits by the 1 Hz they are met within:
    // past the highest the pacer runs at the highest, below the lowest no
    // pacer of this device runs at all.
    FLOAT paced = 0;
    FLOAT lowest = 0;
    FLOAT highest = 0;
    RETURN_IF_FAILED(FetchRates(rate, &paced, &lowest, &highest));
    if (rate < lowest) {
      return ReportFormattedError(VYX_E_RATE_OUT_OF_RANGE, ClassId(), IDevice::iid,
                                  "Scan rate %s Hz is below %s Hz, the lowest rate this device paces.",
                                  GcvtText(rate, 7).c_str(), GcvtText(lowest, 7).c_str());
    }
    rate = std::min(rate, highest);
    if (const LONG e = api.vyxSetRate(handle_, 1, 1, rate, &actual)) {
      return ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid, "Error setting scan rate.  VqxError: %u.",
                                  static_cast<unsigned>(e));
    }
    if (IsTremoluxModel() && api.vyxSetRate(handle_, 1, 0, PreStartRate(rate), &actual) != VYX_ERROR_NONE) {
      return ReportDeviceError(VYX_E_SETUP_FAILED, "Failed to set pre-trigger rate");
    }
    return S_OK;
  }
  if (clockSource_ == dcsExternal) {
    const auto rule = std::ranges::find(kDivisorRules, deviceType_, &DivisorRule::type);
    if (rule != kDivisorRules.end() &&
        api.vyxSetRate(handle_, 2, 1, static_cast<float>(ArmClockDivisor()), &actual) != VYX_ERROR_NONE) {
      return ReportDeviceError(VYX_E_SETUP_FAILED, rule->failure);
    }
  }
  return S_OK;
}

HRESULT Device::SimArm(LONG channelCount) {
  JoinTransferThread();
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    CComPtr<IConfig> config;
    RETURN_IF_FAILED(FetchConfig(config));
    {
      const std::lock_guard lock(ObjectLock());
      run_.SetHoldsHandle(false);  // a simulated run needs no handle
    }
    try {
      ResetRun(channelCount, true);
    } catch (const std::bad_alloc&) {
      return ReportDeviceError(VYX_E_OUT_OF_MEMORY);  // the run's buffer cannot be had
    }
    CComPtr<IStop> stop;
    CComPtr<IStart> start;
    RETURN_IF_FAILED(config->get_SelectedStop(&stop));
    RETURN_IF_FAILED(config->get_SelectedStart(&start));
    if (!stop || !start) return ReportDeviceError(VYX_E_NULL_POINTER);
    StopType stopType = sptScanCount;
    StartType startType = sttImmediate;
    LONG preStart = 0;
    RETURN_IF_FAILED(stop->get_StopType(&stopType));
    RETURN_IF_FAILED(start->get_StartType(&startType));
    RETURN_IF_FAILED(config->get_PreStartScanCount(&preStart));
    if (preStart > 0) {
      return ReportDeviceError(VYX_E_NOT_SUPPORTED,
                               "Collecting pre-trigger scans in not currently supported in SimulatedMode.");
    }
    if (startType != sttImmediate) {
      return ReportDeviceError(VYX_E_INVALID_START,
                               "Invalid start condition.  Only Immediate Start is currently supported in "
                               "SimulatedMode.");
    }
    if (stopType != sptScanCount && stopType != sptManual) {
      return ReportDeviceError(VYX_E_INVALID_STOP,
                               "Invalid stop condition.  ScanCount and Manual are the only currently supported stop "
                               "conditions when using SimulatedMode.");
    }
    RETURN_IF_FAILED(LoadScanList(false, true));
    for (IExpansion* expansion : expansions_) {
      CComPtr<_IIntExpansion> inner;
      RETURN_IF_FAILED(expansion->QueryInterface(_IIntExpansion::iid, reinterpret_cast<void**>(&inner)));
    }
    RETURN_IF_FAILED(PrepareTransferBuffer(config));
    UpdateState();
    return StartTransferThread();
  });
}

// ---- ending a run ----

HRESULT Device::VqxDisarm() { return ReleaseRunHardware(false); }

HRESULT Device::ReleaseRunHardware(bool aside) {
  HardwareRelease::Work work{VYX_INVALID_HANDLE, false, false};
  {
    const std::lock_guard lock(ObjectLock());
    // Only the run's own use is given back, once: a second disarm must not
    // close a handle that ManualLock or a later run holds.
    if (!run_.TakeHandle()) return S_OK;
    work.handle = handle_;
    work.disarm = handle_ != VYX_INVALID_HANDLE;
    work.close = DropUse() != VYX_INVALID_HANDLE;
  }
  if (work.handle == VYX_INVALID_HANDLE) return S_OK;
  if (!aside) return HardwareRelease::Run(Hardware(), work) ? S_OK : S_FALSE;
  release_.Start(Hardware(), work);
  return S_OK;
}

HRESULT Device::EndByUser(AcqCompletionStatus completion) {
  LONG handle = VYX_INVALID_HANDLE;
  bool simulated = false;
  {
    const std::lock_guard lock(ObjectLock());
    handle = run_.HoldsHandle() ? handle_ : VYX_INVALID_HANDLE;
    simulated = run_.Simulated();
  }
  // A user abort is kept by the thread's close of the run; a completion it
  // may set itself.
  if (completion == acsUserAborted) put_CompletionStatus(completion);
  if (handle != VYX_INVALID_HANDLE) Hardware().vyxDisarm(handle);
  // A simulated run has no hardware to stop: its thread ends instead.
  if (simulated) put_ExitThread(1);
  put_CompletionStatus(completion);
  UpdateState();
  return S_OK;
}

HRESULT Device::UserStop() { return EndByUser(acsComplete); }

HRESULT Device::UserDisarm() { return EndByUser(acsUserAborted); }

HRESULT Device::Abort() {
  // The thread goes first: left running it would later disarm and close
  // whatever handle the device holds then, a next run's included.
  put_CompletionStatus(acsUserAborted);
  JoinTransferThread();
  // ManualLock's use and the run's are given back aside: the caller does not
  // wait on the unit's teardown.
  LONG manualHandle = VYX_INVALID_HANDLE;
  {
    const std::lock_guard lock(ObjectLock());
    if (manualLock_) {
      manualLock_ = 0;
      manualHandle = DropUse();
    }
  }
  if (manualHandle != VYX_INVALID_HANDLE) release_.Start(Hardware(), {manualHandle, false, true});
  ReleaseRunHardware(true);
  put_ExitThread(1);
  put_CompletionStatus(acsUserAborted);
  const HRESULT hr = Clear();
  UpdateState();
  return hr;
}

HRESULT Device::Clear() {
  put_ExitThread(1);
  JoinTransferThread();
  // Gives back a handle only the run held, aside; one ManualLock holds is given back below.
  ReleaseRunHardware(true);
  put_ManualLock(0);
  const HRESULT hr = CloseBuffer(TRUE);
  const std::lock_guard lock(ObjectLock());
  run_.ResetBuffer(static_cast<std::size_t>(bufferSize_));
  return hr;
}

HRESULT Device::VqxTrigger() {
  if (Hardware().vyxSoftwareTrigger(handle_) != VYX_ERROR_NONE) {
    return ReportDeviceError(VYX_E_HARDWARE_CALL, "Trigger failed.");
  }
  return S_OK;
}

}  // namespace quendo
