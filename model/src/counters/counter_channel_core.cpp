/*
 * Keeps one counter channel's mode, edge and last count, and turns them into hardware calls,
 * scan-list numbers and saved properties. Start, Stop and Reset go through RunDirect, which sends
 * a constant table of option steps picked by operation and width; Read and Update go through
 * ReadHardware. Both paths borrow the device handle from WithDeviceHandle. A mode change also
 * rewrites the unit list of the scannable base, so PutMode is the place where mode and units are
 * kept in step. A wide channel drives two hardware counters, the high half lying
 * kHighCounterOffset above the low one.
 */
#include "counters/counter_channel_core.h"

#include <array>
#include <span>

#include "base/deliver.h"
#include "channels/series2000_conditions.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_CounterChannel, ICounterChannel::iid, text);
}

constexpr std::string_view kNoAsynchronousCalls = "Tremolux counters do not support asynchronous calls.";

// ---- the units each counting mode allows, the first the fallback after RawData ----

struct ModeUnits {
  CounterMode mode;
  std::array<UnitType, 3> units;  // utUnknown: none
  // Used when the channel's present unit is not in the new mode's list: a channel in kHz switched
  // to Totalize falls back to utCounts, and one in counts switched to PulseRate falls back to
  // utHz. utRawData is in all three rows and so survives a switch.
  UnitType fallback;
};
constexpr std::array<ModeUnits, 3> kModeUnits = {{
    {cmTotalize, {utRawData, utCounts, utUnknown}, utCounts},
    {cmPulseCount, {utRawData, utCounts, utUnknown}, utCounts},
    {cmPulseRate, {utRawData, utHz, utKHz}, utHz},
}};

// ---- the direct operations: option steps sent to the hardware API ----

enum class StepValue { kEdge, kZero, kOne, kTwo, kTotalizeOnly };
// One row of a direct operation. kEdge is resolved from rising_ when the step runs, kZero, kOne
// and kTwo are fixed numbers, and kTotalizeOnly sends nothing: it tests the mode and either ends
// the operation or lets the next row run.
struct OptionStep {
  LONG option;      // vyxSetOption's option code (unused by kTotalizeOnly)
  StepValue value;
  LONG offset;      // 0: counter n; kHighCounterOffset: its high half
  std::string_view failure;
};

constexpr LONG kModeOption = 8193;
constexpr LONG kModeEnable = 8194;
constexpr LONG kControl = 8195;
constexpr LONG kEdge = 8197;
constexpr std::string_view kEdgeFailed = "Could not set counter edge detection.";
constexpr std::string_view kModeFailed = "Could not set counter mode.";
constexpr std::string_view kEnableFailed = "Could not set counter mode";
constexpr std::string_view kStartFailed = "Could not start counter.";
constexpr std::string_view kStopFailed = "Could not stop counter.";
constexpr std::string_view kResetFailed = "Could not set reset counter.";
constexpr LONG H = kHighCounterOffset;

// Sits after the edge and mode options but before the enable and control steps in both start
// tables, so a channel in another mode is refused before its counter is enabled or started.
constexpr OptionStep kModeCheck{0, StepValue::kTotalizeOnly, 0, {}};
constexpr OptionStep kStart16[] = {{kEdge, StepValue::kEdge, 0, kEdgeFailed},
                                   {kModeOption, StepValue::kZero, 0, kModeFailed},
                                   kModeCheck,
                                   {kModeEnable, StepValue::kOne, 0, kEnableFailed},
                                   {kControl, StepValue::kOne, 0, kStartFailed}};
// The halves get different values for kModeOption, 0 for the low counter and 1 for the high one,
// while the remaining options are the same for both. Within an option the low half goes first.
constexpr OptionStep kStart32[] = {{kModeOption, StepValue::kZero, 0, kModeFailed},
                                   {kModeOption, StepValue::kOne, H, kModeFailed},
                                   {kEdge, StepValue::kEdge, 0, kEdgeFailed},
                                   {kEdge, StepValue::kEdge, H, kEdgeFailed},
                                   kModeCheck,
                                   {kModeEnable, StepValue::kOne, 0, kEnableFailed},
                                   {kModeEnable, StepValue::kOne, H, kEnableFailed},
                                   {kControl, StepValue::kOne, 0, kStartFailed},
                                   {kControl, StepValue::kOne, H, kStartFailed}};
