#include "channels/scannable_core.h"

#include <array>
#include <cmath>

#include "base/create.h"
#include "base/saved_text.h"
#include "base/deliver.h"
#include "channels/channel_owner.h"
#include "channels/sampling_rules.h"
#include "channels/scannable.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "errors/type_names.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/scan_list.h"

namespace quendo {

namespace {

constexpr char kInvalidInterval[] = "Invalid value of SamplingInterval property.";
constexpr char kZeroM[] = "M cannot be zero -- disable UserScaling if this is desired.";
constexpr char kNoNumberM[] = "M must be a finite number.";
constexpr char kInvalidUnits[] = "Those units are not valid for this channel or mode.";

HRESULT Report(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Scannable, IScannable::iid, text);
}

// The parent of `object` as IVyxBase.
HRESULT ParentOf(IUnknown* object, IVyxBase** parent) noexcept {
  CComPtr<IVyxBase> base;
  RETURN_IF_FAILED(object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)));
  return base->get_Parent(parent);
}

// Hardware channel of a direct expansion: its base channel's number.
LONG DirectBaseChannelNumber(DeviceBaseChannel channel) noexcept {
  if (channel >= dbcVyxChannel1 && channel <= dbcVyxChannel15) return channel;
  if (channel >= dbcTremoluxChannel1 && channel <= dbcTremoluxChannel8) return channel - dbcTremoluxChannel1 + 1;
  return 0;
}

VARIANT_BOOL AsVariantBool(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---- life ----

HRESULT ScannableCore::Init() noexcept {
  return com::Guarded(CLSID_Scannable, _IIntBase::iid, [&]() -> HRESULT {
    {
      std::lock_guard lock(stateMutex_);
      state_ = State{};
    }
    RETURN_IF_FAILED(CreateChild<Parameters>(Identity(), &parameters_));
    RETURN_IF_FAILED(CreateChild<SamplingIntervals>(Identity(), &intervals_));
    {
      const ChannelSamplingInterval interval = SamplingRuleFor(FetchDeviceType()).defaultInterval;
      std::lock_guard lock(stateMutex_);
      state_.interval = interval;
    }
    RETURN_IF_FAILED(CreateChild<Stops>(Identity(), &stops_));
    RETURN_IF_FAILED(CreateChild<Starts>(Identity(), &starts_));
    RETURN_IF_FAILED(CreateChild<SupportedUnits>(Identity(), &units_));
    return units_->Add(utRawData);
  });
}

void ScannableCore::Release() noexcept {
  stops_.Release();
  starts_.Release();
  parameters_.Release();
  intervals_.Release();
  units_.Release();
}

ScannableCore::State ScannableCore::Snapshot() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

// ---- IScannable ----

HRESULT ScannableCore::GetScannable(VARIANT_BOOL* scannable) const noexcept {
  if (!scannable) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *scannable = AsVariantBool(state_.scannable);
  return S_OK;
}

HRESULT ScannableCore::AddToScanList() noexcept {
  return com::Guarded(CLSID_Scannable, IScannable::iid, [&]() -> HRESULT {
    // channel -> expansion -> device -> acquisition
    CComPtr<IUnknown> node = self_.GetParent();
    if (!node) return Report(VYX_E_NULL_POINTER, "The channel has no parent.");
    for (int step = 0; step < 2; ++step) {
      CComPtr<IVyxBase> parent;
      RETURN_IF_FAILED(ParentOf(node, &parent));
      node = parent.As<IUnknown>();
    }
    CComPtr<IAcq> acquisition;
    RETURN_IF_FAILED(node->QueryInterface(IAcq::iid, reinterpret_cast<void**>(&acquisition)));
    CComPtr<IConfig> config;
    RETURN_IF_FAILED(acquisition->get_Config(&config));
    CComPtr<IScanList> scanList;
    RETURN_IF_FAILED(config->get_ScanList(&scanList));
    LONG count = 0;
    RETURN_IF_FAILED(scanList->get_Count(&count));
    CComPtr<IVyxBase> channel;
    RETURN_IF_FAILED(Identity()->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&channel)));
    CComVariant after(static_cast<LONG>(count + 1));
    return scanList->Add(channel, after);
  });
}

HRESULT ScannableCore::GetSupportedSamplingIntervals(ISamplingIntervals** intervals) const noexcept {
  if (!intervals) return VYX_E_NULL_POINTER;
  *intervals = nullptr;
  if (!intervals_) return VYX_E_NULL_POINTER;
  return intervals_->QueryInterface(ISamplingIntervals::iid, reinterpret_cast<void**>(intervals));
}

