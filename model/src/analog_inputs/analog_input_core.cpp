#include "analog_inputs/analog_input_core.h"

#include <vector>

#include "channels/expansion_device.h"
#include "channels/scannable_ops.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "errors/type_names.h"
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

// What converting one channel's column needs, read once per block.
struct ColumnConversion {
  bool raw = false;    // utRawData: the counts themselves
  FLOAT scale = 1.0f;  // volts per count
  FLOAT offset = 0.0f;
  // The output-unit and user scaling folded into a x + b when the channel
  // is one of the model's input channels (both steps are linear there).
  bool folded = false;
  FLOAT a = 1.0f;
  FLOAT b = 0.0f;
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

// How one listed channel's column converts, read once per block; the
// channel's scaling comes back for the sample-by-sample path.
HRESULT ReadColumnConversion(const ScannedChannels::Entry& entry, FLOAT fullScale, ColumnConversion* c,
                             CComPtr<_IIntScannable>& scaling) noexcept {
  UnitType units = utUnknown;
  RETURN_IF_FAILED(entry.channel->get_EngrUnits(&units));
  RETURN_IF_FAILED(entry.channel.QueryInterface(&scaling));
  c->raw = units == utRawData;
  if (!c->raw) {
    CComPtr<_IIntScannableOps> ops;
    RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
    FLOAT gain = 1.0f;
    LONG flags = 0;
    RETURN_IF_FAILED(ops->FetchGain(&gain));
    RETURN_IF_FAILED(ops->FetchScanFlags(&flags));
    c->scale = fullScale / (gain * 32767.0f);
    c->offset = (flags & 2) ? 0.0f : fullScale / gain;
  }
  // The model's input channels scale linearly: fold both steps once.
  CComPtr<_IIntInputChannel> input;
  if (SUCCEEDED(entry.channel.QueryInterface(&input)) && FAILED(Fold(scaling, c))) SetErrorInfo(0, nullptr);
  return S_OK;
}

}  // namespace

// ---- life ----

