#include "analog_inputs/analog_input_core.h"

#include <vector>

#include "base/deliver.h"
#include "channels/expansion_device.h"
#include "channels/part_node.h"
#include "channels/scannable_ops.h"
#include "quendo/cards_pxm.h"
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
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code, std::string_view text = {}) noexcept {
  return text.empty() ? ReportModelError(code, CLSID_AnalogInput, IAnalogInput::iid)
                      : ReportModelError(code, CLSID_AnalogInput, IAnalogInput::iid, text);
}

// The base index of a base channel in hardware channel numbers; false for a
// base channel that carries no analog input.
bool BaseIndex(LONG baseChannel, LONG* index) noexcept {
  if (baseChannel >= dbcVyxChannel0 && baseChannel <= dbcVyxChannel15) {
    *index = baseChannel;
  } else if (baseChannel == dbcKelthornDirect) {
    *index = 0;
  } else if (baseChannel >= dbcTremoluxChannel1 && baseChannel <= dbcTremoluxChannel8) {
    *index = baseChannel - dbcTremoluxChannel1 + 1;
  } else {
    return false;
  }
  return true;
}

// What converting one channel's column needs, read once per block. A
// sample s is worth ((s + bias) x scale + offset) x factor + base in the
// channel's base unit.
struct ColumnConversion {
  bool raw = false;    // utRawData: the counts themselves
  FLOAT bias = 0.0f;
  FLOAT scale = 1.0f;  // volts per count
  FLOAT offset = 0.0f;
  FLOAT factor = 1.0f;
  FLOAT base = 0.0f;
  // The output-unit and user scaling folded into a x + b when the channel
  // is one of the model's input channels (both steps are linear there).
  bool folded = false;
  FLOAT a = 1.0f;
  FLOAT b = 0.0f;
  // Only a plain scale and offset fold into one raw x a + b.
  bool Plain() const noexcept { return bias == 0.0f && factor == 1.0f && base == 0.0f; }
  FLOAT Engineering(FLOAT sample) const noexcept { return ((sample + bias) * scale + offset) * factor + base; }
  // A folded column as a whole: raw x LinearA() + LinearB().
  FLOAT LinearA() const noexcept { return scale * a; }
  FLOAT LinearB() const noexcept { return offset * a + b; }
};

HRESULT Fold(_IIntScannable* channel, ColumnConversion* c) noexcept {
  FLOAT at0 = 0.0f;
  FLOAT at1 = 0.0f;
  if (!c->raw) {
    RETURN_IF_FAILED(channel->ConvertToOutputUnits(0.0f, &at0));
    RETURN_IF_FAILED(channel->ConvertToOutputUnits(1.0f, &at1));
  } else {
    at1 = 1.0f;
  }
  FLOAT u0 = 0.0f;
  FLOAT u1 = 0.0f;
  RETURN_IF_FAILED(channel->ConvertToUserScale(at0, &u0));
  RETURN_IF_FAILED(channel->ConvertToUserScale(at1, &u1));
  c->a = u1 - u0;
  c->b = u0;
  c->folded = true;
  return S_OK;
}

