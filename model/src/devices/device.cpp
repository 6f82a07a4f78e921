// The device's life: the factory, Init with its children, the child getters,
// and clean-up.
#include "devices/device.h"

#include <new>

#include "base/create.h"
#include "base/deliver.h"
#include "channels/available_places.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "analog_inputs/analog_inputs.h"
#include "devices/expansion_collections.h"
#include "devices/hardware_api.h"
#include "digital_io/digital_ios.h"
#include "devices/supported_catalogue.h"
#include "errors/report.h"
#include "errors/type_names.h"
#include "quendo/acquisition.h"
#include "quendo/events.h"

namespace quendo {

namespace {

// Hands out a child through QueryInterface, so the caller gets a reference of its own to release.
// A null `out` and a child that was never built or is already released both answer
// VYX_E_NULL_POINTER; in the second case `*out` is cleared first.
template <class I, class Child>
HRESULT AnswerChild(const CComPtr<Child>& child, I** out) {
  if (!out) return VYX_E_NULL_POINTER;
  *out = nullptr;
  if (!child) return VYX_E_NULL_POINTER;
  return child->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

}  // namespace

// The model row is kept by reference and must outlive the device. makeFace runs before the
// settings, the handle and the run are constructed, so the face may keep the device reference but
// must not reach those members through it yet.
Device::Device(const DeviceModel& model)
    : model_(model),
      face_(model.makeFace(*this)),
      events_(AddConnectionPoint(DIID__IDeviceEvents, com::SourceLock(ObjectLock()))) {
  // Placeholders until InitDevice sets the real object type and name.
  SetObjectType(otUnknown);
  SetName(u"---");
}

// ---- building ----

HRESULT Device::Init() {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    // Set before InitDevice, which takes the device's name from it and passes it to the supported
    // catalogues.
    deviceType_ = model_.type;
    const HRESULT built = InitDevice();
    // The Tremolux settings take their initial values whatever InitDevice answered.
    if (IsTremoluxModel()) InitTremolux();
    // Held back until the Tremolux settings are in place; from here on a failed build ends Init.
    RETURN_IF_FAILED(built);
    if (model_.bipolarJumperOn) bipolarJumper_ = 1;
    if (model_.internalPxm84) {
      // Tqm40 and Tqm41 carry their Pxm84 on board; a failure to add it is
      // not the device's.
      CComPtr<IAnalogInput> internal;
      const CComVariant position(static_cast<LONG>(dmpPosition0));
      if (SUCCEEDED(analogInputs_->Add(aitPxm84, dbcVyxChannel0, position, &internal)) && internal) {
        internal->put_Name(CComBSTR(std::u16string_view(u"Internal Pxm84")));
        CComPtr<IInputChannels> channels;
        if (SUCCEEDED(internal->get_Channels(&channels)) && channels) channels->put_Name(CComBSTR(std::u16string_view(u"Channels")));
      } else {
        // Clears the error object a failed Add may have left on this thread, so that Init does not
        // answer success with a stale error beside it.
        SetErrorInfo(0, nullptr);
      }
    }
    return S_OK;
  });
}

HRESULT Device::InitDevice() {
  SetObjectType(otDevice);
  {
    const std::lock_guard lock(ObjectLock());
    run_.ResetBuffer(static_cast<std::size_t>(bufferSize_));
  }
  RETURN_IF_FAILED(SetName(com::Utf8ToUtf16(DeviceTypeName(deviceType_))));
  // One more than the devices the acquisition holds now.
  LONG count = 0;
  // Without an acquisition as parent, or when its devices cannot be read, the count stays 0 and
  // the ID becomes 1; with two devices present it becomes 3.
  CComPtr<IAcq> acquisition = ParentAs<IAcq>();
  CComPtr<IDevices> devices;
  if (acquisition && SUCCEEDED(acquisition->get_Devices(&devices)) && devices) devices->get_Count(&count);
  SetId(count + 1);
  return BuildChildren();
}

