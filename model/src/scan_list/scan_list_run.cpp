// The run operations: each walks the device table in table order, device by
// device, and the aggregates read the acquisition's state from its devices.
#include <algorithm>
#include <array>
#include <limits>

#include "com/ccombstr.h"
#include "com/guarded.h"
#include "com/safe_array.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/errors.h"
#include "scan_list/scan_list.h"
#include "scan_list/scan_place.h"

namespace quendo {

namespace {

// The start kinds a run over several devices may start on: the devices are
// triggered one after the other, so only starts that do not watch a channel.
constexpr auto kMultiDeviceStarts =
    std::to_array<StartType>({sttImmediate, sttManual, sttTTLHigh, sttTTLLow, sttTTLRising, sttTTLFalling});
constexpr auto kMultiDeviceStops = std::to_array<StopType>({sptScanCount, sptManual});

template <class F>
HRESULT Guard(F&& body) noexcept {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, std::forward<F>(body));
}

HRESULT SetupFailed(std::string_view text) { return ReportModelError(VYX_E_SETUP_FAILED, CLSID_Acq, IAcq::iid, text); }

// What a run over several devices asks of the configuration.
HRESULT CheckMultiDeviceConfig(IConfig* config) {
  if (!config) return E_NOINTERFACE;
  CComPtr<IStart> start;
  RETURN_IF_FAILED(config->get_SelectedStart(&start));
  if (!start) return VYX_E_NULL_POINTER;
  StartType startType = sttImmediate;
  RETURN_IF_FAILED(start->get_StartType(&startType));
  if (std::ranges::find(kMultiDeviceStarts, startType) == kMultiDeviceStarts.end()) {
    return SetupFailed("For multiple-device acquisitions, the only valid start conditions are Immediate and Manual.");
  }
  CComPtr<IStop> stop;
  RETURN_IF_FAILED(config->get_SelectedStop(&stop));
  if (!stop) return VYX_E_NULL_POINTER;
  StopType stopType = sptScanCount;
  RETURN_IF_FAILED(stop->get_StopType(&stopType));
  if (std::ranges::find(kMultiDeviceStops, stopType) == kMultiDeviceStops.end()) {
    return SetupFailed("For multiple-device acquisitions, the only valid Stop conditions are ScanCount and Manual.");
  }
  LONG preStart = 0;
  RETURN_IF_FAILED(config->get_PreStartScanCount(&preStart));
  if (preStart != 0) return SetupFailed("For multiple-device acquisitions, the PreStartScanCount must be zero.");
  return S_OK;
}

// The smallest of a count the devices answer; a device that fails is skipped.
template <class T, class Read>
HRESULT MinimumOver(const auto& devices, T* result, Read read) {
  if (!result) return VYX_E_NULL_POINTER;
  *result = 0;
  HRESULT last = S_OK;
  bool any = false;
  for (const auto& live : devices) {
    T value{};
    last = read(live.device.Get(), &value);
    if (FAILED(last)) continue;
    *result = any ? std::min(*result, value) : value;
    any = true;
  }
  return last;
}

}  // namespace

template <class Step>
HRESULT ScanList::WalkDevices(Step step) {
  HRESULT last = S_OK;
  for (const LiveDevice& live : LiveDevices()) {
    last = step(live);
    if (FAILED(last)) break;
  }
  return last;
}

// ---- arming and the run controls ----