// The scale of the conversion form, from the channel's gain and flags.
HRESULT ReadScale(ConversionForm form, IScannable* channel, FLOAT fullScale, ColumnConversion* c) noexcept {
  CComPtr<_IIntScannableOps> ops;
  RETURN_IF_FAILED(channel->QueryInterface(_IIntScannableOps::iid, reinterpret_cast<void**>(&ops)));
  FLOAT gain = 1.0f;
  LONG flags = 0;
  RETURN_IF_FAILED(ops->FetchGain(&gain));
  RETURN_IF_FAILED(ops->FetchScanFlags(&flags));
  switch (form) {
    case ConversionForm::Frequency: {
      // The card spans MinFreq .. MaxFreq over -5 .. 5 V on every device.
      CComPtr<IPxm7Channel> frequency;
      RETURN_IF_FAILED(channel->QueryInterface(IPxm7Channel::iid, reinterpret_cast<void**>(&frequency)));
      FLOAT minimum = 0.0f;
      FLOAT maximum = 0.0f;
      RETURN_IF_FAILED(frequency->get_MinFreq(&minimum));
      RETURN_IF_FAILED(frequency->get_MaxFreq(&maximum));
      c->scale = 5.0f / (gain * 32767.0f);
      c->offset = ((flags & 2) ? 0.0f : 5.0f / gain) + 5.0f;
      c->factor = 0.1f * (maximum - minimum);
      c->base = minimum;
      return S_OK;
    }
    case ConversionForm::UnipolarByCode: {
      // Gain codes 2, 3, 6 and 7 are the unipolar ranges.
      LONG code = 0;
      RETURN_IF_FAILED(ops->FetchGainCode(&code));
      c->scale = fullScale / (gain * 32767.0f);
      c->offset = (code & 2) ? fullScale / gain : 0.0f;
      return S_OK;
    }
    case ConversionForm::FiveB: {
      // A channel without a module's pair reads 0.
      CComPtr<_IIntInputChannel5B> module;
      RETURN_IF_FAILED(channel->QueryInterface(_IIntInputChannel5B::iid, reinterpret_cast<void**>(&module)));
      FLOAT scale = 0.0f;
      FLOAT offset = 0.0f;
      RETURN_IF_FAILED(module->GetScalingParameters(&scale, &offset));
      c->bias = 32767.0f;
      c->scale = scale;
      c->offset = offset;
      return S_OK;
    }
    default:
      c->scale = fullScale / (gain * 32767.0f);
      c->offset = (flags & 2) ? 0.0f : fullScale / gain;
      return S_OK;
  }
}

// How one listed channel's column converts, read once per block; the
// channel's scaling comes back for the sample-by-sample path.
HRESULT ReadColumnConversion(ConversionForm form, const ScannedChannels::Entry& entry, FLOAT fullScale,
                             ColumnConversion* c, CComPtr<_IIntScannable>& scaling) noexcept {
  UnitType units = utUnknown;
  RETURN_IF_FAILED(entry.channel->get_EngrUnits(&units));
  RETURN_IF_FAILED(entry.channel.QueryInterface(&scaling));
  c->raw = units == utRawData;
  if (!c->raw) RETURN_IF_FAILED(ReadScale(form, entry.channel, fullScale, c));
  // The model's input channels scale linearly: fold both steps once.
  CComPtr<_IIntInputChannel> input;
  if (c->Plain() && SUCCEEDED(entry.channel.QueryInterface(&input)) && FAILED(Fold(scaling, c)))
    SetErrorInfo(0, nullptr);
  return S_OK;
}

}  // namespace

// ---- life ----

HRESULT AnalogInputCore::Init() noexcept {
  return com::Guarded(CLSID_AnalogInput, _IIntBase::iid, [&]() -> HRESULT {
    type_ = kind_.type;
    moduleLimit_ = kind_.moduleLimit;
    for (std::size_t i = 0; i < kind_.fields.size() && i < kMaxFields; ++i) fields_[i] = kind_.fields[i].initial;
    // The common part: the future position among the device's inputs.
    RETURN_IF_FAILED(self_.SetName(u"Analog Input"));
    self_.SetObjectType(otAI);
    const CComPtr<IDevice> device = self_.ParentAs<IDevice>();
    if (!device) return VYX_E_NULL_POINTER;
    CComPtr<IAnalogInputs> inputs;
    RETURN_IF_FAILED(device->get_AnalogInputs(&inputs));
    LONG count = 0;
    RETURN_IF_FAILED(inputs->get_Count(&count));
    self_.SetId(count + 1);
    const std::string_view typeName = AnalogIOTypeName(kind_.type);
    RETURN_IF_FAILED(self_.SetName(kind_.ownName.empty() ? std::u16string(typeName.begin(), typeName.end())
                                                          : std::u16string(kind_.ownName)));

    RETURN_IF_FAILED(kind_.createChannels(self_.IdentityNoRef(), kind_.channelsName, &channels_));
    DeviceType deviceType = dtUnknown;
    RETURN_IF_FAILED(device->get_DeviceType(&deviceType));
    // Every channel is added; the last one's result is the answer.
    HRESULT hr = S_OK;
    for (LONG number = kind_.firstNumber; number < kind_.firstNumber + kind_.channelCount; ++number)
      if (number != kind_.missingNumber) hr = kind_.addChannel(channels_, number, kind_.type, deviceType);
    return hr;
  });
}

void AnalogInputCore::Release() noexcept {
  scanned_.Clear();
  channels_.Release();
}