// Stops at the first child that fails. Those already built stay until ReleaseChildren, and the
// getters of the others answer VYX_E_NULL_POINTER. A child added here needs its release there as
// well.
HRESULT Device::BuildChildren() {
  IUnknown* self = GetUnknown();
  const LONG type = deviceType_;
  RETURN_IF_FAILED(CreateAnalogInputCollection(self, &analogInputs_));
  RETURN_IF_FAILED(CreateChild<SupportedAnalogInputs>(self, &supportedAnalogInputs_, type));
  RETURN_IF_FAILED(CreateAnalogOutputs(self, &analogOutputs_));
  RETURN_IF_FAILED(CreateChild<SupportedAnalogOutputs>(self, &supportedAnalogOutputs_, type));
  RETURN_IF_FAILED(CreateCounters(self, &counters_));
  RETURN_IF_FAILED(CreateChild<SupportedCounters>(self, &supportedCounters_, type));
  RETURN_IF_FAILED(CreateTimerOutputs(self, &timerOutputs_));
  RETURN_IF_FAILED(CreateChild<SupportedTimerOutputs>(self, &supportedTimerOutputs_, type));
  RETURN_IF_FAILED(CreateDigitalIOCollection(self, &digitalIOs_));
  RETURN_IF_FAILED(CreateChild<SupportedDigitalIOs>(self, &supportedDigitalIOs_, type));
  RETURN_IF_FAILED(CreateAvailableBaseChannels(self, &availableBaseChannels_));
  RETURN_IF_FAILED(CreateAvailableBaseAddresses(self, &availableBaseAddresses_));
  RETURN_IF_FAILED(CreateAvailableCounterPositions(self, &availableCounterPositions_));
  RETURN_IF_FAILED(CreateAvailableTimerPositions(self, &availableTimerPositions_));
  return CreateChild<SupportedClockSources>(self, &supportedClockSources_, type);
}

// ---- the factory ----

HRESULT CreateDevice(LONG type, IUnknown* parent, IDevice** device) noexcept {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  // Looked up before anything is created, so an unknown type leaves `*device` null and no object
  // behind.
  const DeviceModel* model = FindDeviceModel(type);
  if (!model) return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Acq, IAcq::iid);
  return CreateChild<Device>(parent, device, *model);
}

// ---- clean-up ----

HRESULT Device::UnInit() {
  // The exit flag is raised before the join so that the transfer thread is told to end, and the
  // join comes before the handle is closed below, so that the thread cannot use a closed handle.
  put_ExitThread(1);
  JoinTransferThread();
  // The program lets the device go: its last run's teardown is done first.
  release_.Wait();
  // A handle still open is closed once, whatever holds it.
  {
    const std::lock_guard lock(ObjectLock());
    // Close and reset happen under one lock, so a second UnInit, such as the one from FinalRelease
    // after an explicit call, finds the handle invalid and closes nothing.
    if (handle_ != VYX_INVALID_HANDLE) Hardware().vyxClose(handle_);
    handle_ = VYX_INVALID_HANDLE;
    openCount_ = 0;
    manualLock_ = 0;
    run_.SetHoldsHandle(false);
  }
  // Done after the lock is given up, since a last release runs the child's own clean-up code.
  ReleaseChildren();
  return S_OK;
}

// A run counts as holding the device while its thread can still be joined or it still has its use
// of the handle. The answer is taken under the lock but acted on outside it, because CloseBuffer
// ends the transfer thread, which may need the same lock.
void Device::EndRunOnRelease() noexcept {
  bool held = false;
  {
    const std::lock_guard lock(ObjectLock());
    held = run_.ThreadJoinable() || run_.HoldsHandle();
  }
  if (held) CloseBuffer(TRUE);
  // The acquisition's release waits for the unit's teardown: that is what
  // stops its outputs before the program ends.
  release_.Wait();
}