constexpr OptionStep kStop16[] = {{kControl, StepValue::kZero, 0, kStopFailed}};
constexpr OptionStep kStop32[] = {{kControl, StepValue::kZero, 0, kStopFailed},
                                  {kControl, StepValue::kZero, H, kStopFailed}};
constexpr OptionStep kReset16[] = {{kControl, StepValue::kTwo, 0, kResetFailed}};
constexpr OptionStep kReset32[] = {{kControl, StepValue::kTwo, 0, kResetFailed},
                                   {kControl, StepValue::kTwo, H, kResetFailed}};

// RunDirect uses the number of the Direct enumerator as the index, so the rows must stay in the
// order kStart, kStop, kReset, and a new operation needs its row at the matching place.
struct DirectSteps {
  std::span<const OptionStep> narrow;
  std::span<const OptionStep> wide;
  bool narrowRefusesTremolux;  // 32-bit channels always refuse a Tremolux unit
};
// Indexed by CounterChannelCore::Direct.
const DirectSteps kDirectSteps[] = {
    {kStart16, kStart32, false},
    {kStop16, kStop32, false},
    {kReset16, kReset32, true},
};

// vyxReadIO's address of a counter: I/O type 2, port 26, expansion port 2.
constexpr LONG kCounterIoType = 2;
constexpr LONG kCounterPort = 26;
constexpr LONG kCounterExpansionPort = 2;

// The hardware handle of the channel's device, given back on every path.
template <class Body>
HRESULT WithDeviceHandle(VyxObject& channel, Body&& body) {
  // The channel's parent is its counter, and the counter's parent has to answer _IIntDevice. A
  // missing link ends the call before a handle is requested, so there is nothing to release.
  const CComPtr<IVyxBase> counter = channel.ParentAs<IVyxBase>();
  if (!counter) return VYX_E_NULL_POINTER;
  CComPtr<IVyxBase> parent;
  RETURN_IF_FAILED(counter->get_Parent(&parent));
  if (!parent) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> device;
  RETURN_IF_FAILED(parent.QueryInterface(&device));
  LONG handle = -1;
  RETURN_IF_FAILED(device->GetVqxHandle(&handle));
  const HRESULT result = body(handle);
  const HRESULT released = device->ReleaseVqxHandle();
  // The body's failure outranks that of the release, since it tells the caller what went wrong
  // first. When the body succeeded, a failed release becomes the answer.
  return FAILED(result) ? result : released;
}

}  // namespace

// ---- life ----

HRESULT CounterChannelCore::Init() noexcept {
  return com::Guarded(CLSID_CounterChannel, _IIntBase::iid, [&]() -> HRESULT {
    self_.SetObjectType(otCounterChannel);
    scannable_.SetScannable(true);
    scannable_.SetEngrUnitsUnchecked(utCounts);
    scannable_.SetChannelWord(400000);
    mode_ = cmTotalize;
    value_ = 0.0f;
    rising_ = true;
    // The channel is appended after Init: its future position.
    if (const CComPtr<ICounter> counter = self_.ParentAs<ICounter>()) {
      // The id is a best effort: a counter whose collection is still empty gives 0 + 1 = 1, and
      // when the collection or its count cannot be had the id is left alone and Init goes on.
      CComPtr<ICounterChannels> channels;
      LONG count = 0;
      if (SUCCEEDED(counter->get_Channels(&channels)) && channels && SUCCEEDED(channels->get_Count(&count)))
        self_.SetId(count + 1);
      // The lookups above may fail without failing Init, so error information they left behind
      // must not reach the caller.
      SetErrorInfo(0, nullptr);
    }
    RETURN_IF_FAILED(scannable_.Units()->Add(utCounts));
    if (IsSeries2000Device(scannable_.FetchDeviceType())) {
      for (LONG kind : kSeries2000DigitalStops) RETURN_IF_FAILED(scannable_.StopConditions()->Add(kind, nullptr));
      for (LONG kind : kSeries2000DigitalStarts) RETURN_IF_FAILED(scannable_.StartConditions()->Add(kind, nullptr));
    }
    RETURN_IF_FAILED(self_.SetName(kind_.channelName));
    // PutMode refuses Totalize on these devices, so a wide channel starts in PulseCount instead.
    // The mode is stored directly; utCounts, chosen and added above, belongs to PulseCount as
    // well.
    if (kind_.wide && OnTremolux()) mode_ = cmPulseCount;
    return S_OK;
  });
}

