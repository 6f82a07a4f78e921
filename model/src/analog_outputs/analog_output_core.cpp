/*
 * Keeps the place, type, channels and last value of one output and asks the parent device about
 * the rest. Init fills in the limit, the type and the channels; until then limit and type are -1.
 * The checked puts ask the device about a place before they store it, while the Set methods store
 * at once. Both kinds end in UpdateABCs, so that the device's available base channels follow the
 * move.
 */
#include "analog_outputs/analog_output_core.h"

#include "base/deliver.h"
#include "channels/part_node.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code) noexcept { return ReportModelError(code, CLSID_AnalogOutput, IAnalogOutput::iid); }

}  // namespace

HRESULT AnalogOutputCore::Init() noexcept {
  return com::Guarded(CLSID_AnalogOutput, _IIntBase::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(self_.SetName(u"Analog Output"));
    self_.SetObjectType(otAO);
    // The output is already in the device's collection.
    const CComPtr<IDevice> device = self_.ParentAs<IDevice>();
    if (!device) return VYX_E_NULL_POINTER;
    CComPtr<IAnalogOutputs> outputs;
    RETURN_IF_FAILED(device->get_AnalogOutputs(&outputs));
    LONG count = 0;
    RETURN_IF_FAILED(outputs->get_Count(&count));
    // The number of outputs on the device becomes this one's id, so the third output gets id 3 if
    // its Init runs before a fourth is appended.
    self_.SetId(count);
    RETURN_IF_FAILED(self_.SetName(kind_.name));
    moduleLimit_ = kind_.moduleLimit;
    type_ = kind_.type;
    RETURN_IF_FAILED(kind_.createChannels(self_.IdentityNoRef(), &channels_));
    CComPtr<_IIntOutputChannels> adder;
    RETURN_IF_FAILED(channels_.QueryInterface(&adder));
    for (LONG n = 0; n < kind_.channelCount; ++n) RETURN_IF_FAILED(adder->Add(kind_.channelType));
    return S_OK;
  });
}

// ---- place on the device ----

HRESULT AnalogOutputCore::GetBaseChannel(DeviceBaseChannel* channel) const noexcept {
  return Deliver(channel, static_cast<DeviceBaseChannel>(baseChannel_.load()));
}

HRESULT AnalogOutputCore::GetModulePosition(DeviceModulePosition* position) const noexcept {
  return Deliver(position, static_cast<DeviceModulePosition>(modulePosition_.load()));
}

HRESULT AnalogOutputCore::GetModuleLimit(LONG* limit) const noexcept {
  return Deliver(limit, moduleLimit_);
}

HRESULT AnalogOutputCore::GetAnalogOutputType(AnalogOutputType* type) const noexcept {
  return Deliver(type, static_cast<AnalogOutputType>(type_.load()));
}

HRESULT AnalogOutputCore::PutAnalogOutputType(AnalogOutputType type) noexcept {
  type_ = type;
  return S_OK;
}

HRESULT AnalogOutputCore::GetChannels(REFIID iid, void** channels) const noexcept {
  return QueryPart(channels_, iid, channels);
}

// Gives S_OK for a free place, VYX_E_POSITION_OCCUPIED for a taken one, and the device's own
// failure if it can't tell. The stored type is part of the question, so it has to be set first.
HRESULT AnalogOutputCore::AskOccupied(DeviceBaseChannel channel, DeviceModulePosition position) noexcept {
  CComPtr<_IIntDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  BOOL occupied = FALSE;
  RETURN_IF_FAILED(
      device->IsAnalogModulePositionOccupied(channel, position, static_cast<AnalogIOType>(type_.load()), &occupied));
  return occupied ? Report(VYX_E_POSITION_OCCUPIED) : S_OK;
}

// Checks the new base channel together with the stored position. Moving an output to another base
// and position by two puts therefore needs the place in between to be free as well.
HRESULT AnalogOutputCore::PutBaseChannel(DeviceBaseChannel channel) noexcept {
  RETURN_IF_FAILED(AskOccupied(channel, static_cast<DeviceModulePosition>(modulePosition_.load())));
  baseChannel_ = channel;
  return UpdateABCs();
}

// Works only after Init: while the limit is still -1, a position is either above it or negative
// and is refused.
HRESULT AnalogOutputCore::PutModulePosition(DeviceModulePosition position) noexcept {
  // The limit itself is accepted.
  if (position > moduleLimit_ || position < 0) return Report(VYX_E_OUT_OF_RANGE);
  RETURN_IF_FAILED(AskOccupied(static_cast<DeviceBaseChannel>(baseChannel_.load()), position));
  modulePosition_ = position;
  return UpdateABCs();
}

// AnalogOutputs::Add places a new output this way before Init. The caller must have checked the
// place.
HRESULT AnalogOutputCore::SetModulePosition(DeviceModulePosition position) noexcept {
  modulePosition_ = position;
  return UpdateABCs();
}

HRESULT AnalogOutputCore::SetBaseChannel(DeviceBaseChannel channel) noexcept {
  baseChannel_ = channel;
  return UpdateABCs();
}

HRESULT AnalogOutputCore::UpdateABCs() noexcept {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  CComPtr<IAvailableBaseChannels> places;
  RETURN_IF_FAILED(device->get_AvailableBaseChannels(&places));
  CComPtr<_IIntAvailableBaseChannels> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// A missing collection or a failed count gives 0, which drops the position from the sum in
// GetVqxChannel.
LONG AnalogOutputCore::ChannelCount() const noexcept {
  LONG count = 0;
  if (!channels_ || FAILED(channels_->get_Count(&count))) return 0;
  return count;
}

HRESULT AnalogOutputCore::GetVqxChannel(LONG* channel) const noexcept {
  // With four channels, position 1 and a stored base value of 0 this gives 1 x 4 + 0 x 16 + 16 =
  // 20. It is the number of the card's first channel; OutputChannelCore::FetchVqxChannel counts on
  // from it.
  return Deliver(channel, modulePosition_ * ChannelCount() + baseChannel_ * 16 + 16);
}

// ---- the card's first channel ----

HRESULT AnalogOutputCore::GetLastUpdatedValue(FLOAT* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(lastMutex_);
  *value = lastUpdated_.value_or(0.0f);
  return lastUpdated_ ? S_OK : S_FALSE;
}

HRESULT AnalogOutputCore::PutLastUpdatedValue(FLOAT value) noexcept {
  const std::lock_guard lock(lastMutex_);
  lastUpdated_ = value;
  return S_OK;
}

// ---- persistence ----

HRESULT AnalogOutputCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_AnalogOutput, IQvnPersist::iid, [&]() -> HRESULT {
    // The node stays in this local pointer until the last step has succeeded, so a failure
    // releases it and leaves the caller's pointer null.
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAnalogOutput, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkAnalogOutputType, CComVariant(type_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkBaseChannel, CComVariant(baseChannel_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkModulePosition, CComVariant(modulePosition_.load())));
    RETURN_IF_FAILED(AppendPartNode(document, own, channels_));
    *node = own.Detach();
    return S_OK;
  });
}

// The saved type and place are not read here: the collection's reader adds the output with them
// before it hands over this element.
HRESULT AnalogOutputCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_AnalogOutput, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    const SavedElement saved(own, CLSID_AnalogOutput, IQvnPersist::iid);
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    // A name the object refuses does not stop the load, but a failure to read it does.
    IgnoreFailure(self_.PutName(name));
    // A channel's refusal is the output's.
    return ConsumePartNode(saved, pkOutputChannels, channels_);
  });
}

}  // namespace quendo