// Each Release also sets its pointer to null, so a repeated call does nothing and the getters
// answer VYX_E_NULL_POINTER from then on.
void Device::ReleaseChildren() noexcept {
  analogInputs_.Release();
  supportedAnalogInputs_.Release();
  analogOutputs_.Release();
  supportedAnalogOutputs_.Release();
  counters_.Release();
  supportedCounters_.Release();
  timerOutputs_.Release();
  supportedTimerOutputs_.Release();
  digitalIOs_.Release();
  supportedDigitalIOs_.Release();
  availableBaseChannels_.Release();
  availableBaseAddresses_.Release();
  availableCounterPositions_.Release();
  availableTimerPositions_.Release();
  supportedClockSources_.Release();
  // Comes from KeepServer rather than BuildChildren, and is let go after the children.
  parentServer_.Release();
}

// Covers a device dropped without an explicit UnInit; after one, the handle and children are
// already gone.
void Device::FinalRelease() noexcept {
  UnInit();
}

// ---- children ----

HRESULT Device::get_AnalogInputs(IAnalogInputs** out) { return AnswerChild(analogInputs_, out); }
HRESULT Device::get_SupportedAnalogInputs(ISupportedAnalogInputs** out) {
  return AnswerChild(supportedAnalogInputs_, out);
}
HRESULT Device::get_AnalogOutputs(IAnalogOutputs** out) { return AnswerChild(analogOutputs_, out); }
HRESULT Device::get_SupportedAnalogOutputs(ISupportedAnalogOutputs** out) {
  return AnswerChild(supportedAnalogOutputs_, out);
}
HRESULT Device::get_Counters(ICounters** out) { return AnswerChild(counters_, out); }
HRESULT Device::get_SupportedCounters(ISupportedCounters** out) { return AnswerChild(supportedCounters_, out); }
HRESULT Device::get_TimerOutputs(ITimerOutputs** out) { return AnswerChild(timerOutputs_, out); }
HRESULT Device::get_SupportedTimerOutputs(ISupportedTimerOutputs** out) {
  return AnswerChild(supportedTimerOutputs_, out);
}
HRESULT Device::get_DigitalIOs(IDigitalIOs** out) { return AnswerChild(digitalIOs_, out); }
HRESULT Device::get_SupportedDigitalIOs(ISupportedDigitalIOs** out) { return AnswerChild(supportedDigitalIOs_, out); }
HRESULT Device::get_AvailableBaseChannels(IAvailableBaseChannels** out) {
  return AnswerChild(availableBaseChannels_, out);
}
HRESULT Device::get_AvailableBaseAddresses(IAvailableBaseAddresses** out) {
  return AnswerChild(availableBaseAddresses_, out);
}
HRESULT Device::get_AvailableCounterPositions(IAvailableCounterPositions** out) {
  return AnswerChild(availableCounterPositions_, out);
}
HRESULT Device::get_AvailableTimerPositions(IAvailableTimerPositions** out) {
  return AnswerChild(availableTimerPositions_, out);
}
HRESULT Device::get_SupportedClockSources(ISupportedClockSources** out) {
  return AnswerChild(supportedClockSources_, out);
}

// ---- identity ----

HRESULT Device::get_DeviceType(DeviceType* type) {
  // Reads dtUnknown until Init has copied the type from the model row.
  return Deliver(type, static_cast<DeviceType>(deviceType_));
}

// The index is the ID itself, so it starts from the count taken in InitDevice and changes with
// put_ID.
HRESULT Device::get_Index(LONG* index) {
  return Deliver(index, Id());
}

// Returns a copy made under the lock, so the caller's text stays valid when SetComputerName
// replaces the member.
std::u16string Device::ComputerName() const {
  const std::lock_guard lock(ObjectLock());
  return computerName_;
}

void Device::SetComputerName(std::u16string_view name) {
  const std::lock_guard lock(ObjectLock());
  computerName_ = name;
}

// An empty text, the default, selects the overload that takes none. ClassId() makes the error name
// the model's own class rather than a common one.
HRESULT Device::ReportDeviceError(HRESULT code, std::string_view text) const noexcept {
  return text.empty() ? ReportModelError(code, ClassId(), IDevice::iid)
                      : ReportModelError(code, ClassId(), IDevice::iid, text);
}

}  // namespace quendo