bool CounterChannelCore::OnTremolux() const noexcept { return IsTremoluxDevice(scannable_.FetchDeviceType()); }

// ---- mode and edge ----

HRESULT CounterChannelCore::GetMode(CounterMode* mode) const noexcept {
  return Deliver(mode, static_cast<CounterMode>(mode_.load()));
}

HRESULT CounterChannelCore::PutMode(CounterMode mode) noexcept {
  // Setting the present mode again succeeds without touching the unit list or asking for the
  // device type.
  if (mode == mode_) return S_OK;
  return com::Guarded(CLSID_CounterChannel, ICounterChannel::iid, [&]() -> HRESULT {
    const ModeUnits* row = nullptr;
    for (const ModeUnits& candidate : kModeUnits)
      if (candidate.mode == mode) row = &candidate;
    if (!row) return Report(VYX_E_INVALID_VALUE, "Invalid counter mode -- must be Totalize, PulseCount, or PulseRate.");
    if (mode == cmTotalize && OnTremolux())
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, "Tremolux counters do not support Totalize mode.");
    // Both refusals come before this point, so a mode that is invalid or unsupported leaves the
    // old mode, unit and unit list in place.
    SupportedUnits* units = scannable_.Units();
    RETURN_IF_FAILED(units->RemoveAll());
    bool current = false;
    for (UnitType unit : row->units) {
      if (unit == utUnknown) continue;
      RETURN_IF_FAILED(units->Add(unit));
      current = current || unit == scannable_.EngrUnits();
    }
    if (!current) scannable_.SetEngrUnitsUnchecked(row->fallback);
    mode_ = mode;
    return S_OK;
  });
}