HRESULT ScannableCore::GetSamplingInterval(ChannelSamplingInterval* interval) const noexcept {
  if (!interval) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *interval = state_.interval;
  return S_OK;
}

HRESULT ScannableCore::PutSamplingInterval(ChannelSamplingInterval interval) noexcept {
  {
    std::lock_guard lock(stateMutex_);
    if (state_.interval == interval) return S_OK;
  }
  if (SamplingIntervalName(interval).empty()) return Report(VYX_E_INVALID_VALUE, kInvalidInterval);
  const SamplingRule& rule = SamplingRuleFor(FetchDeviceType());
  if (!RuleOffers(rule, interval))
    return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, MessageText(rule.refusalMessage));
  std::lock_guard lock(stateMutex_);
  state_.interval = interval;
  return S_OK;
}

HRESULT ScannableCore::GetStarts(IStarts** starts) const noexcept {
  if (!starts) return VYX_E_NULL_POINTER;
  *starts = nullptr;
  if (!starts_) return VYX_E_NULL_POINTER;
  return starts_->QueryInterface(IStarts::iid, reinterpret_cast<void**>(starts));
}

HRESULT ScannableCore::GetStops(IStops** stops) const noexcept {
  if (!stops) return VYX_E_NULL_POINTER;
  *stops = nullptr;
  if (!stops_) return VYX_E_NULL_POINTER;
  return stops_->QueryInterface(IStops::iid, reinterpret_cast<void**>(stops));
}

HRESULT ScannableCore::GetEnableUserScaling(VARIANT_BOOL* enabled) const noexcept {
  if (!enabled) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *enabled = AsVariantBool(state_.userScaling);
  return S_OK;
}

HRESULT ScannableCore::PutEnableUserScaling(VARIANT_BOOL enabled) noexcept {
  std::lock_guard lock(stateMutex_);
  state_.userScaling = enabled != 0;
  return S_OK;
}

HRESULT ScannableCore::GetUserM(FLOAT* m) const noexcept {
  if (!m) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *m = state_.userM;
  return S_OK;
}

HRESULT ScannableCore::PutUserM(FLOAT m) noexcept {
  std::lock_guard lock(stateMutex_);
  if (m == state_.userM) return S_OK;
  // A scaling that is no number would be saved as none.
  if (!std::isfinite(m)) return Report(VYX_E_OUT_OF_RANGE, kNoNumberM);
  if (m == 0.0f) return Report(VYX_E_OUT_OF_RANGE, kZeroM);
  state_.userM = m;
  return S_OK;
}

HRESULT ScannableCore::GetUserB(FLOAT* b) const noexcept {
  if (!b) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *b = state_.userB;
  return S_OK;
}

HRESULT ScannableCore::PutUserB(FLOAT b) noexcept {
  if (!std::isfinite(b)) return ReportModelError(VYX_E_OUT_OF_RANGE, CLSID_Scannable, IScannable::iid);
  std::lock_guard lock(stateMutex_);
  state_.userB = b;
  return S_OK;
}

HRESULT ScannableCore::GetUnitsLabel(BSTR* label) const noexcept {
  return com::Guarded(CLSID_Scannable, IScannable::iid, [&]() -> HRESULT {
    if (!label) return VYX_E_NULL_POINTER;
    *label = nullptr;
    const State state = Snapshot();
    CComBSTR text = state.userScaling ? CComBSTR(std::u16string_view(state.unitsLabel))
                                      : CComBSTR::FromUtf8(UnitTypeName(state.units));
    if (!text) return E_OUTOFMEMORY;
    *label = text.Detach();
    return S_OK;
  });
}

HRESULT ScannableCore::PutUnitsLabel(BSTR label) noexcept {
  return com::Guarded(CLSID_Scannable, IScannable::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(CheckSavedText(com::BstrView(label), "A units label", CLSID_Scannable, IScannable::iid));
    std::u16string text(com::BstrView(label));
    std::lock_guard lock(stateMutex_);
    state_.unitsLabel = std::move(text);
    return S_OK;
  });
}

HRESULT ScannableCore::GetEngrUnits(UnitType* units) const noexcept {
  if (!units) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *units = state_.units;
  return S_OK;
}