HRESULT ScanList::ArmDevices(VARIANT_BOOL simulated) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    RETURN_IF_FAILED(CheckNotArmed());
    {
      const std::lock_guard lock(ObjectLock());
      simulated_ = simulated != 0;
      startRefusal_ = S_OK;
      startError_.Release();
    }
    RebuildDeviceTable();
    if (DeviceCount() > 1) RETURN_IF_FAILED(CheckMultiDeviceConfig(ParentOf(GetUnknown()).As<IConfig>()));
    RETURN_IF_FAILED(AgreeOnRunRate());
    HRESULT result = SubscribeToDevices();
    const CComPtr<IScanList> self(this);
    if (SUCCEEDED(result)) {
      result = WalkDevices([&](const LiveDevice& live) {
        if (simulated) return live.device->SimArm(live.count);
        CComBSTR noName(u"");
        RETURN_IF_FAILED(live.device->VqxOpenDevice(noName));
        return live.device->VqxArmDevice(self, live.count);
      });
    }
    if (SUCCEEDED(result) && DeviceCount() == 0)
      result = ReportModelError(VYX_E_EMPTY_SCAN_LIST, CLSID_ScanList, IScanList::iid);
    if (SUCCEEDED(result) && !simulated) result = SettleRunRate();
    if (SUCCEEDED(result)) {
      // A listener that could not take the run (its data file) fails the arm.
      const std::lock_guard lock(ObjectLock());
      if (FAILED(startRefusal_)) {
        result = startRefusal_;
        SetErrorInfo(0, startError_.Get());
      }
    }
    if (FAILED(result)) UnsubscribeToDevices();
    return result;
  });
}

HRESULT ScanList::TriggerDevices() {
  if (IsSimulated()) return S_OK;  // nothing to trigger: software makes the data
  return Guard([&] { return WalkDevices([](const LiveDevice& live) { return live.device->VqxTrigger(); }); });
}

HRESULT ScanList::StopDevices() {
  return Guard([&] { return WalkDevices([](const LiveDevice& live) { return live.device->UserStop(); }); });
}

HRESULT ScanList::DisarmDevices() {
  return Guard([&] { return WalkDevices([](const LiveDevice& live) { return live.device->UserDisarm(); }); });
}

HRESULT ScanList::Abort() {
  return Guard([&] { return WalkDevices([](const LiveDevice& live) { return live.device->Abort(); }); });
}

HRESULT ScanList::FlushBuffers(LONG scans) {
  return Guard(
      [&] { return WalkDevices([scans](const LiveDevice& live) { return live.device->FlushBuffer(scans); }); });
}

// ---- aggregates ----

HRESULT ScanList::AggregateActive(bool* active) {
  const std::vector<LiveDevice> devices = LiveDevices();
  *active = !devices.empty();
  HRESULT last = S_OK;
  for (const LiveDevice& live : devices) {
    AcqState state = asIdle;
    last = live.device->get_Status(&state);
    if (SUCCEEDED(last) && state == asIdle) {
      *active = false;
      break;
    }
  }
  return last;
}

HRESULT ScanList::AggregateStatus(AcqState* state) {
  const std::vector<LiveDevice> devices = LiveDevices();
  *state = devices.empty() ? asIdle : asTransferring;
  for (const LiveDevice& live : devices) {
    AcqState one = asIdle;
    RETURN_IF_FAILED(live.device->get_Status(&one));
    *state = std::min(*state, one);
  }
  return S_OK;
}

HRESULT ScanList::AggregateCompletion(AcqCompletionStatus* status) {
  *status = acsComplete;
  for (const LiveDevice& live : LiveDevices()) {
    AcqCompletionStatus one = acsComplete;
    RETURN_IF_FAILED(live.device->get_CompletionStatus(&one));
    *status = std::max(*status, one);
  }
  return S_OK;
}

bool ScanList::AnyDeviceBusy() {
  return std::ranges::any_of(LiveDevicePointers(), [](const CComPtr<_IIntScanListDevice>& device) {
    AcqState state = asIdle;
    return SUCCEEDED(device->get_Status(&state)) && state != asIdle;
  });
}

