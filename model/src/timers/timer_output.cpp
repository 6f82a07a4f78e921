#include "timers/timer_output.h"

#include "base/create.h"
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
#include "timers/timer_channel.h"

namespace quendo {

HRESULT RefreshTimerPositions(IUnknown* device) noexcept {
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> owner;
  RETURN_IF_FAILED(device->QueryInterface(_IIntDevice::iid, reinterpret_cast<void**>(&owner)));
  CComPtr<IAvailableTimerPositions> places;
  RETURN_IF_FAILED(owner->get_AvailableTimerPositions(&places));
  CComPtr<_IIntAvailableTimerPositions> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- TimerOutput ----

HRESULT TimerOutput::Init() {
  return com::Guarded(ClassId(), _IIntBase::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(SetName(u"TimerOutput"));
    SetObjectType(otTimerOutput);
    position_ = dtpTimerOutput0;
    const CComPtr<IDevice> device = ParentAs<IDevice>();
    if (!device) return VYX_E_NULL_POINTER;
    CComPtr<ITimerOutputs> outputs;
    RETURN_IF_FAILED(device->get_TimerOutputs(&outputs));
    LONG count = 0;
    RETURN_IF_FAILED(outputs->get_Count(&count));
    SetId(count + 1);
    RETURN_IF_FAILED(CreateChild<TimerChannels>(GetUnknown(), &channels_));
    CComPtr<_IIntTimerChannels> adder;
    RETURN_IF_FAILED(channels_.QueryInterface(&adder));
    return adder->Add(dttTimerOutput);
  });
}

HRESULT TimerOutput::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT TimerOutput::get_TimerPosition(DeviceTimerPosition* position) {
  return Deliver(position, static_cast<DeviceTimerPosition>(position_.load()));
}

HRESULT TimerOutput::put_TimerPosition(DeviceTimerPosition position) {
  return com::Guarded(ClassId(), ITimerOutput::iid, [&]() -> HRESULT {
    if (position != dtpTimerOutput0 && position != dtpTimerOutput1)
      return ReportModelError(VYX_E_INVALID_VALUE, ClassId(), ITimerOutput::iid, "Invalid timer position value.");
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    BOOL occupied = FALSE;
    RETURN_IF_FAILED(device->IsTimerPositionOccupied(position, &occupied));
    if (occupied) return ReportModelError(VYX_E_POSITION_OCCUPIED, ClassId(), ITimerOutput::iid);
    position_ = position;
    return RefreshTimerPositions(GetParent());
  });
}

HRESULT TimerOutput::get_Channels(ITimerChannels** channels) {
  if (!channels) return VYX_E_NULL_POINTER;
  *channels = nullptr;
  if (!channels_) return VYX_E_NULL_POINTER;
  *channels = CComPtr<ITimerChannels>(channels_).Detach();
  return S_OK;
}

HRESULT TimerOutput::get_TimerType(DeviceTimerType* type) {
  return Deliver(type, dttTimerOutput);
}

HRESULT TimerOutput::FetchSamplingIntervals(LONG* five, LONG* ten) {
  if (!five || !ten) return VYX_E_NULL_POINTER;
  *five = *ten = 0;
  return S_OK;
}

HRESULT TimerOutput::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkTimerOutput, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkTimerPosition, CComVariant(position_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkTimerType, CComVariant(static_cast<LONG>(dttTimerOutput))));
    RETURN_IF_FAILED(AppendPartNode(document, own, channels_));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT TimerOutput::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    const SavedElement saved(own, ClassId(), IQvnPersist::iid);
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    IgnoreFailure(PutName(name));
    return ConsumePartNode(saved, pkTimerChannels, channels_);
  });
}

// ---- TimerOutputs ----

HRESULT TimerOutputs::Init() {
  SetCollectionType(ctTimerOutputs);
  return SetName(u"TimerOutput Collection");
}