HRESULT ScannableCore::PutEngrUnits(UnitType units) noexcept {
  if (!units_) return Report(VYX_E_INVALID_VALUE, kInvalidUnits);
  CComPtr<ISupportedUnit> item;
  const HRESULT found = units_->get_ItemByType(units, &item);
  RETURN_IF_FAILED(found);
  if (found != S_OK) return Report(VYX_E_INVALID_VALUE, kInvalidUnits);
  std::lock_guard lock(stateMutex_);
  state_.units = units;
  return S_OK;
}

HRESULT ScannableCore::GetSupportedUnits(ISupportedUnits** units) const noexcept {
  if (!units) return VYX_E_NULL_POINTER;
  *units = nullptr;
  if (!units_) return VYX_E_NULL_POINTER;
  return units_->QueryInterface(ISupportedUnits::iid, reinterpret_cast<void**>(units));
}

HRESULT ScannableCore::GetIndex(LONG* index) const noexcept {
  return Deliver(index, self_.Id());
}

// ---- _IIntScannable ----

HRESULT ScannableCore::ConvertToUserScale(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  const State state = Snapshot();
  *result = state.userScaling ? value * state.userM + state.userB : value;
  return S_OK;
}

HRESULT ScannableCore::ConvertFromUserScale(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  const State state = Snapshot();
  *result = state.userScaling ? (value - state.userB) / state.userM : value;
  return S_OK;
}

HRESULT ScannableCore::GetChannelNumber(LONG* number) const noexcept {
  if (!number) return VYX_E_NULL_POINTER;
  std::lock_guard lock(stateMutex_);
  *number = state_.channelNumber;
  return S_OK;
}

HRESULT ScannableCore::PutChannelNumber(LONG number) noexcept {
  std::lock_guard lock(stateMutex_);
  state_.channelNumber = number;
  return S_OK;
}

HRESULT ScannableCore::GetDeviceType(DeviceType* type) const noexcept {
  return Deliver(type, FetchDeviceType());
}

// ---- internal operations ----

DeviceType ScannableCore::FetchDeviceType() const noexcept {
  const CComPtr<IUnknown> expansion = self_.GetParent();
  if (!expansion) return dtUnknown;
  CComPtr<IVyxBase> device;
  if (FAILED(ParentOf(expansion, &device))) {
    // A channel outside the model's tree: no device, and no error left behind.
    SetErrorInfo(0, nullptr);
    return dtUnknown;
  }
  const CComPtr<_IIntChannelOwner> owner = device.As<_IIntChannelOwner>();
  DeviceType type = dtUnknown;
  if (!owner || FAILED(owner->get_DeviceType(&type))) return dtUnknown;
  return type;
}

LONG ScannableCore::FetchVqxChannel() const noexcept {
  const CComPtr<IAnalogInput> expansion = self_.ParentAs<IAnalogInput>();
  if (!expansion) return 0;
  AnalogInputType type = aitUnknown;
  DeviceModulePosition position = dmpUnknown;
  DeviceBaseChannel baseChannel = dbcUnknown;
  if (FAILED(expansion->get_AnalogInputType(&type)) || FAILED(expansion->get_ModulePosition(&position)) ||
      FAILED(expansion->get_BaseChannel(&baseChannel)))
    return 0;
  if (type == aitDirect) return DirectBaseChannelNumber(baseChannel);
  const LONG number = Snapshot().channelNumber;
  if (IsTremoluxDevice(FetchDeviceType())) return number + position * 8 + 8;
  const CComPtr<_IIntAnalogInput> internal = expansion.As<_IIntAnalogInput>();
  LONG first = 0;
  if (!internal || FAILED(internal->get_VqxChannel(&first))) return 0;
  return number + first;
}

HRESULT ScannableCore::GetParameters(IParameters** parameters) const noexcept {
  if (!parameters) return VYX_E_NULL_POINTER;
  *parameters = nullptr;
  if (!parameters_) return VYX_E_NULL_POINTER;
  return parameters_->QueryInterface(IParameters::iid, reinterpret_cast<void**>(parameters));
}

// ---- persistence ----