HRESULT CounterChannelCore::GetRisingEdge(VARIANT_BOOL* rising) const noexcept {
  return Deliver(rising, rising_ ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CounterChannelCore::PutRisingEdge(VARIANT_BOOL rising) noexcept {
  // Any nonzero value counts as rising, not just VARIANT_TRUE. The edge is only stored here: the
  // hardware gets it from the kEdge steps of the next Start, and the scan list from the next
  // FetchScanFlags.
  rising_ = rising != 0;
  return S_OK;
}

// ---- direct hardware operations ----

LONG CounterChannelCore::FetchVqxCounter() noexcept {
  const CComPtr<ICounter> counter = self_.ParentAs<ICounter>();
  DeviceCounterPosition position = dcpCounter0;
  if (!counter || FAILED(counter->get_CounterPosition(&position))) {
    SetErrorInfo(0, nullptr);
    return -1;
  }
  // A position outside dcpCounter0 to dcpCounter3 gives the same -1 as a counter that cannot be
  // reached. The enumerator's own number serves as the hardware counter number.
  return position >= dcpCounter0 && position <= dcpCounter3 ? static_cast<LONG>(position) : -1;
}

HRESULT CounterChannelCore::RunDirect(Direct operation) noexcept {
  return com::Guarded(CLSID_CounterChannel, ICounterChannel::iid, [&]() -> HRESULT {
    const DirectSteps& steps = kDirectSteps[static_cast<int>(operation)];
    // Checked before the device handle is taken. On a Tremolux a 16-bit channel may Start and Stop
    // but not Reset, while a 32-bit channel is refused all three.
    if ((kind_.wide || steps.narrowRefusesTremolux) && OnTremolux())
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, kNoAsynchronousCalls);
    return WithDeviceHandle(self_, [&](LONG handle) -> HRESULT {
      const LONG n = FetchVqxCounter();
      // The hardware sees the options in table order, and the first failure ends the operation
      // with its own text; steps already sent are not undone.
      for (const OptionStep& step : kind_.wide ? steps.wide : steps.narrow) {
        float value = 0.0f;
        switch (step.value) {
          case StepValue::kTotalizeOnly:
            if (mode_ != cmTotalize)
              return Report(VYX_E_INVALID_VALUE,
                            "Invalid counter mode -- only Totalize mode amy be used with asynchronous counter "
                            "methods.");
            // Inside the switch, continue moves on to the next step of the loop, so the mode check
            // never reaches vyxSetOption.
            continue;
          case StepValue::kEdge: value = rising_ ? 1.0f : 0.0f; break;
          case StepValue::kZero: value = 0.0f; break;
          case StepValue::kOne: value = 1.0f; break;
          case StepValue::kTwo: value = 2.0f; break;
        }
        if (Hardware().vyxSetOption(handle, n + step.offset, 0, step.option, value) != 0)
          return Report(VYX_E_COUNTER, step.failure);
      }
      return S_OK;
    });
  });
}

HRESULT CounterChannelCore::Start() noexcept { return RunDirect(Direct::kStart); }
HRESULT CounterChannelCore::Stop() noexcept { return RunDirect(Direct::kStop); }
HRESULT CounterChannelCore::Reset() noexcept { return RunDirect(Direct::kReset); }

HRESULT CounterChannelCore::ReadHardware(FLOAT* value) noexcept {
  return WithDeviceHandle(self_, [&](LONG handle) -> HRESULT {
    const LONG n = FetchVqxCounter();
    DWORD low = 0;
    if (Hardware().vyxReadIO(handle, kCounterIoType, kCounterPort, n, kCounterExpansionPort, &low) != 0)
      return Report(VYX_E_COUNTER, "Could not read counter.");
    std::uint32_t count = low;
    if (kind_.wide) {
      DWORD high = 0;
      if (Hardware().vyxReadIO(handle, kCounterIoType, kCounterPort, n + kHighCounterOffset, kCounterExpansionPort,
                               &high) != 0)
        return Report(VYX_E_COUNTER, "Could not read counter.");
      // The high counter weighs 65536: low 5 and high 2 give 5 + 131072 = 131077, and two full
      // halves of 65535 give 4294967295, the largest 32-bit count. The FLOAT result is exact only
      // up to 16777216; larger counts may be rounded.
      count = static_cast<std::uint32_t>(low + high * 65536u);
    }
    *value = static_cast<FLOAT>(count);
    return S_OK;
  });
}

// Reads the hardware without changing value_, so GetValue still returns the older count until
// Update runs. The result is zeroed first, which means a refusal on a Tremolux leaves 0 there.
HRESULT CounterChannelCore::Read(FLOAT* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  *value = 0.0f;
  return com::Guarded(CLSID_CounterChannel, ICounterChannel::iid, [&]() -> HRESULT {
    if (kind_.wide && OnTremolux()) return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, kNoAsynchronousCalls);
    return ReadHardware(value);
  });
}

HRESULT CounterChannelCore::Update() noexcept {
  FLOAT value = 0.0f;
  // The count goes into a local first, so a failed read keeps the previous value_.
  RETURN_IF_FAILED(Read(&value));
  value_ = value;
  return S_OK;
}

HRESULT CounterChannelCore::GetValue(FLOAT* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  *value = value_;
  // The result is already filled when this refuses, so the caller receives the stored value along
  // with the error.
  if (kind_.wide && OnTremolux()) return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, kNoAsynchronousCalls);
  return S_OK;
}

// ---- units ----

HRESULT CounterChannelCore::ConvertToOutputUnits(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  switch (scannable_.EngrUnits()) {
    case utRawData:
    case utCounts:
    case utHz: *result = value; return S_OK;
    // Pulse rates arrive here in Hz, so 1500 becomes 1.5.
    case utKHz: *result = value * 0.001f; return S_OK;
    // An unexpected unit still passes the number through unchanged, beside the error.
    default: *result = value; return Report(VYX_E_INVALID_VALUE, "Cannot convert to desired output units.");
  }
}