// ---- IExpansion ----

HRESULT AnalogInputCore::AddToScanList() noexcept {
  // A channel the scan list refuses is the caller's to hear of, with its text.
  const LONG count = ChannelCount();
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IInputChannel> channel;
    RETURN_IF_FAILED(channels_->get_Item(i, &channel));
    RETURN_IF_FAILED(channel->AddToScanList());
  }
  return S_OK;
}

HRESULT AnalogInputCore::SetSamplingInterval(ChannelSamplingInterval interval) noexcept {
  HRESULT lookup = S_OK;
  const LONG count = ChannelCount();
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IInputChannel> channel;
    lookup = channels_->get_Item(i, &channel);
    if (SUCCEEDED(lookup) && FAILED(channel->put_SamplingInterval(interval))) SetErrorInfo(0, nullptr);
  }
  return lookup;
}

HRESULT AnalogInputCore::Test(VARIANT_BOOL* working, TestStatus* result) noexcept {
  if (!working || !result) return VYX_E_NULL_POINTER;
  *working = VARIANT_TRUE;
  *result = tsNotTestable;
  return E_NOTIMPL;
}

// ---- place on the device ----

HRESULT AnalogInputCore::GetBaseChannel(DeviceBaseChannel* channel) const noexcept {
  return Deliver(channel, static_cast<DeviceBaseChannel>(baseChannel_.load()));
}

HRESULT AnalogInputCore::GetModulePosition(DeviceModulePosition* position) const noexcept {
  return Deliver(position, static_cast<DeviceModulePosition>(modulePosition_.load()));
}

HRESULT AnalogInputCore::GetModuleLimit(LONG* limit) const noexcept {
  return Deliver(limit, moduleLimit_);
}

HRESULT AnalogInputCore::GetAnalogInputType(AnalogInputType* type) const noexcept {
  return Deliver(type, static_cast<AnalogInputType>(type_.load()));
}

HRESULT AnalogInputCore::GetChannels(REFIID iid, void** channels) const noexcept {
  return QueryPart(channels_, iid, channels);
}

HRESULT AnalogInputCore::AskOccupied(DeviceBaseChannel channel, DeviceModulePosition position) noexcept {
  CComPtr<_IIntDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  BOOL occupied = FALSE;
  RETURN_IF_FAILED(
      device->IsAnalogModulePositionOccupied(channel, position, static_cast<AnalogIOType>(type_.load()), &occupied));
  return occupied ? Report(VYX_E_POSITION_OCCUPIED) : S_OK;
}

HRESULT AnalogInputCore::PutBaseChannel(DeviceBaseChannel channel) noexcept {
  RETURN_IF_FAILED(AskOccupied(channel, static_cast<DeviceModulePosition>(modulePosition_.load())));
  baseChannel_ = channel;
  return UpdateABCs();
}

HRESULT AnalogInputCore::PutModulePosition(DeviceModulePosition position) noexcept {
  // The limit itself is accepted.
  if (position > moduleLimit_ || position < 0) return Report(VYX_E_OUT_OF_RANGE);
  RETURN_IF_FAILED(AskOccupied(static_cast<DeviceBaseChannel>(baseChannel_.load()), position));
  modulePosition_ = position;
  return UpdateABCs();
}

HRESULT AnalogInputCore::SetModulePosition(DeviceModulePosition position) noexcept {
  modulePosition_ = position;
  return UpdateABCs();
}

HRESULT AnalogInputCore::SetBaseChannel(DeviceBaseChannel channel) noexcept {
  baseChannel_ = channel;
  return UpdateABCs();
}