HRESULT ScannableCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  return com::Guarded(CLSID_Scannable, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    const State state = Snapshot();
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkScannable, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkScannable, CComVariant(static_cast<SHORT>(AsVariantBool(state.scannable)))));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkSamplingInterval, CComVariant(static_cast<LONG>(state.interval))));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkUnits, CComVariant(static_cast<LONG>(state.units))));
    RETURN_IF_FAILED(
        WriteKeyProperty(own, pkEnableUserScaling, CComVariant(static_cast<SHORT>(AsVariantBool(state.userScaling)))));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkUserM, CComVariant(state.userM)));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkUserB, CComVariant(state.userB)));
    // The custom label itself, whatever the scaling state, so that a label
    // set while scaling is off survives saving.
    RETURN_IF_FAILED(WriteKeyProperty(own, pkUnitsLabel, CComVariant(CComBSTR(std::u16string_view(state.unitsLabel)))));
    for (IQvnPersist* conditions : {static_cast<IQvnPersist*>(starts_.Get()), static_cast<IQvnPersist*>(stops_.Get())}) {
      if (!conditions) continue;
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(conditions->CreateOwnNode(document, &child));
      RETURN_IF_FAILED(own->AppendNode(child));
    }
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT ScannableCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_Scannable, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    if (!node) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    // Each attribute that is present goes through its setter: what a setter
    // refuses, or what is no value of its kind, this system never wrote.
    const SavedElement saved(own, CLSID_Scannable, IQvnPersist::iid);
    CComBSTR name;
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    IgnoreFailure(self_.PutName(name));
    // Whether a channel can be scanned is its kind's: the writer writes it
    // for the reader's sake only.
    RETURN_IF_FAILED(saved.Expect(pkScannable, AsVariantBool(Snapshot().scannable)));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkSamplingInterval, SavedDomain::Any(), [&](LONG interval) {
      return PutSamplingInterval(static_cast<ChannelSamplingInterval>(interval));
    }));
    // Units the channel already has stand, even where it lists none (outputs).
    RETURN_IF_FAILED(saved.Apply<LONG>(pkUnits, SavedDomain::Any(), [&](LONG units) {
      return units == EngrUnits() ? S_OK : PutEngrUnits(static_cast<UnitType>(units));
    }));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkEnableUserScaling, kSavedBool, [&](LONG enabled) {
      return PutEnableUserScaling(static_cast<VARIANT_BOOL>(enabled));
    }));
    RETURN_IF_FAILED(saved.Apply<FLOAT>(pkUserM, SavedDomain::Any(), [&](FLOAT m) { return PutUserM(m); }));
    RETURN_IF_FAILED(saved.Apply<FLOAT>(pkUserB, SavedDomain::Any(), [&](FLOAT b) { return PutUserB(b); }));
    CComBSTR label;
    RETURN_IF_FAILED(saved.ReadText(pkUnitsLabel, &label));
    IgnoreFailure(PutUnitsLabel(label));
    SetErrorInfo(0, nullptr);
    CComPtr<IQvnPersistNode> child;
    if (stops_) {
      RETURN_IF_FAILED(saved.ReadChild(pkStops, &child));
      RETURN_IF_FAILED(stops_->ConsumeOwnNode(child));
    }
    child.Release();
    if (starts_) {
      RETURN_IF_FAILED(saved.ReadChild(pkStarts, &child));
      RETURN_IF_FAILED(starts_->ConsumeOwnNode(child));
    }
    return S_OK;
  });
}

// ---- for the channel kinds ----

void ScannableCore::SetScannable(bool scannable) noexcept {
  std::lock_guard lock(stateMutex_);
  state_.scannable = scannable;
}

void ScannableCore::SetChannelWord(LONG word) noexcept {
  std::lock_guard lock(stateMutex_);
  state_.channelWord = word;
}

LONG ScannableCore::ChannelWord() const noexcept {
  std::lock_guard lock(stateMutex_);
  return state_.channelWord;
}

void ScannableCore::SetEngrUnitsUnchecked(UnitType units) noexcept {
  std::lock_guard lock(stateMutex_);
  state_.units = units;
}

UnitType ScannableCore::EngrUnits() const noexcept {
  std::lock_guard lock(stateMutex_);
  return state_.units;
}

}  // namespace quendo

namespace quendo {

std::span<const FLOAT> PowerOfTwoGains() noexcept {
  static constexpr std::array<FLOAT, 7> kPowersOfTwo{1, 2, 4, 8, 16, 32, 64};
  return kPowersOfTwo;
}

bool GainFromTable(std::span<const FLOAT> gains, LONG gainCode, FLOAT* gain) noexcept {
  if (gainCode < 0 || static_cast<std::size_t>(gainCode) >= gains.size()) return false;
  *gain = gains[static_cast<std::size_t>(gainCode)];
  return true;
}

}  // namespace quendo