HRESULT AnalogInputCore::Init() noexcept {
  return com::Guarded(CLSID_AnalogInput, _IIntBase::iid, [&]() -> HRESULT {
    type_ = kind_.type;
    moduleLimit_ = kind_.moduleLimit;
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
    RETURN_IF_FAILED(self_.SetName(std::u16string(typeName.begin(), typeName.end())));

    RETURN_IF_FAILED(kind_.createChannels(self_.IdentityNoRef(), &channels_));
    DeviceType deviceType = dtUnknown;
    RETURN_IF_FAILED(device->get_DeviceType(&deviceType));
    // Every channel is added; the last one's result is the answer.
    HRESULT hr = S_OK;
    for (LONG number = 0; number < kind_.channelCount; ++number)
      hr = kind_.addChannel(channels_, number, kind_.type, deviceType);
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
  if (!channel) return VYX_E_NULL_POINTER;
  *channel = static_cast<DeviceBaseChannel>(baseChannel_.load());
  return S_OK;
}

HRESULT AnalogInputCore::GetModulePosition(DeviceModulePosition* position) const noexcept {
  if (!position) return VYX_E_NULL_POINTER;
  *position = static_cast<DeviceModulePosition>(modulePosition_.load());
  return S_OK;
}

HRESULT AnalogInputCore::GetModuleLimit(LONG* limit) const noexcept {
  if (!limit) return VYX_E_NULL_POINTER;
  *limit = moduleLimit_;
  return S_OK;
}

HRESULT AnalogInputCore::GetAnalogInputType(AnalogInputType* type) const noexcept {
  if (!type) return VYX_E_NULL_POINTER;
  *type = static_cast<AnalogInputType>(type_.load());
  return S_OK;
}

HRESULT AnalogInputCore::GetChannels(REFIID iid, void** channels) const noexcept {
  if (!channels) return VYX_E_NULL_POINTER;
  *channels = nullptr;
  if (!channels_) return VYX_E_NULL_POINTER;
  return channels_->QueryInterface(iid, channels);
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
  if (position > moduleLimit_ || position < 0) return VYX_E_OUT_OF_RANGE;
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

HRESULT AnalogInputCore::BuildScanArrays(LONG handle, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                                         std::vector<DWORD>& flags) noexcept {
  return com::Guarded(CLSID_AnalogInput, IAnalogInput::iid, [&]() -> HRESULT {
    HRESULT hr = S_OK;
    for (const ScannedChannels::Entry& entry : scanned_.Entries()) {
      CComPtr<_IIntScannableOps> ops;
      RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
      LONG vqx = 0;
      LONG code = 0;
      LONG bits = 0;
      RETURN_IF_FAILED(ops->FetchVqxChannel(&vqx));
      RETURN_IF_FAILED(ops->FetchGainCode(&code));
      RETURN_IF_FAILED(ops->FetchScanFlags(&bits));
      channels.push_back(static_cast<DWORD>(vqx));
      gains.push_back(static_cast<DWORD>(code));
      flags.push_back(static_cast<DWORD>(bits));
      if (handle >= 0) {
        CComPtr<_IIntScannable> options;
        RETURN_IF_FAILED(entry.channel.QueryInterface(&options));
        hr = options->VqxSetOptions(handle);
        if (FAILED(hr)) break;
      }
    }
    return hr;
  });
}

// ---- conversion ----

HRESULT AnalogInputCore::ConvertScans(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut) noexcept {
  if (!rawColumnInOut || !columnInOut || (block.scans > 0 && (!block.out || !block.raw))) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_AnalogInput, IAnalogInput::iid, [&]() -> HRESULT {
    FLOAT* const out = block.out;
    const SHORT* const raw = block.raw;
    const LONG outStride = block.outStride;
    const LONG rawStride = block.rawStride;
    const LONG scans = block.scans;
    LONG rawColumn = *rawColumnInOut;
    LONG column = *columnInOut;
    const std::vector<ScannedChannels::Entry> entries = scanned_.Entries();
    const FLOAT fullScale = IsTenVoltDevice(FetchDeviceType()) ? 10.0f : 5.0f;
    HRESULT result = S_OK;
    for (const ScannedChannels::Entry& entry : entries) {
      const LONG p = entry.position;
      const SHORT* in = raw + rawColumn;
      result = [&]() -> HRESULT {
        if (rawColumn < 0 || rawColumn >= rawStride || p < 0 || p >= outStride) return VYX_E_INVALID_VALUE;
        ColumnConversion c;
        CComPtr<_IIntScannable> scaling;
        RETURN_IF_FAILED(ReadColumnConversion(entry, fullScale, &c, scaling));
        if (c.folded) {
          const FLOAT a = c.LinearA();
          const FLOAT b = c.LinearB();
          for (LONG k = 0; k < scans; ++k) out[p + k * outStride] = in[k * rawStride] * a + b;
          return S_OK;
        }
        // Anything else sample by sample; a failure skips the rest of the column.
        for (LONG k = 0; k < scans; ++k) {
          FLOAT value = static_cast<FLOAT>(in[k * rawStride]);
          HRESULT hr = S_OK;
          if (!c.raw) {
            value = value * c.scale + c.offset;
            hr = scaling->ConvertToOutputUnits(value, &value);
          }
          if (SUCCEEDED(hr)) hr = scaling->ConvertToUserScale(value, &value);
          out[p + k * outStride] = value;
          if (FAILED(hr)) return hr;
        }
        return S_OK;
      }();
      ++rawColumn;
      ++column;
    }
    *rawColumnInOut = rawColumn;
    *columnInOut = column;
    return result;
  });
}

HRESULT AnalogInputCore::FetchLinearColumns(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut,
                                            std::vector<LinearColumn>& columns) noexcept {
  if (!rawColumnInOut || !columnInOut) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_AnalogInput, IAnalogInput::iid, [&]() -> HRESULT {
    LONG rawColumn = *rawColumnInOut;
    LONG column = *columnInOut;
    const std::size_t before = columns.size();
    const FLOAT fullScale = IsTenVoltDevice(FetchDeviceType()) ? 10.0f : 5.0f;
    // Anything ConvertScans would not do as raw x a + b is left to it,
    // failures included: it reports them.
    const auto notLinear = [&] {
      columns.resize(before);
      SetErrorInfo(0, nullptr);
      return S_FALSE;
    };
    for (const ScannedChannels::Entry& entry : scanned_.Entries()) {
      const LONG p = entry.position;
      if (rawColumn < 0 || rawColumn >= block.rawStride || p < 0 || p >= block.outStride) return notLinear();
      ColumnConversion c;
      CComPtr<_IIntScannable> scaling;
      if (FAILED(ReadColumnConversion(entry, fullScale, &c, scaling)) || !c.folded) return notLinear();
      columns.push_back({rawColumn, p, c.LinearA(), c.LinearB()});
      ++rawColumn;
      ++column;
    }
    *rawColumnInOut = rawColumn;
    *columnInOut = column;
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
    if (channels_) {
      CComPtr<IQvnPersist> persist;
      RETURN_IF_FAILED(channels_.QueryInterface(&persist));
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
      RETURN_IF_FAILED(own->AppendNode(child));
    }
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT AnalogInputCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_AnalogInput, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    if (ReadKeyText(own, pkName, &name) == S_OK) IgnoreFailure(self_.PutName(name));
    CComPtr<IQvnPersistNode> child;
    RETURN_IF_FAILED(LoadKeyChild(own, pkInputChannels, &child));
    if (!child || !channels_) return S_OK;
    CComPtr<IQvnPersist> persist;
    RETURN_IF_FAILED(channels_.QueryInterface(&persist));
    return persist->ConsumeOwnNode(child);
  });
}

}  // namespace quendo