HRESULT ScanList::get_Active(VARIANT_BOOL* active) {
  if (!active) return VYX_E_NULL_POINTER;
  *active = VARIANT_FALSE;
  return Guard([&] {
    bool value = false;
    const HRESULT hr = AggregateActive(&value);
    *active = value ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT ScanList::get_Status(AcqState* state) {
  if (!state) return VYX_E_NULL_POINTER;
  return Guard([&] { return AggregateStatus(state); });
}

HRESULT ScanList::get_CompletionStatus(AcqCompletionStatus* status) {
  if (!status) return VYX_E_NULL_POINTER;
  return Guard([&] {
    RETURN_IF_FAILED(AggregateCompletion(status));
    // The devices report their end before the list has let them go; until
    // then the list is still armed, and a client that took the run for over
    // could not set it up again.
    const std::lock_guard lock(ObjectLock());
    if (subscribed_) *status = acsPending;
    return S_OK;
  });
}

HRESULT ScanList::get_TotalScans(DOUBLE* scans) {
  return Guard([&] {
    return MinimumOver(LiveDevices(), scans, [](_IIntScanListDevice* d, DOUBLE* v) { return d->get_TotalScans(v); });
  });
}

HRESULT ScanList::get_AvailableScans(LONG* scans) {
  return Guard([&] {
    return MinimumOver(LiveDevices(), scans, [](_IIntScanListDevice* d, LONG* v) { return d->get_AvailableScans(v); });
  });
}

HRESULT ScanList::get_AvailableDataEventScans(LONG* scans) {
  return Guard([&] {
    return MinimumOver(LiveDevices(), scans,
                       [](_IIntScanListDevice* d, LONG* v) { return d->get_AvailableDataEventScans(v); });
  });
}

HRESULT ScanList::get_DataAccessDone(VARIANT_BOOL* done) {
  if (!done) return VYX_E_NULL_POINTER;
  *done = VARIANT_TRUE;
  return Guard([&] {
    HRESULT last = S_OK;
    for (const LiveDevice& live : LiveDevices()) {
      VARIANT_BOOL one = VARIANT_TRUE;
      last = live.device->get_DataAccessDone(&one);
      if (SUCCEEDED(last) && !one) {
        *done = VARIANT_FALSE;
        break;
      }
    }
    return last;
  });
}

// ---- scans of all devices in list order ----

namespace {

HRESULT NoScans() { return ReportModelError(VYX_E_NO_SCANS, CLSID_ScanList, IScanList::iid); }

// Copies a device's block of `scans` scans of its k values to the places of
// its items in the assembled scans (width values each).
HRESULT Scatter(const com::SafeArray& block, std::size_t scans, std::span<const LONG> positions,
                com::SafeArrayAccess<float>& out, std::size_t width) {
  const com::SafeArrayAccess<float> in(block.Get());
  const std::size_t k = positions.size();
  if (!in) return in.Result();
  if (in.size() < scans * k) return E_UNEXPECTED;
  for (std::size_t s = 0; s < scans; ++s) {
    for (std::size_t i = 0; i < k; ++i) {
      const auto position = static_cast<std::size_t>(positions[i]);
      if (position < width) out[s * width + position] = in[s * k + i];
    }
  }
  return S_OK;
}

// A device whose block is already the assembled scans: the only device,
// delivering every item of the list in list order.
template <class Devices>
bool BlockIsTheScans(const Devices& devices, std::size_t width) {
  if (devices.size() != 1 || devices.front().positions.size() != width) return false;
  const auto& positions = devices.front().positions;
  for (std::size_t i = 0; i < width; ++i) {
    if (positions[i] != static_cast<LONG>(i)) return false;
  }
  return true;
}

// Whether every device holds `scans` scans for the data-event reader (or,
// with `user`, the user's): VYX_E_NO_SCANS when one holds fewer.
template <class Devices>
HRESULT EveryDeviceHolds(const Devices& devices, LONG scans, bool user) {
  for (const auto& live : devices) {
    LONG available = 0;
    RETURN_IF_FAILED(user ? live.device->get_AvailableScans(&available)
                          : live.device->get_AvailableDataEventScans(&available));
    if (available < scans) return NoScans();
  }
  return S_OK;
}

// Whether some device delivers every place of the scans.
template <class Devices>
bool EveryPlaceDelivered(const Devices& devices, std::size_t width) {
  std::vector<bool> delivered(width, false);
  for (const auto& live : devices) {
    for (const LONG position : live.positions) {
      if (position >= 0 && static_cast<std::size_t>(position) < width) delivered[static_cast<std::size_t>(position)] = true;
    }
  }
  return std::find(delivered.begin(), delivered.end(), false) == delivered.end();
}

}  // namespace

// Every device must deliver its share, or the call fails and no device has
// given up any scans: a read that takes scans first checks that each device
// holds enough, and the user reader copies every block before any device
// moves past them.
HRESULT ScanList::AssembleScans(LONG scans, SAFEARRAY** data, ScanSource source, VARIANT_BOOL advance,
                                VARIANT_BOOL peekNewest) {
  if (!data) return VYX_E_NULL_POINTER;
  *data = nullptr;
  if (scans < 0) return ReportModelError(VYX_E_INVALID_VALUE, CLSID_ScanList, IScanList::iid);
  const std::vector<LiveDevice> devices = LiveDevices();
  const bool takes = source == ScanSource::DataEvent || advance;
  if (takes) RETURN_IF_FAILED(EveryDeviceHolds(devices, scans, source == ScanSource::User));
  // One place per list item: an item no device delivers stays 0.
  const auto width = static_cast<std::size_t>(Count());
  const auto n = static_cast<std::size_t>(scans);
  if (width != 0 && n > std::numeric_limits<ULONG>::max() / width)
    return ReportModelError(VYX_E_OUT_OF_MEMORY, CLSID_ScanList, IScanList::iid);
  const auto blockOf = [&](const LiveDevice& live, com::SafeArray& block) {
    if (source == ScanSource::DataEvent) return live.device->FetchEventBuffer(scans, &block);
    // The user reader moves only once every block is in hand (below).
    return live.device->DeviceBuffer(scans, VARIANT_FALSE, advance ? VARIANT_FALSE : peekNewest, &block);
  };
  com::SafeArray result;
  if (BlockIsTheScans(devices, width)) {
    // Handed out as it is: no second array, no second copy.
    RETURN_IF_FAILED(blockOf(devices.front(), result));
  } else {
    result = com::SafeArray::CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(n * width));
    com::SafeArrayAccess<float> out(result.Get());
    if (!out) return ReportModelError(VYX_E_OUT_OF_MEMORY, CLSID_ScanList, IScanList::iid);
    if (!EveryPlaceDelivered(devices, width)) std::fill(out.begin(), out.end(), 0.0f);
    for (const LiveDevice& live : devices) {
      com::SafeArray block;
      RETURN_IF_FAILED(blockOf(live, block));
      RETURN_IF_FAILED(Scatter(block, n, live.positions, out, width));
    }
  }
  if (source == ScanSource::User && advance) {
    for (const LiveDevice& live : devices) RETURN_IF_FAILED(live.device->FlushBuffer(scans));
  }
  *data = result.Detach();
  return S_OK;
}

HRESULT ScanList::FetchInterleavedBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL peekNewest, SAFEARRAY** data) {
  return com::Guarded(CLSID_ScanList, IScanList::iid,
                      [&] { return AssembleScans(scans, data, ScanSource::User, advance, peekNewest); });
}

HRESULT ScanList::FetchDataEventBuffer(LONG scans, SAFEARRAY** data) {
  return com::Guarded(CLSID_ScanList, IScanList::iid,
                      [&] { return AssembleScans(scans, data, ScanSource::DataEvent, VARIANT_TRUE, VARIANT_FALSE); });
}

HRESULT ScanList::SkipDataEventScans(LONG scans) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    if (scans < 0) return ReportModelError(VYX_E_INVALID_VALUE, CLSID_ScanList, IScanList::iid);
    const std::vector<LiveDevice> devices = LiveDevices();
    RETURN_IF_FAILED(EveryDeviceHolds(devices, scans, false));
    for (const LiveDevice& live : devices) RETURN_IF_FAILED(live.device->SkipEventBuffer(scans));
    return S_OK;
  });
}

}  // namespace quendo