HRESULT AnalogInputCore::UpdateABCs() noexcept {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  CComPtr<IAvailableBaseChannels> places;
  RETURN_IF_FAILED(device->get_AvailableBaseChannels(&places));
  CComPtr<_IIntAvailableBaseChannels> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- hardware channel numbers ----

DeviceType AnalogInputCore::FetchDeviceType() noexcept { return FetchExpansionDeviceType(self_); }

FLOAT AnalogInputCore::FullScale() noexcept {
  if (kind_.conversion == ConversionForm::FiveVolt) return 5.0f;
  return IsTenVoltDevice(FetchDeviceType()) ? 10.0f : 5.0f;
}

LONG AnalogInputCore::ChannelCount() const noexcept {
  LONG count = 0;
  if (!channels_ || FAILED(channels_->get_Count(&count))) return -1;
  return count;
}

HRESULT AnalogInputCore::GetVqxChannel(LONG* channel) noexcept {
  if (!channel) return VYX_E_NULL_POINTER;
  LONG index = 0;
  if (!BaseIndex(baseChannel_, &index)) return Report(VYX_E_INVALID_VALUE, "Invalid value of BaseChannel property");
  if (IsKelthornDevice(FetchDeviceType())) {
    *channel = 0;
    return S_OK;
  }
  LONG count = 0;
  if (channels_) RETURN_IF_FAILED(channels_->get_Count(&count));
  *channel = modulePosition_ * count + index * 16 + 16;
  return S_OK;
}

LONG AnalogInputCore::ComputeBaseVqxChannel() const noexcept {
  const LONG count = ChannelCount();
  if (count < 0) return -1;
  return modulePosition_ * count + baseChannel_ * 16 + 16;
}

HRESULT AnalogInputCore::FetchFirstVqxChannel(LONG* channel) noexcept {
  if (!channel) return VYX_E_NULL_POINTER;
  if (!channels_) return VYX_E_NULL_POINTER;
  CComPtr<IInputChannel> first;
  RETURN_IF_FAILED(channels_->get_Item(1, &first));
  CComPtr<_IIntScannableOps> ops;
  RETURN_IF_FAILED(first.QueryInterface(&ops));
  return ops->FetchVqxChannel(channel);
}

// ---- scan entries ----

HRESULT AnalogInputCore::BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels,
                                         std::vector<DWORD>& gains, std::vector<DWORD>& flags,
                                         const CLSID& identity, const IID& iid) noexcept {
  return com::Guarded(identity, iid, [&]() -> HRESULT {
    const std::vector<ScannedChannels::Entry> entries = scanned_.Entries();
    ScanLayout layout;
    RETURN_IF_FAILED(BuildCardEntries(handle, channels.size(), entries, channels, gains, flags, &layout, identity, iid));
    if (run) {
      const std::lock_guard lock(layoutMutex_);
      runLayout_ = std::move(layout);
    }
    return S_OK;
  });
}

// ---- conversion ----

HRESULT AnalogInputCore::ConvertScans(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut) noexcept {
  if (!rawColumnInOut || !columnInOut || (block.scans > 0 && (!block.out || !block.raw))) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_AnalogInput, IAnalogInput::iid, [&]() -> HRESULT {
    const LONG rawColumn = *rawColumnInOut;
    const std::vector<ScannedChannels::Entry> entries = scanned_.Entries();
    const ScanLayout layout = LayoutFor(entries);
    // The columns move past the card whatever happens, so later expansions
    // keep their own columns.
    *rawColumnInOut = rawColumn + layout.columns;
    *columnInOut += static_cast<LONG>(entries.size());
    if (kind_.conversion == ConversionForm::Rtd) return ConvertRtdColumns(block, rawColumn, layout, entries);
    if (kind_.conversion == ConversionForm::Thermocouple)
      return ConvertThermocoupleColumns(block, rawColumn, layout, entries);
    const FLOAT fullScale = FullScale();
    HRESULT first = S_OK;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const HRESULT hr = ConvertColumn(block, rawColumn + layout.firstColumn[i], entries[i], fullScale);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
  });
}

HRESULT AnalogInputCore::ConvertColumn(const ConversionBlock& block, LONG source, const ScannedChannels::Entry& entry,
                                       FLOAT fullScale) noexcept {
  FLOAT* const out = block.out;
  const LONG outStride = block.outStride;
  const LONG rawStride = block.rawStride;
  const LONG p = entry.position;
  if (source < 0 || source >= rawStride || p < 0 || p >= outStride) return VYX_E_INVALID_VALUE;
  const SHORT* in = block.raw + source;
  ColumnConversion c;
  CComPtr<_IIntScannable> scaling;
  RETURN_IF_FAILED(ReadColumnConversion(kind_.conversion, entry, fullScale, &c, scaling));
  if (c.folded) {
    const FLOAT a = c.LinearA();
    const FLOAT b = c.LinearB();
    for (LONG k = 0; k < block.scans; ++k) out[p + k * outStride] = in[k * rawStride] * a + b;
    return S_OK;
  }
  // Anything else sample by sample; a failure skips the rest of the column.
  for (LONG k = 0; k < block.scans; ++k) {
    FLOAT value = static_cast<FLOAT>(in[k * rawStride]);
    HRESULT step = S_OK;
    if (!c.raw) {
      value = c.Engineering(value);
      step = scaling->ConvertToOutputUnits(value, &value);
    }
    if (SUCCEEDED(step)) step = scaling->ConvertToUserScale(value, &value);
    out[p + k * outStride] = value;
    if (FAILED(step)) return step;
  }
  return S_OK;
}