HRESULT CounterChannelCore::ConvertFromOutputUnits(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  switch (scannable_.EngrUnits()) {
    case utCounts:
    case utHz: *result = value; return S_OK;
    // The inverse of the step in ConvertToOutputUnits: 1.5 kHz becomes 1500 Hz.
    case utKHz: *result = value * 1000.0f; return S_OK;
    default: *result = value; return Report(VYX_E_INVALID_VALUE, "Cannot convert from desired output units.");
  }
}

// ---- numbers for the scan list ----

HRESULT CounterChannelCore::FetchGain(FLOAT* gain) noexcept {
  if (!gain) return VYX_E_NULL_POINTER;
  *gain = 1.0f;
  // Other modes report plain counts and need no scan rate, so the parents are not visited. In
  // PulseRate, 50 counts per scan at a rate of 1000 become 50000 Hz once ConvertScans multiplies
  // by this gain.
  if (mode_ != cmPulseRate) return S_OK;
  // channel -> counter -> device -> acquisition
  CComPtr<IVyxBase> node = self_.ParentAs<IVyxBase>();
  for (int step = 0; step < 2; ++step) {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IVyxBase> parent;
    RETURN_IF_FAILED(node->get_Parent(&parent));
    node = parent;
  }
  if (!node) return VYX_E_NULL_POINTER;
  CComPtr<IAcq> acquisition;
  RETURN_IF_FAILED(node.QueryInterface(&acquisition));
  CComPtr<IConfig> config;
  RETURN_IF_FAILED(acquisition->get_Config(&config));
  return config->get_ScanRate(gain);
}

LONG CounterChannelCore::FetchScanFlags() const noexcept {
  // The parts are added, not or-ed, so the kind's base flags must leave these bits clear or a
  // carry would change others. A falling edge in PulseRate adds 0x20000 + 0x10000 = 0x30000.
  LONG flags = kind_.baseScanFlags;
  if (IsOstrane2000Board(scannable_.FetchDeviceType())) {
    // Preset because the getter's result is not checked: if it leaves the variable alone, the
    // interval counts as csi5us and no flag is added.
    ChannelSamplingInterval interval = csi5us;
    scannable_.GetSamplingInterval(&interval);
    if (interval != csi5us) flags += 0x800100;
  }
  // PulseCount and PulseRate share one flag; they differ only in the gain from FetchGain and in
  // their units.
  flags += mode_ == cmTotalize ? 0x40000 : 0x20000;
  if (!rising_) flags += 0x10000;
  return flags;
}

// ---- persistence ----

HRESULT CounterChannelCore::WriteNode(IQvnPersistNode* node) const noexcept {
  RETURN_IF_FAILED(WriteKeyProperty(node, pkCounterMode, CComVariant(static_cast<LONG>(mode_.load()))));
  // Saved as the VARIANT_BOOL numbers, -1 or 0, which ReadNode takes back as a LONG.
  RETURN_IF_FAILED(
      WriteKeyProperty(node, pkRisingEdge, CComVariant(static_cast<SHORT>(rising_ ? VARIANT_TRUE : VARIANT_FALSE))));
  return WriteKeyProperty(node, pkValue, CComVariant(value_.load()));
}

HRESULT CounterChannelCore::ReadMode(IQvnPersistNode* node) noexcept {
  const SavedElement saved(node, CLSID_CounterChannel, ICounterChannel::iid);
  // No range is given here because PutMode judges the mode, including the Tremolux rule, and
  // rebuilds the unit list to suit it.
  const HRESULT hr = saved.Apply<LONG>(pkCounterMode, SavedDomain::Any(),
                                       [&](LONG mode) { return PutMode(static_cast<CounterMode>(mode)); });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CounterChannelCore::ReadNode(IQvnPersistNode* node) noexcept {
  const SavedElement saved(node, CLSID_CounterChannel, ICounterChannel::iid);
  // The mode is left out here since ReadMode handles it in a separate, earlier call.
  RETURN_IF_FAILED(saved.Apply<LONG>(pkRisingEdge, kSavedBool, [&](LONG rising) {
    return PutRisingEdge(static_cast<VARIANT_BOOL>(rising));
  }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkValue, SavedDomain::Any(), [&](FLOAT value) {
    value_ = value;
    return S_OK;
  }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

}  // namespace quendo