HRESULT TimerOutputs::Add(DeviceTimerType type, DeviceTimerPosition position, ITimerOutput** output) {
  if (!output) return VYX_E_NULL_POINTER;
  *output = nullptr;
  return com::Guarded(ClassId(), ITimerOutputs::iid, [&]() -> HRESULT {
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    BOOL answer = FALSE;
    if (FAILED(device->VerifyExpansionType(otTimerOutput, type, &answer)) || !answer)
      return ReportModelError(VYX_E_NOT_SUPPORTED_BY_DEVICE, ClassId(), ITimerOutputs::iid,
                              "This device does not support that DeviceTimerType.");
    if (FAILED(device->IsTimerPositionOccupied(position, &answer)) || answer)
      return ReportModelError(VYX_E_POSITION_OCCUPIED, ClassId(), ITimerOutputs::iid);
    // The type is not stored: every timer output is of the one type.
    CComPtr<ITimerOutput> made;
    RETURN_IF_FAILED(CreateChild<TimerOutput>(GetParent(), &made));
    RETURN_IF_FAILED(AppendItem(made));
    const HRESULT placed = made->put_TimerPosition(position);
    *output = made.Detach();
    return placed;
  });
}

HRESULT TimerOutputs::RemoveByIndex(LONG index) {
  return com::Guarded(ClassId(), ITimerOutputs::iid, [&]() -> HRESULT {
    if (index < 1 || index > Count())
      return ReportModelError(VYX_E_INDEX_OUT_OF_RANGE, ClassId(), ITimerOutputs::iid);
    RETURN_IF_FAILED(RemoveAt(index));
    return RefreshTimerPositions(GetParent());
  });
}

HRESULT TimerOutputs::RemoveByName(BSTR name) {
  return com::Guarded(ClassId(), ITimerOutputs::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(RemoveNamed(name));
    return RefreshTimerPositions(GetParent());
  });
}

HRESULT TimerOutputs::RemoveAll() {
  return com::Guarded(ClassId(), ITimerOutputs::iid, [&]() -> HRESULT {
    ClearItems();
    return RefreshTimerPositions(GetParent());
  });
}

HRESULT TimerOutputs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteNamedNode(document, PersistKeyText(pkTimerOutputs), node);
}

HRESULT TimerOutputs::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    HRESULT failure = S_OK;
    SavedPlaces places;
    const HRESULT walked = ForEachSavedItem(node, pkTimerOutput, ClassId(), [&](IQvnPersistNode* child) {
      if (FAILED(failure)) return;
      const SavedElement saved(child, ClassId(), IQvnPersist::iid);
      LONG position = 0;
      const HRESULT read = saved.Read(pkTimerPosition, SavedDomain::Any(), &position);
      if (FAILED(read)) {
        failure = read;
        return;
      }
      // Every timer output is of the one type.
      static constexpr LONG kTimerTypes[] = {dttTimerOutput};
      LONG type = dttTimerOutput;
      const HRESULT typeRead = saved.Read(pkTimerType, SavedDomain::OneOf(kTimerTypes), &type);
      if (FAILED(typeRead)) {
        failure = typeRead;
        return;
      }
      CComPtr<ITimerOutput> output;
      const HRESULT added = Add(dttTimerOutput, static_cast<DeviceTimerPosition>(position), &output);
      if (FAILED(added)) {
        failure = saved.RefuseAdded(added, pkTimerType, pkTimerPosition, places.Taken(position));
        return;
      }
      places.Take(position);
      CComPtr<IQvnPersist> persist;
      failure = output.QueryInterface(&persist);
      if (SUCCEEDED(failure)) failure = persist->ConsumeOwnNode(child);
    });
    return FAILED(walked) ? walked : failure;
  });
}

HRESULT CreateTimerOutputCollection(IUnknown* device, ITimerOutputs** out) noexcept {
  return CreateChild<TimerOutputs>(device, out);
}

}  // namespace quendo