HRESULT AnalogInputCore::FetchLinearColumns(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut,
                                            std::vector<LinearColumn>& columns) noexcept {
  if (!rawColumnInOut || !columnInOut) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_AnalogInput, IAnalogInput::iid, [&]() -> HRESULT {
    LONG rawColumn = *rawColumnInOut;
    LONG column = *columnInOut;
    const std::size_t before = columns.size();
    const FLOAT fullScale = FullScale();
    // Anything ConvertScans would not do as raw x a + b is left to it,
    // failures included: it reports them.
    const auto notLinear = [&] {
      columns.resize(before);
      SetErrorInfo(0, nullptr);
      return S_FALSE;
    };
    if (kind_.conversion == ConversionForm::Rtd || kind_.conversion == ConversionForm::Thermocouple)
      return notLinear();
    const std::vector<ScannedChannels::Entry> entries = scanned_.Entries();
    const ScanLayout layout = LayoutFor(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LONG p = entries[i].position;
      const LONG source = rawColumn + layout.firstColumn[i];
      if (source < 0 || source >= block.rawStride || p < 0 || p >= block.outStride) return notLinear();
      ColumnConversion c;
      CComPtr<_IIntScannable> scaling;
      if (FAILED(ReadColumnConversion(kind_.conversion, entries[i], fullScale, &c, scaling)) || !c.folded)
        return notLinear();
      columns.push_back({source, p, c.LinearA(), c.LinearB()});
    }
    *rawColumnInOut = rawColumn + layout.columns;
    *columnInOut = column + static_cast<LONG>(entries.size());
    return S_OK;
  });
}

// ---- persistence ----

HRESULT AnalogInputCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_AnalogInput, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAnalogInput, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkAnalogInputType, CComVariant(type_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkBaseChannel, CComVariant(baseChannel_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkModulePosition, CComVariant(modulePosition_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkModuleLimit, CComVariant(moduleLimit_.load())));
    for (std::size_t i = 0; i < kind_.fields.size() && i < kMaxFields; ++i) {
      const CardField& field = kind_.fields[i];
      if (!field.saved) continue;
      const LONG value = fields_[i];
      RETURN_IF_FAILED(WriteKeyProperty(
          own, field.key, field.flag ? CComVariant(static_cast<SHORT>(value)) : CComVariant(value)));
    }
    RETURN_IF_FAILED(AppendPartNode(document, own, channels_));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT AnalogInputCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_AnalogInput, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    const SavedElement saved(own, CLSID_AnalogInput, IQvnPersist::iid);
    CComBSTR name;
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    IgnoreFailure(self_.PutName(name));
    // The limit is written for the reader, from the type: one that differs
    // from the type's says that the type or the limit was changed.
    LONG limit = 0;
    RETURN_IF_FAILED(saved.Read(pkModuleLimit, SavedDomain::Any(), &limit));
    if (limit != moduleLimit_) return saved.RefuseTogether({pkAnalogInputType, pkModuleLimit});
    // The card's settings through their checks: a refused one this system
    // never wrote, and refuses the file.
    for (std::size_t i = 0; i < kind_.fields.size() && i < kMaxFields; ++i) {
      const CardField& field = kind_.fields[i];
      if (!field.saved) continue;
      RETURN_IF_FAILED(saved.Apply<LONG>(field.key, field.flag ? kSavedOneFlag : SavedDomain::Any(), [&](LONG value) {
        return PutField(i, value, CLSID_AnalogInput, IAnalogInput::iid);
      }));
    }
    SetErrorInfo(0, nullptr);
    return ConsumePartNode(saved, pkInputChannels, channels_);
  });
}

}  // namespace quendo
